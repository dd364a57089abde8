// The lower node chain without a window: world transforms, colours, clip
// rectangles, bounds, life times, re-timing, copies and ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../engine/EngineTestSupport.h"
#include "SceneTestSupport.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"

using namespace scenetest;

namespace {

// One parent and child pair with the world values expected of the child. The child's position,
// turn and scale are relative to the parent; turns are in radians.
struct TransformCase {
    const char* name;
    Vector3 parentPosition;
    float parentRotation;
    Vector2 parentScale;
    Vector3 childPosition;
    float childRotation;
    Vector2 childScale;
    Vector3 world;
    float worldRotation;
    Vector2 worldScale;
};

// The expected world position is the child's position scaled by the parent, then turned, then
// moved by the parent's position; turns add up, scales multiply and z is a plain sum. In "turned
// and scaled", (10, 5) times (2, 1) is (20, 5), a quarter turn makes that (-5, 20), and the parent
// at the origin adds nothing. Turning before scaling would give (-10, 10).
TEST(WorldTransformTest, NestedNodesTakeTheirParentsPlaceTurnAndScale)
{
    const float h = kPi / 2;
    const TransformCase cases[] = {
        {"moved", {10, 20, 1}, 0, {1, 1}, {5, 6, 2}, 0, {1, 1}, {15, 26, 3}, 0, {1, 1}},
        {"scaled", {0, 0, 0}, 0, {2, 3}, {5, 6, 1}, 0, {2, 2}, {10, 18, 1}, 0, {4, 6}},
        {"turned", {100, 0, 0}, h, {1, 1}, {10, 0, 0}, 0.5f, {1, 1}, {100, 10, 0}, h + 0.5f, {1, 1}},
        {"turned and scaled", {0, 0, 0}, h, {2, 1}, {10, 5, 0}, 0, {1, 1}, {-5, 20, 0}, h, {2, 1}},
    };
    NodeClock clock;
    for (const TransformCase& c : cases) {
        SceneNodePtr parent = MakeNode(clock.Timer(), c.parentPosition);
        parent->SetRotation(c.parentRotation, true);
        parent->SetScale(c.parentScale, true);
        SceneNodePtr child = MakeNode(clock.Timer(), c.childPosition);
        child->SetRotation(c.childRotation, true);
        child->SetScale(c.childScale, true);
        parent->Attach(child);
        // A copy, not a reference: the checks after the parent's move compare against this earlier
        // position.
        const Vector3 w = child->GetWorldPosition();
        // Positions pass through the sine and cosine of a float quarter turn, so they are compared
        // with a tolerance. The scales below are products of small whole numbers, which floats
        // hold exactly.
        EXPECT_NEAR(c.world.x, w.x, 1e-4) << c.name;
        EXPECT_NEAR(c.world.y, w.y, 1e-4) << c.name;
        EXPECT_NEAR(c.world.z, w.z, 1e-4) << c.name;
        EXPECT_NEAR(c.worldRotation, child->GetWorldRotation(), 1e-6) << c.name;
        EXPECT_EQ(c.worldScale, child->GetWorldScale()) << c.name;

        // A grandchild follows a later move of the grandparent once refreshed.
        SceneNodePtr grandchild = MakeNode(clock.Timer(), {1, 0, 0});
        child->Attach(grandchild);
        // The refresh flag on the parent is enough to bring the child's world position up to date;
        // the child itself gets no call.
        parent->SetPosition(c.parentPosition + Vector3(1, 1, 0), true);
        EXPECT_NEAR(w.x + 1, child->GetWorldPosition().x, 1e-4) << c.name;
        EXPECT_NEAR(w.y + 1, child->GetWorldPosition().y, 1e-4) << c.name;
        // Detached, a node is a root again: its world values are its own.
        parent->Detach(child, false);
        // Leaving the parent also refreshes the child's stored world position, with no
        // UpdateWorldTransform call from here.
        EXPECT_EQ(c.childPosition, child->GetWorldPosition()) << c.name;
    }
}

// World values are stored, not worked out on reading. With false the new position stays invisible
// to GetWorldPosition until UpdateWorldTransform runs, so several setters can share one refresh.
TEST(WorldTransformTest, SettersRefreshOnlyWhenAsked)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetPosition(Vector3(5, 0, 0), false);
    EXPECT_EQ(0.0f, node->GetWorldPosition().x);
    node->UpdateWorldTransform();
    EXPECT_EQ(5.0f, node->GetWorldPosition().x);
}

TEST(NodeColorTest, EffectiveColoursAreTintedByTheParentPerByte)
{
    NodeClock clock;
    SceneNodePtr parent = MakeNode(clock.Timer());
    parent->SetColor(0x80FF8040);
    SceneNodePtr child = MakeNode(clock.Timer());
    child->SetColor(0xFF804020);
    // Both colours are set before the nodes are joined, so the tint has to be applied by Attach
    // itself.
    parent->Attach(child);
    // 0x80*0xFF/255 = 0x80, 0x80*0xFF/255, 0x40*0x80/255 = 0x20 (32.1), 0x20*0x40/255 = 8 (8.03)
    EXPECT_EQ(0x80802008u, child->GetEffectiveColors()[0]);

    // The edit is made on a local copy and takes effect through SetMesh, which also brings the
    // effective colours up to date.
    Mesh ignoring = child->GetMesh();
    ignoring.ignoreParentColor = true;
    child->SetMesh(ignoring);
    EXPECT_EQ(0xFF804020u, child->GetEffectiveColors()[2]);
    // The child takes the tint again before the parent's flag is tried, so the last check depends
    // on the parent's flag alone.
    ignoring.ignoreParentColor = false;
    child->SetMesh(ignoring);
    Mesh notApplying = parent->GetMesh();
    notApplying.colorAppliesToChild = false;
    parent->SetMesh(notApplying);
    EXPECT_EQ(0xFF804020u, child->GetEffectiveColors()[1]);
}

// SetAlpha does nothing when the first corner already has the wanted alpha, even if the other
// corners differ. Here corner 0 has 0x80, so SetAlpha(0x80) leaves corner 1 at 0x10, while
// SetAlpha(0x40) differs from corner 0 and rewrites all four corners.
TEST(NodeColorTest, SetAlphaComparesWithTheFirstCornerOnly)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    Mesh m;
    m.SetColors(0x80FFFFFF, 0x10FFFFFF, 0x20FFFFFF, 0x30FFFFFF);
    node->SetMesh(m);
    node->SetAlpha(0x80);
    EXPECT_EQ(0x10FFFFFFu, node->GetMesh().colors[1]);
    node->SetAlpha(0x40);
    for (uint32_t c : node->GetMesh().colors) EXPECT_EQ(0x40FFFFFFu, c);
}

// Regions are given around their own node; the expected rectangle is relative to the child's
// position, with the parent's region moved into that frame.
struct ClipCase {
    const char* name;
    float parent[4];  // x1, y1, x2, y2 of the parent's region (all 0: none)
    Vector3 childPosition;
    Vector2 childScale;
    float child[4];
    float expected[4];
};

// The child's region is ordered, scaled, then cut by the parent's region shifted by minus the
// child's position. For "overlapping is cut", the parent's right edge 50 lies at 50 - 40 = 10 as
// seen from the child, so the child's right edge 20 becomes 10. The left edge -20 stays, since the
// parent's is at -90.
TEST(ClipRectTest, OwnRegionOrderedScaledAndNarrowedByTheParent)
{
    const ClipCase cases[] = {
        {"x edges at most 1 apart: no clip", {0, 0, 0, 0}, {}, {1, 1}, {10, 10, 10.5f, 50}, {0, 0, 0, 0}},
        {"reversed edges are ordered", {0, 0, 0, 0}, {}, {1, 1}, {50, 0, 10, 20}, {10, 0, 50, 20}},
        {"world scale applies", {0, 0, 0, 0}, {}, {2, 3}, {-10, -10, 10, 10}, {-20, -30, 20, 30}},
        {"no own clip takes the parent's, moved", {-50, -40, 50, 40}, {10, 20, 0}, {1, 1}, {0, 0, 0, 0},
         {-60, -60, 40, 20}},
        {"inside the parent's", {-50, -50, 50, 50}, {0, 0, 0}, {1, 1}, {-10, -20, 10, 20}, {-10, -20, 10, 20}},
        {"overlapping is cut", {-50, -50, 50, 50}, {40, 0, 0}, {1, 1}, {-20, -20, 20, 20}, {-20, -20, 10, 20}},
        {"wholly right of it collapses onto its right edge", {-50, -50, 50, 50}, {0, 0, 0}, {1, 1},
         {60, -10, 80, 10}, {50, -10, 50, 10}},
    };
    NodeClock clock;
    for (const ClipCase& c : cases) {
        SceneNodePtr parent = MakeNode(clock.Timer());
        // Four zeros fall under the rule of the first row: x edges at most 1 apart mean no region,
        // so such a parent cuts nothing.
        parent->SetClipRegion(c.parent[0], c.parent[1], c.parent[2], c.parent[3]);
        SceneNodePtr child = MakeNode(clock.Timer(), c.childPosition);
        child->SetScale(c.childScale, true);
        child->SetClipRegion(c.child[0], c.child[1], c.child[2], c.child[3]);
        parent->Attach(child);
        float r[4];
        child->GetClipRect(r[0], r[1], r[2], r[3]);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.expected[i], r[i]) << c.name << " edge " << i;
    }
}

TEST(ClipRectTest, StopsAtTheGivenAncestor)
{
    NodeClock clock;
    SceneNodePtr root = MakeNode(clock.Timer());
    root->SetClipRegion(-5, -5, 5, 5);
    SceneNodePtr middle = MakeNode(clock.Timer());
    SceneNodePtr leaf = MakeNode(clock.Timer());
    root->Attach(middle);
    middle->Attach(leaf);
    leaf->SetClipRegion(-20, -20, 20, 20);
    float x1, y1, x2, y2;
    // The middle node has no region of its own, yet the root's still reaches the leaf through it.
    leaf->GetClipRect(x1, y1, x2, y2);
    EXPECT_EQ(-5.0f, x1);
    // With the middle node as the limit, the root above it is not consulted and the leaf keeps its
    // own -20.
    leaf->GetClipRect(x1, y1, x2, y2, middle.get());
    EXPECT_EQ(-20.0f, x1);
}

TEST(BoundsTest, BoxesOfTheSubtreeRelativeToTheNode)
{
    NodeClock clock;
    SceneNodePtr root = MakeNode(clock.Timer(), {100, 100, 0});
    root->SetMesh(Mesh(20, 10, -1, -1));  // -10..10, -5..5
    SceneNodePtr child = MakeNode(clock.Timer(), {30, 0, 0});
    child->SetMesh(Mesh(10, 10, 20, 20));  // sprite scale 2: -10..10 around 30
    root->Attach(child);
    Vector2 lt, rb;
    // The third argument says whether the node's own box counts, the fourth whether hiding and
    // clipping apply. The child covers 20..40 by -10..10 and the root -10..10 by -5..5, which join
    // to (-10, -10) and (40, 10). The root's position of (100, 100) does not show, as the result
    // is relative to it.
    root->GetBounds(lt, rb, true, false);
    EXPECT_EQ(Vector2(-10, -10), lt);
    EXPECT_EQ(Vector2(40, 10), rb);
    root->GetBounds(lt, rb, false, false);
    EXPECT_EQ(Vector2(20, -10), lt);

    // Explicit corners replace the anchored box.
    Mesh cornered = child->GetMesh();
    cornered.SetVertex(0, {-1, -2});
    cornered.SetVertex(2, {3, 4});
    child->SetMesh(cornered);
    // The corners are scaled by the sprite scale of 2 and moved by the child's x of 30: -1 and 3
    // become 28 and 36, while -2 and 4 become -4 and 8.
    root->GetBounds(lt, rb, false, false);
    EXPECT_EQ(Vector2(28, -4), lt);
    EXPECT_EQ(Vector2(36, 8), rb);

    // Clipped: hidden nodes drop out and the clip cuts the box.
    child->SetVisible(false, false, true);
    root->GetBounds(lt, rb, false, true);
    // With nothing left to count, the box keeps its inverted start values, the left top being
    // greater than the right bottom. Callers must test for this before using the size.
    EXPECT_EQ(Vector2(1e6f, 1e6f), lt);
    EXPECT_EQ(Vector2(-1e6f, -1e6f), rb);
    child->SetVisible(true, false, true);
    // The plain mesh replaces the explicit corners, so that the box of 20..40 is larger than the
    // clip on both sides.
    child->SetMesh(Mesh(10, 10, 20, 20));
    child->SetClipRegion(-5, -5, 5, 5);
    root->GetBounds(lt, rb, false, true);
    EXPECT_EQ(Vector2(25, -5), lt);
    // The clip spans 25..35 by -5..5, but its right and bottom edges come out one unit lower: 30 +
    // 5 - 1 = 34 and 5 - 1 = 4.
    EXPECT_EQ(Vector2(34, 4), rb);

    // A turned node and a dead one do not count.
    child->SetRotation(0.5f, true);
    // Clipping is off here, so the turn alone excludes the child, and the empty box comes back.
    root->GetBounds(lt, rb, false, false);
    EXPECT_EQ(Vector2(1e6f, 1e6f), lt);
}

// A node is dead from the moment its timer reaches the death time: alive at 499 and dead at 500
// for a time of 500. Two values are special: 0 means no end, and kDeadNow counts as dead even
// while the timer still reads 0.
TEST(LifeTimeTest, DeathTimesOfTheNodesTimer)
{
    struct Case {
        const char* name;
        int64_t deathTime;
        int64_t now;
        bool alive;
    } cases[] = {
        {"0 lives for ever", 0, 100000, true},
        {"1 is dead at once", HierarchyNode::kDeadNow, 0, false},
        {"before the time", 500, 499, true},
        {"at the time", 500, 500, false},
        {"after it", 500, 900, false},
    };
    for (const Case& c : cases) {
        // A fresh clock per row makes the row's time an absolute one, not a sum over the rows
        // before it.
        NodeClock clock;
        SceneNodePtr node = MakeNode(clock.Timer());
        node->SetDeathTime(c.deathTime);
        clock.Advance(c.now);
        EXPECT_EQ(c.alive, node->IsAlive()) << c.name;
    }
    NodeClock clock;
    clock.Advance(1000);
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetLifetime(250);
    // A lifetime is counted from the timer's present time: 1000 + 250.
    EXPECT_EQ(1250, node->GetDeathTime());
    SceneNodePtr child = MakeNode(clock.Timer());
    SceneNodePtr grandchild = MakeNode(clock.Timer());
    node->Attach(child);
    child->Attach(grandchild);
    // Die(true) reaches the direct children but goes no deeper; the grandchild keeps its own death
    // time.
    node->Die(true);
    EXPECT_FALSE(node->IsAlive());
    EXPECT_FALSE(child->IsAlive());
    EXPECT_TRUE(grandchild->IsAlive());
}

// Update looks for dead children when the changed flag is set, and then unlinks those that are not
// spawners. A dead spawner stays attached.
TEST(LifeTimeTest, UpdateDropsDeadChildrenOutsideTheSceneOnceChildrenChanged)
{
    NodeClock clock;
    clock.Advance(10);
    SceneNodePtr parent = MakeNode(clock.Timer());
    SceneNodePtr dead = MakeNode(clock.Timer());
    SceneNodePtr living = MakeNode(clock.Timer());
    SceneNodePtr deadSpawner = MakeNode(clock.Timer());
    deadSpawner->SetPrototype(new NodePrototype);
    for (const SceneNodePtr& n : {dead, living, deadSpawner}) parent->Attach(n);
    dead->Die(false);
    deadSpawner->Die(false);
    // Cleared by hand so that the first Update sees no change, whatever the set-up above left in
    // the flag.
    parent->SetChildrenChanged(false);
    parent->Update();
    EXPECT_EQ(3u, parent->GetChildren()->nodes.size()) << "nothing changed";
    parent->SetChildrenChanged(true);
    parent->Update();
    EXPECT_EQ(2u, parent->GetChildren()->nodes.size());
    EXPECT_EQ(nullptr, dead->GetParent());
    EXPECT_EQ(parent.get(), deadSpawner->GetParent());
    EXPECT_EQ(10, parent->GetLastUpdateTime());
}

// Shifting goes down through ordinary children at any depth shown here, but leaves a spawner child
// alone. Times that have already passed move too: the grandchild's 70 lies before the clock's 100
// and still becomes 1070.
TEST(ShiftTimeTest, MovesDeathAndUpdateTimesAndSkipsSpawnerChildren)
{
    NodeClock clock;
    clock.Advance(100);
    SceneNodePtr root = MakeNode(clock.Timer());
    root->Update();  // last update 100
    root->SetDeathTime(300);
    SceneNodePtr forever = MakeNode(clock.Timer());
    SceneNodePtr spawner = MakeNode(clock.Timer());
    spawner->SetPrototype(new NodePrototype);
    spawner->SetDeathTime(50);
    SceneNodePtr grandchild = MakeNode(clock.Timer());
    grandchild->SetDeathTime(70);
    root->Attach(forever);
    root->Attach(spawner);
    forever->Attach(grandchild);

    root->ShiftTime(1000, true);
    EXPECT_EQ(1300, root->GetDeathTime());
    EXPECT_EQ(1100, root->GetLastUpdateTime());
    EXPECT_EQ(0, forever->GetDeathTime()) << "0 stays: it lives for ever";
    EXPECT_EQ(1070, grandchild->GetDeathTime());
    EXPECT_EQ(50, spawner->GetDeathTime());
    // Without the recursive flag the descendants stay where they are, so 1070 does not become
    // 1075.
    root->ShiftTime(5, false);
    EXPECT_EQ(1070, grandchild->GetDeathTime());
}

// An end time of 0 means no end and must stay 0, or endless noise would stop after a shift. A real
// end moves with the rest: 20 + 500 = 520.
TEST(ShiftTimeTest, SceneNodeMovesNoiseAndSpawnTimes)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetNoise(true, 10, 0, 100, {1, 1, 0}, {0, 0});
    node->ShiftTime(500, false);
    EXPECT_EQ(510, node->GetNoise()->startTime);
    EXPECT_EQ(0, node->GetNoise()->endTime);
    EXPECT_EQ(500, node->GetNoise()->lastJitterTime);
    node->SetNoise(true, 10, 20, 100, {1, 1, 0}, {0, 0});
    NodePrototypePtr prototype(new NodePrototype);
    prototype->lastSpawnTime = 7;
    node->SetPrototype(prototype);
    // The node shifts its own prototype, and the change shows through the local pointer because
    // SetPrototype shares the object. The skipping of spawners concerns children met on the way
    // down.
    node->ShiftTime(500, false);
    EXPECT_EQ(520, node->GetNoise()->endTime);
    EXPECT_EQ(507, prototype->lastSpawnTime);
}

// The child set is ordered by pointer value, so the order of attaching is lost and can differ from
// run to run. Code that needs a fixed order must sort by something else.
TEST(HierarchyTest, ChildrenAreVisitedInAddressOrder)
{
    NodeClock clock;
    std::vector<SceneNodePtr> nodes;
    for (int i = 0; i < 6; ++i) nodes.push_back(MakeNode(clock.Timer()));
    SceneNodePtr forward = MakeNode(clock.Timer()), backward = MakeNode(clock.Timer());
    for (int i = 0; i < 3; ++i) forward->Attach(nodes[i]);
    // Attaches nodes 5, 4 and 3, the reverse of the other parent's order, so that both directions
    // are covered whichever way the addresses run.
    for (int i = 2; i >= 0; --i) backward->Attach(nodes[i + 3]);
    auto addresses = [](const SceneNodePtr& parent) {
        std::vector<HierarchyNode*> out;
        for (const HierarchyNodePtr& c : parent->GetChildren()->nodes) out.push_back(c.get());
        return out;
    };
    for (const SceneNodePtr& parent : {forward, backward}) {
        const std::vector<HierarchyNode*> order = addresses(parent);
        for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);
    }
}

// Detach reports whether the node was a child, and a miss leaves the set as it was.
TEST(HierarchyTest, DetachOfAStrangerChangesNothing)
{
    NodeClock clock;
    SceneNodePtr parent = MakeNode(clock.Timer()), child = MakeNode(clock.Timer()), stranger = MakeNode(clock.Timer());
    parent->Attach(child);
    EXPECT_FALSE(parent->Detach(stranger, true));
    EXPECT_EQ(1u, parent->GetChildren()->nodes.size());
    EXPECT_TRUE(parent->Detach(child, true));
    // Holds in a process where nothing has made the graph before; the set-up of a SceneFixture
    // suite makes it, so such a suite must not run earlier in the same process.
    EXPECT_FALSE(Singleton<SceneGraph>::Exists()) << "node code never creates the scene graph";
}

// A child does not keep its parent alive, so the parent's end must clear the child's link.
// Otherwise the two refresh calls at the end would follow a pointer to a destroyed node.
TEST(HierarchyTest, AChildOutlivingItsParentHasNoParent)
{
    NodeClock clock;
    SceneNodePtr child = MakeNode(clock.Timer());
    {
        SceneNodePtr parent = MakeNode(clock.Timer());
        parent->Attach(child);
        EXPECT_EQ(parent.get(), child->GetParent());
    }
    EXPECT_EQ(nullptr, child->GetParent());
    child->UpdateWorldTransform();
    child->UpdateColors();
}

// Without children the result is null, not an empty set, so it must be tested before use. The node
// itself is not among its descendants: a, b and c make 3.
TEST(HierarchyTest, EnumerateAttachmentsHoldsAllDescendants)
{
    NodeClock clock;
    SceneNodePtr root = MakeNode(clock.Timer());
    EXPECT_FALSE(root->EnumerateAttachments());
    SceneNodePtr a = MakeNode(clock.Timer()), b = MakeNode(clock.Timer()), c = MakeNode(clock.Timer());
    root->Attach(a);
    a->Attach(b);
    b->Attach(c);
    EXPECT_EQ(3u, root->EnumerateAttachments()->nodes.size());
}

// The warning depends on a timer being there already, not on it being a different one: the same
// timer is assigned again here.
TEST(HierarchyTest, SecondTimerAssignmentWarnsUnlessSilent)
{
    enginetest::LogCapture log;
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());  // silent
    node->SetTimer(clock.Timer(), false, true);
    EXPECT_EQ(0, log.Count("Another HierarchyNode::SetTimer"));
    node->SetTimer(clock.Timer(), false, false);
    EXPECT_EQ(1, log.Count("Another HierarchyNode::SetTimer invoke on node where timer was already assigned. "
                           "See function details."));
}

// A clone shares its timer and texture with the source but gets its own sprite, noise, keyframes,
// prototype and children. Ids are copied, so an id alone does not tell a copy from its source.
TEST(CloneTest, DeepCopySharesTimersAndTexturesAndKeepsIds)
{
    NodeClock clock;
    SceneNodePtr root = MakeNode(clock.Timer(), {1, 2, 3});
    root->SetMesh(Mesh(4, 4, -1, -1));
    KeyframePtr k(new Keyframe(100));
    k->SetPosition({10, 0, 0});
    root->AddKeyframe(k);
    root->SetNoise(true, 0, 0, 50, {2, 2, 0}, {0, 0});
    SceneNodePtr spawner = MakeNode(clock.Timer());
    NodePrototypePtr prototype(new NodePrototype);
    prototype->count = 3;
    spawner->SetPrototype(prototype);
    SceneNodePtr particle = MakeNode(clock.Timer());
    spawner->Attach(particle);
    // Comes after Attach, since it marks the children present as templates, which also hides them.
    spawner->MarkTemplates();
    root->Attach(spawner);

    // The temporary returned by Clone lives to the end of this statement, so the new pointer takes
    // its own reference before the first is dropped. This relies on the reference count being kept
    // inside the node.
    SceneNodePtr copy(static_cast<SceneNode*>(root->Clone(true).get()));
    EXPECT_EQ(root->GetId(), copy->GetId());
    EXPECT_EQ(root->GetTimer(), copy->GetTimer());
    EXPECT_EQ(root->GetTexture(), copy->GetTexture());
    ASSERT_TRUE(copy->GetSprite());
    EXPECT_NE(root->GetSprite(), copy->GetSprite());
    EXPECT_NE(root->GetNoise(), copy->GetNoise());
    EXPECT_EQ(50, copy->GetNoise()->period);
    ASSERT_EQ(1u, copy->GetKeyframes().size());
    EXPECT_NE(k.get(), copy->GetKeyframes().begin()->get());
    // The copy starts outside any tree or scene, and the caller has to attach it.
    EXPECT_EQ(nullptr, copy->GetParent());
    EXPECT_EQ(nullptr, copy->GetScene());
    EXPECT_EQ(Vector3(1, 2, 3), copy->GetWorldPosition());

    auto* spawnerCopy = static_cast<SceneNode*>(copy->GetChildren()->nodes.begin()->get());
    EXPECT_EQ(spawner->GetId(), spawnerCopy->GetId());
    ASSERT_TRUE(spawnerCopy->IsSpawner());
    EXPECT_NE(prototype, spawnerCopy->GetPrototype());
    EXPECT_EQ(3, spawnerCopy->GetPrototype()->count);
    auto* particleCopy = static_cast<SceneNode*>(spawnerCopy->GetChildren()->nodes.begin()->get());
    EXPECT_TRUE(particleCopy->IsTemplate());
    EXPECT_FALSE(particleCopy->IsVisible());

    // Changing the copy leaves the source alone.
    copy->GetKeyframes().begin()->get()->SetPosition({99, 0, 0});
    copy->GetNoise()->period = 1;
    spawnerCopy->GetPrototype()->count = 9;
    EXPECT_EQ(10.0f, k->GetPosition().x);
    EXPECT_EQ(50, root->GetNoise()->period);
    EXPECT_EQ(3, prototype->count);

    // Without prototypes the copy is no spawner and holds no templates.
    SceneNodePtr plain(static_cast<SceneNode*>(spawner->Clone(false).get()));
    // The particle is copied all the same, but as an ordinary child.
    EXPECT_FALSE(plain->IsSpawner());
    EXPECT_FALSE(static_cast<SceneNode*>(plain->GetChildren()->nodes.begin()->get())->IsTemplate());
}

// Counted against the number at the start, because nodes made elsewhere may still be alive. The
// inner scope destroys both nodes before the last check, so a leaked reference in Clone would show
// there.
TEST(CloneTest, LivingSceneNodesAreCounted)
{
    const int32_t before = SceneNode::GetLivingCount();
    {
        NodeClock clock;
        SceneNodePtr a = MakeNode(clock.Timer());
        HierarchyNodePtr b = a->Clone(true);
        EXPECT_EQ(before + 2, SceneNode::GetLivingCount());
    }
    EXPECT_EQ(before, SceneNode::GetLivingCount());
}

}  // namespace
