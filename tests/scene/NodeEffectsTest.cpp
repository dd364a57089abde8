// Frame animation, motion, roaming, noise, trails, particle emission and the
// draw order, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <SDL.h>

#include "SceneTestSupport.h"
#include "engine/SceneGraph.h"
#include "engine/VexaTexture.h"

using namespace scenetest;

namespace {

// The cast is unchecked, so the node passed in must really be a SceneNode.
SceneNode* AsScene(const HierarchyNodePtr& node) { return static_cast<SceneNode*>(node.get()); }

// One run of an animation: the range, the starting frame and the flags, the milliseconds that pass
// after the first update, then the frame and direction expected.
struct AnimationCase {
    const char* name;
    int32_t first, last, current, fps;
    bool forward, looped, swap;
    int64_t elapsed;
    int32_t frame;
    bool forwardAfter;
};

TEST(FrameAnimationTest, StepsAfterWholeFramePeriods)
{
    // Steps are whole periods. At 10 fps 550 ms makes five, so a loop over 2 to 5 goes 3, 4, 5, 2,
    // 3. With swap the direction turns on reaching an end: seven steps go 3, 4, 5, 4, 3, 2, 3 and
    // end forward. A bounce over four frames repeats every six steps, so 6001 steps equal one.
    // Rates above 1000 fps still step once per millisecond.
    const AnimationCase cases[] = {
        {"forward, looped, 250 ms at 10 fps", 2, 5, 2, 10, true, true, false, 250, 4, true},
        {"forward, looped past the end", 2, 5, 2, 10, true, true, false, 550, 3, true},
        {"not looped stops on the last", 2, 5, 2, 10, true, false, false, 550, 5, true},
        {"backward, looped", 2, 5, 3, 10, false, true, false, 300, 4, false},
        {"backward, not looped stops on the first", 2, 5, 3, 10, false, false, false, 900, 2, false},
        {"bounce at the end", 2, 5, 2, 10, true, true, true, 350, 5, false},
        {"bounce back", 2, 5, 2, 10, true, true, true, 450, 4, false},
        {"bounced twice", 2, 5, 2, 10, true, true, true, 700, 3, true},
        {"bounced many times", 2, 5, 2, 10, true, true, true, 100 * 6001, 3, true},
        {"bounce at the start", 2, 5, 3, 10, false, true, true, 300, 4, true},
        {"one bounce when not looped", 2, 5, 2, 10, true, false, true, 550, 3, false},
        {"1000 fps and more step every ms", 2, 5, 2, 2000, true, false, false, 3, 5, true},
        {"0 fps holds the frame", 2, 5, 3, 0, true, true, false, 5000, 3, true},
        {"a negative rate holds the frame", 2, 5, 3, -5, true, true, false, 5000, 3, true},
        {"one frame with swap and loop", 4, 4, 4, 10, true, true, true, 5000, 4, true},
        {"last below first shows the first", 5, 2, 3, 10, true, true, false, 5000, 5, true},
    };
    for (const AnimationCase& c : cases) {
        NodeClock clock;
        clock.Advance(1000);
        SceneNodePtr node = MakeNode(clock.Timer());
        SpriteAnimation a;
        a.enabled = true;
        a.playing = true;
        a.firstFrame = c.first;
        a.lastFrame = c.last;
        a.framesPerSecond = c.fps;
        a.forward = c.forward;
        a.looped = c.looped;
        a.swapDirection = c.swap;
        node->SetAnimation(a);
        // The frame is written straight into the node's animation after SetAnimation, which would
        // clamp it to the range. The row with last below first relies on this to start from 3.
        node->GetAnimation().currentFrame = c.current;
        // The first update sets the starting time at 1000 and takes no step; the elapsed time is
        // counted from here.
        node->Update();
        clock.Advance(c.elapsed);
        node->Update();
        EXPECT_EQ(c.frame, node->GetAnimation().currentFrame) << c.name;
        EXPECT_EQ(c.forwardAfter, node->GetAnimation().forward) << c.name;
    }
}

TEST(FrameAnimationTest, APartPeriodKeepsTheLastUpdateTime)
{
    NodeClock clock;
    clock.Advance(1000);
    SceneNodePtr node = MakeNode(clock.Timer());
    SpriteAnimation a;
    a.enabled = a.playing = true;
    a.firstFrame = 0;
    a.lastFrame = 9;
    a.framesPerSecond = 10;
    node->SetAnimation(a);
    node->Update();
    // Three updates of 30 ms make 90, less than the period of 100. If each moved the last update
    // time, the parts would be lost and fast frame rates would freeze the animation.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(30);
        node->Update();
    }
    EXPECT_EQ(0, node->GetAnimation().currentFrame);
    EXPECT_EQ(1000, node->GetLastUpdateTime());
    clock.Advance(20);  // 110 ms in all
    node->Update();
    EXPECT_EQ(1, node->GetAnimation().currentFrame);
    // The step takes the current time as the new base, so the 10 ms beyond the period are dropped,
    // not carried over to the next frame.
    EXPECT_EQ(1110, node->GetLastUpdateTime());
}

TEST(FrameAnimationTest, RandomStartAndClamping)
{
    NodeClock clock;
    ScriptedRandom random{7};
    SceneNodePtr node = MakeNode(clock.Timer());
    SpriteAnimation a;
    a.enabled = a.playing = true;
    a.firstFrame = 10;
    a.lastFrame = 14;
    a.currentFrame = SpriteAnimation::kRandomFrame;
    node->SetAnimation(a);
    // The marker survives SetAnimation unclamped; the draw is made by the first update. A draw of
    // 7 over five frames gives 10 + 7 % 5 = 12.
    EXPECT_EQ(SpriteAnimation::kRandomFrame, node->GetAnimation().currentFrame);
    node->Update();
    EXPECT_EQ(10 + 7 % 5, node->GetAnimation().currentFrame);
    // An ordinary frame is clamped at once, without an update: 30 falls to the last frame, 14, and
    // 3 rises to the first, 10.
    a.currentFrame = 30;
    node->SetAnimation(a);
    EXPECT_EQ(14, node->GetAnimation().currentFrame);
    a.currentFrame = 3;
    node->SetAnimation(a);
    EXPECT_EQ(10, node->GetAnimation().currentFrame);
}

// Hands out 8 × 8 surfaces: a sheet of four 4 × 4 frames.
class SheetSource : public TextureSource {
public:
    SDL_Surface* LoadSurface(const std::string&) override
    {
        // Each call makes a new surface, which under SDL's rules has to be freed by whoever takes
        // it over.
        return SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    // There is no window, so the texture has to give its size from the surface without a renderer.
    SDL_Renderer* GetRenderer() const override { return nullptr; }
};

// Frame numbers come from node files and may be any ints; a textured node
// steps its sprite through them.
TEST(FrameAnimationTest, RunsAsFarAsTheIntRangeGoes)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The full range holds 2^32 frames, more than an int32_t can count, so lengths and steps need
    // 64 bits. The looped pause of 2^40 steps is a multiple of 2^32 and returns to 0. A full
    // bounce takes 2 × (kMax - kMin) steps, so 6 × that span brings the frame and direction back,
    // and the extra 5 show as frame 5.
    const AnimationCase cases[] = {
        {"onto the last int", 0, kMax, kMax - 1, 10, true, true, false, 100, kMax, true},
        {"past the last int back to the first", 0, kMax, kMax, 10, true, true, false, 100, 0, true},
        {"the whole range, forward past its end", kMin, kMax, kMax, 10, true, true, false, 200, kMin + 1, true},
        {"the whole range, backward past its start", kMin, kMax, kMin, 10, false, true, false, 100, kMax, false},
        {"a bounce at the last int", kMin, kMax, kMax - 1, 10, true, true, true, 200, kMax - 1, false},
        {"a bounce at the first int", kMin, kMax, kMin + 1, 10, false, true, true, 300, kMin + 2, true},
        {"a long pause, looped", kMin, kMax, 0, 1000, true, true, false, int64_t{1} << 40, 0, true},
        // Three whole bounces and five frames.
        {"a long pause, bouncing", kMin, kMax, 0, 1000, true, true, true, 6 * (int64_t{kMax} - kMin) + 5, 5, true},
        {"a long pause, stopping", kMin, kMax, kMin, 1000, true, false, false, int64_t{1} << 40, kMax, true},
        {"a long pause, stopping backward", kMin, kMax, kMax, 1000, false, false, false, int64_t{1} << 40, kMin,
         false},
    };
    SheetSource source;
    IntrusivePtr<VexaTexture> sheet(new VexaTexture("sheet", &source));
    ASSERT_EQ(8, sheet->GetWidth());
    for (const AnimationCase& c : cases) {
        NodeClock clock;
        clock.Advance(1000);
        SceneNodePtr node = MakeNode(clock.Timer());
        node->SetTexture(sheet);
        // A 4 × 4 mesh on the 8 × 8 sheet makes frames smaller than the texture. Both are set
        // before the animation, so that the node has a sprite to step when it is checked below.
        node->SetMesh(Mesh(4, 4, -1, -1));
        SpriteAnimation a;
        a.enabled = a.playing = true;
        a.firstFrame = c.first;
        a.lastFrame = c.last;
        a.currentFrame = c.current;
        a.framesPerSecond = c.fps;
        a.forward = c.forward;
        a.looped = c.looped;
        a.swapDirection = c.swap;
        node->SetAnimation(a);
        ASSERT_TRUE(node->GetSprite()) << c.name;
        // The sprite counts frames from 0 up to the last one. The sum is made in 64 bits because
        // kMax + 1 would overflow an int32_t.
        EXPECT_EQ(int64_t{c.last} + 1, node->GetSprite()->GetFrameCount()) << c.name;
        // Here the starting frame goes through SetAnimation, and this makes sure that clamping at
        // the limits of the range leaves it as it was.
        EXPECT_EQ(c.current, node->GetAnimation().currentFrame) << c.name;
        node->Update();
        clock.Advance(c.elapsed);
        node->Update();
        EXPECT_EQ(c.frame, node->GetAnimation().currentFrame) << c.name;
        EXPECT_EQ(c.forwardAfter, node->GetAnimation().forward) << c.name;
    }
}

// Velocity is brought up to date before the position is moved by it: an acceleration of 100 over
// one second gives a velocity of 100 and a path of 100, not 50. The steady turn likewise reverses
// the velocity first and then moves the node to -100.
TEST(MotionTest, VelocityAccelerationAndTurning)
{
    struct Case {
        const char* name;
        Vector3 velocity;
        Vector3 acceleration;
        int32_t roamType;
        // For the steady turn this is an angle in radians per second: kPi over 1000 ms reverses
        // the velocity.
        float roamValue;
        int64_t step;
        Vector3 position;
        Vector3 velocityAfter;
    } cases[] = {
        {"velocity", {100, 0, 0}, {}, PhysicalNode::kNoRoam, 0, 500, {50, 0, 0}, {100, 0, 0}},
        {"acceleration", {0, 0, 0}, {0, 100, 0}, PhysicalNode::kNoRoam, 0, 1000, {0, 100, 0}, {0, 100, 0}},
        {"steady turn by half a circle a second", {100, 0, 0}, {}, PhysicalNode::kSteadyTurn, kPi, 1000,
         {-100, 0, 0}, {-100, 0, 0}},
        {"wiggle turns the path, not the velocity", {100, 0, 0}, {}, PhysicalNode::kWiggle, kPi / 2, 250,
         {0, 25, 0}, {100, 0, 0}},
    };
    for (const Case& c : cases) {
        NodeClock clock;
        clock.Advance(1000);
        SceneNodePtr node = MakeNode(clock.Timer());
        node->SetVelocity(c.velocity);
        if (c.acceleration != Vector3()) node->SetAcceleration(c.acceleration);
        node->SetRoamType(c.roamType);
        node->SetRoamValue(c.roamValue);
        node->Update();
        // The clock already stands at 1000, so a node that took its age for the first time step
        // would jump here.
        EXPECT_EQ(Vector3(), node->GetPosition()) << c.name << ": the first update does not move";
        clock.Advance(c.step);
        node->Update();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.position[i], node->GetPosition()[i], 1e-2) << c.name << " position " << i;
            EXPECT_NEAR(c.velocityAfter[i], node->GetVelocity()[i], 1e-2) << c.name << " velocity " << i;
        }
    }
}

// The angle is compared as it stands: for a velocity along positive y it is a full turn of 2π, not
// the 0 that would look the same.
TEST(MotionTest, RotateToDirectionFacesAlongTheVelocity)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetVelocity({0, 100, 0});
    node->SetRotateToDirection(true);
    node->Update();
    EXPECT_NEAR(2 * kPi, node->GetRotation(), 1e-5);
}

// A draw divided by 10000 is r. Five draws are used each time, in the order x, y, z, scale x,
// scale y: 5000 gives x = 0.5 × 10 - 5 = 0, 2500 gives y = 0.25 × 20 - 10 = -5, and 1000 gives a
// scale of 1 + 0.1 × 1 = 1.1.
TEST(NoiseTest, JittersEveryPeriodAroundItsBase)
{
    NodeClock clock;
    clock.Advance(1000);
    // Offsets: position r × amplitude − amplitude / 2, scale r × amplitude.
    ScriptedRandom random{5000, 2500, 0, 1000, 5000, 10000 - 1, 0, 0, 0, 0};
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetNoise(true, 0, 1500, 100, {10, 20, 0}, {1, 2});
    node->Update();
    EXPECT_EQ(5, random.Draws());
    EXPECT_NEAR(0.0f, node->GetPosition().x, 1e-5);
    EXPECT_NEAR(-5.0f, node->GetPosition().y, 1e-5);
    EXPECT_NEAR(1.1f, node->GetScale().x, 1e-5);
    EXPECT_NEAR(2.0f, node->GetScale().y, 1e-5);
    // Offsets are laid on the remembered base, not on the last jittered place; otherwise y would
    // drift to -10 here without a new draw.
    clock.Advance(100);  // not more than a period: the same offsets on the base
    node->Update();
    EXPECT_EQ(5, random.Draws());
    EXPECT_NEAR(-5.0f, node->GetPosition().y, 1e-5);
    // At 101 ms the period is exceeded and five more draws are made. The comparison is strict, as
    // the update at exactly 100 ms shows.
    clock.Advance(1);
    node->Update();
    EXPECT_EQ(10, random.Draws());
    EXPECT_NEAR(0.9999f * 10 - 5, node->GetPosition().x, 1e-4);
    EXPECT_NEAR(-10.0f, node->GetPosition().y, 1e-5);
    clock.AdvanceTo(1500);  // the end: back on the base, the noise gone
    node->Update();
    EXPECT_FALSE(node->GetNoise());
    EXPECT_EQ(Vector3(), node->GetPosition());
    EXPECT_EQ(Vector2(1, 1), node->GetScale());
}

// The noise starts at 200, inclusive, and an end of 0 does not stop it. With a period of 0 the
// strict comparison still asks for time to pass, so a second update in the same millisecond draws
// nothing new.
TEST(NoiseTest, WaitsForItsStartAndWithPeriodZeroJittersWheneverTimeMoves)
{
    NodeClock clock;
    clock.Advance(100);
    ScriptedRandom random;
    SceneNodePtr node = MakeNode(clock.Timer());
    node->SetNoise(true, 200, 0, 0, {4, 4, 0}, {0, 0});
    node->Update();
    EXPECT_EQ(0, random.Draws());
    clock.AdvanceTo(200);
    node->Update();
    EXPECT_EQ(5, random.Draws());
    node->Update();
    EXPECT_EQ(5, random.Draws()) << "time stood still";
    clock.Advance(1);
    node->Update();
    EXPECT_EQ(10, random.Draws());
}

// The strip is drawn by stretching a mesh one unit high, so its vertical scale is the trail's
// length in pixels. That length is the distance travelled from the start, capped at the given
// limit: 600 shows as 400, 100 stays 100.
TEST(TrailTest, StripPointsBackAlongThePathAtMostItsLength)
{
    struct Case {
        Vector3 position;
        float length;
        float shown;
        float rotation;
    } cases[] = {
        {{600, 0, 0}, 400, 400, kPi / 2},
        {{100, 0, 0}, 400, 100, kPi / 2},
        {{0, 300, 0}, 400, 300, kPi},
        {{0, 0, 0}, 400, 0, -kPi / 2},
    };
    for (const Case& c : cases) {
        NodeClock clock;
        SceneNodePtr node = MakeNode(clock.Timer());
        SceneNodePtr strip = MakeNode(clock.Timer());
        strip->SetMesh(Mesh(4, 10, -1, -1));
        node->SetTrail(strip, Vector3(), c.length);
        // SetTrail reshapes the strip's mesh, 10 high before, and puts its anchor at the edge, so
        // that scaling stretches it away from the node in one direction.
        EXPECT_EQ(1.0f, strip->GetMesh().height);
        EXPECT_EQ(0.0f, strip->GetMesh().anchorY);
        EXPECT_EQ(node.get(), strip->GetParent());
        node->SetPosition(c.position, true);
        node->UpdateTrail();
        EXPECT_NEAR(1.0f, strip->GetScale().x, 1e-5);
        EXPECT_NEAR(c.shown, strip->GetScale().y, 1e-3);
        EXPECT_NEAR(c.rotation, strip->GetRotation(), 1e-5);
        // A strip of no length is hidden, and shown once it has one.
        EXPECT_EQ(c.shown > 0, strip->IsVisible()) << c.shown;
        // One more pixel of path is enough to bring back the strip hidden at length 0; strips
        // already shown stay shown.
        node->SetPosition(c.position + Vector3(0, 1, 0), true);
        node->UpdateTrail();
        EXPECT_TRUE(strip->IsVisible()) << c.shown;
        // Giving no strip releases the old one, which must lose its parent and can then be used
        // elsewhere.
        node->SetTrail(nullptr, Vector3(), 0);
        EXPECT_EQ(nullptr, strip->GetParent());
    }
}

// The trail shows again only what it hid for its length: a node hidden on its
// own gets its trail back (a visible child of a hidden node is drawn), and a
// trail or a part of it hidden by a caller stays so.
TEST(TrailTest, OnlyATrailHiddenForItsLengthComesBack)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    SceneNodePtr strip = MakeNode(clock.Timer());
    strip->SetMesh(Mesh(4, 10, -1, -1));
    node->SetTrail(strip, Vector3(), 400);
    EXPECT_FALSE(strip->IsVisible()) << "no length at the start";
    // The second argument is false, so the change stops at the node and does not count as a
    // setting of the strip. The trail may still undo its own hiding.
    node->SetVisible(false, false, true);
    node->SetPosition(Vector3(50, 0, 0), true);
    node->UpdateTrail();
    EXPECT_TRUE(strip->IsVisible()) << "its node was hidden on its own meanwhile";
    node->SetVisible(true, true, true);
    EXPECT_TRUE(strip->IsVisible());
    // By now the strip has a length and is shown, so this hiding is the caller's, and further
    // movement must not undo it.
    strip->SetVisible(false, false, true);
    node->SetPosition(Vector3(60, 0, 0), true);
    node->UpdateTrail();
    EXPECT_FALSE(strip->IsVisible()) << "hidden by its caller";
}

// What the trail hid for its length, set again by somebody else before the
// trail has a length: that setting stands.
TEST(TrailTest, AVisibilitySetWhileTheTrailHasNoLengthStands)
{
    // The rows tell a setting that reaches the strip's children from one that does not. When a
    // caller hides just the strip, its part was still hidden by the trail and comes back, while
    // the strip stays hidden.
    struct Case {
        const char* name;
        bool recursiveOnNode;  // else on the strip itself
        bool visible;
        bool stripAfter, partAfter;
    } cases[] = {
        {"its node hidden with its children", true, false, false, false},
        {"its node shown with its children", true, true, true, true},
        {"the strip hidden by a caller", false, false, false, true},
        {"the strip shown by a caller", false, true, true, true},
    };
    for (const Case& c : cases) {
        NodeClock clock;
        SceneNodePtr node = MakeNode(clock.Timer());
        SceneNodePtr strip = MakeNode(clock.Timer());
        strip->SetMesh(Mesh(4, 10, -1, -1));
        SceneNodePtr part = MakeNode(clock.Timer());  // a child of the strip, shown
        // The part must be attached before SetTrail, because the trail hides the strip together
        // with the children it has at that moment.
        strip->Attach(part);
        node->SetTrail(strip, Vector3(), 400);
        EXPECT_FALSE(strip->IsVisible()) << c.name;
        EXPECT_FALSE(part->IsVisible()) << c.name;
        if (c.recursiveOnNode) node->SetVisible(c.visible, true, true);
        else strip->SetVisible(c.visible, false, true);
        node->SetPosition(Vector3(50, 0, 0), true);
        node->UpdateTrail();
        EXPECT_EQ(c.stripAfter, strip->IsVisible()) << c.name;
        EXPECT_EQ(c.partAfter, part->IsVisible()) << c.name;
    }
}

// A spawner under a parent under a root, emitting into the root (attached).
struct Emitter {
    // The look is attached before MarkTemplates, which marks the children found below the spawner.
    // The spawner stands at 5 inside a parent at 100, so a particle placed in the root has to take
    // both offsets into account.
    explicit Emitter(const NodeClock& clock)
        : root(MakeNode(clock.Timer())), parent(MakeNode(clock.Timer(), {100, 0, 0})),
          spawner(MakeNode(clock.Timer(), {5, 0, 0})), prototype(new NodePrototype)
    {
        SceneNodePtr look = MakeNode(clock.Timer());
        look->SetDeathTime(500);  // as a node file gives it
        spawner->Attach(look);
        prototype->attached = true;
        spawner->SetPrototype(prototype);
        spawner->MarkTemplates();
        parent->Attach(spawner);
        root->Attach(parent);
    }
    std::vector<SceneNode*> Particles() const
    {
        // Particles go into the root, beside the spawner's parent, so they are the root's children
        // apart from that parent.
        std::vector<SceneNode*> out;
        for (const HierarchyNodePtr& n : root->GetChildren()->nodes)
            if (n != parent.get()) out.push_back(AsScene(n));
        return out;
    }
    SceneNodePtr root, parent, spawner;
    NodePrototypePtr prototype;
};

// A particle is a copy of the spawner that has lost its spawning role, with its children turned
// from hidden templates into visible nodes. Starting the clock at 2000 makes the re-timing show:
// the look's death time of 500 becomes 2500.
TEST(EmissionTest, ParticlesAreVisibleRetimedCopiesPlacedBesideTheParent)
{
    NodeClock clock;
    clock.Advance(2000);
    ScriptedRandom random{3};
    Emitter e(clock);
    e.prototype->spawnWidth = 10;
    e.spawner->EmitParticles();
    const std::vector<SceneNode*> particles = e.Particles();
    ASSERT_EQ(1u, particles.size());
    SceneNode* p = particles[0];
    EXPECT_FALSE(p->IsSpawner());
    EXPECT_FALSE(p->IsTemplate());
    EXPECT_TRUE(p->IsVisible());
    // Spawner (5) + parent (100) + offset 10 / 2 − 3 % 10.
    EXPECT_EQ(Vector3(107, 0, 0), p->GetPosition());
    auto* look = AsScene(*p->GetChildren()->nodes.begin());
    EXPECT_TRUE(look->IsVisible());
    EXPECT_FALSE(look->IsTemplate());
    EXPECT_EQ(2500, look->GetDeathTime());
    EXPECT_EQ(2000, p->GetLastUpdateTime()) << "updated once";
}

// A draw less 500 gives one component of the direction, so 600 and 500 make (100, 0). That is
// scaled to the spawner's speed, the length of (30, 40), which is 50. A zero direction has no
// length to scale by, hence the second draw.
TEST(EmissionTest, RandomVelocityKeepsTheSpawnersSpeedAndRedrawsAZeroDirection)
{
    NodeClock clock;
    clock.Advance(2000);
    // The first direction drawn is (0, 0): drawn again as (100, 0).
    ScriptedRandom random{500, 500, 600, 500};
    Emitter e(clock);
    e.prototype->randomVelocity = true;
    e.spawner->SetVelocity({30, 40, 0});
    e.spawner->EmitParticles();
    ASSERT_EQ(1u, e.Particles().size());
    EXPECT_NEAR(50.0f, e.Particles()[0]->GetVelocity().x, 1e-4);
    EXPECT_NEAR(0.0f, e.Particles()[0]->GetVelocity().y, 1e-4);

    // The scripted values are used up, so a fresh script takes over. The ten new particles join
    // the earlier one, and whatever their directions, their speed must be 50.
    ScriptedRandom more;
    e.prototype->count = 10;
    e.spawner->EmitParticles();
    ASSERT_EQ(11u, e.Particles().size());
    for (SceneNode* p : e.Particles()) EXPECT_NEAR(50.0f, p->GetVelocity().Length(), 1e-3);
}

// An optional particle is kept when its draw from 0 to 9 is not above the quality: at 5 the draws
// 0 to 5 pass, which makes six. Quality 0 is a case of its own and drops even the draw of 0.
// Particles that are not optional ignore the setting.
TEST(EmissionTest, ParticleQualityThinsOptionalParticlesOnly)
{
    struct Case {
        bool optional;
        int32_t quality;
        size_t emitted;
    } cases[] = {
        {true, 0, 0}, {true, 5, 6}, {true, 9, 10}, {true, 10, 10}, {false, 0, 10}, {false, 5, 10},
    };
    for (const Case& c : cases) {
        NodeClock clock;
        clock.Advance(2000);
        // Each case needs its own script, so that its ten draws run from 0 to 9 exactly once.
        ScriptedRandom random{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        Emitter e(clock);
        e.prototype->count = 10;
        e.prototype->optional = c.optional;
        ParticleQuality = c.quality;
        e.spawner->EmitParticles();
        EXPECT_EQ(c.emitted, e.Particles().size()) << c.optional << " at " << c.quality;
    }
    // The quality is a global that outlives the case, so it is set back to full for the tests that
    // follow.
    ParticleQuality = 10;
}

// While hidden, the spawner still moves its last spawn time on to 1000 without emitting. Shown
// again, it emits nothing at 1100, as a period of 100 must be exceeded, and a single particle at
// 1101, with no burst for the time it was hidden.
TEST(EmissionTest, AnInvisibleSpawnerKeepsItsScheduleWithoutABacklog)
{
    NodeClock clock;
    clock.Advance(1000);
    Emitter e(clock);
    e.prototype->spawnRate = 100;
    e.spawner->SetVisible(false, false, true);
    e.spawner->Update();
    EXPECT_EQ(0u, e.Particles().size());
    EXPECT_EQ(1000, e.prototype->lastSpawnTime);
    e.spawner->SetVisible(true, false, true);
    clock.Advance(100);
    e.spawner->Update();
    EXPECT_EQ(0u, e.Particles().size());
    clock.Advance(1);
    e.spawner->Update();
    EXPECT_EQ(1u, e.Particles().size());
    EXPECT_EQ(1101, e.prototype->lastSpawnTime);
}

// MarkTemplates leaves the spawner it is called on alone and goes down through its children. An
// ordinary child becomes a hidden template; a spawner below it is hidden but not marked.
TEST(EmissionTest, TemplatesDoNothingAndSpawnersAmongThemAreOnlyHidden)
{
    NodeClock clock;
    SceneNodePtr spawner = MakeNode(clock.Timer());
    spawner->SetPrototype(new NodePrototype);
    SceneNodePtr child = MakeNode(clock.Timer());
    SceneNodePtr inner = MakeNode(clock.Timer());
    inner->SetPrototype(new NodePrototype);
    spawner->Attach(child);
    child->Attach(inner);
    spawner->MarkTemplates();
    EXPECT_FALSE(spawner->IsTemplate());
    EXPECT_TRUE(child->IsTemplate());
    EXPECT_FALSE(child->IsVisible());
    EXPECT_FALSE(inner->IsTemplate());
    EXPECT_FALSE(inner->IsVisible());
    child->SetVelocity({100, 0, 0});
    clock.Advance(1000);
    child->Update();
    clock.Advance(1000);
    // Two updates are needed, since the first would merely set the starting time; on the second an
    // ordinary node would have moved by 100.
    child->Update();
    EXPECT_EQ(Vector3(), child->GetPosition());
}

// Nodes ranked as they must be drawn; equal ranks are told apart only by
// texture and address.
TEST(DrawOrderTest, RulesInOrderAndNaNDepthsKeepAStrictWeakOrder)
{
    NodeClock clock;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ranks follow the rules in turn: visible nodes before hidden ones, spawners after other
    // visible nodes, then lower layers first, then greater depth first. The last two rows have
    // layer -10 to show that the layer does not outweigh the first two rules.
    struct Case {
        bool visible;
        bool spawner;
        int32_t layer;
        float z;
        int rank;
    } cases[] = {
        {true, false, 0, nan, 0}, {true, false, 0, nan, 0}, {true, false, 0, 5, 1},  {true, false, 0, 0, 2},
        {true, false, 0, -5, 3},
        // Within layer 1 NaN is farther than 100, so it comes first.
        {true, false, 1, 100, 5}, {true, false, 1, nan, 4},
        {true, true, -10, 0, 6},  {false, false, -10, 0, 7},
    };
    std::vector<SceneNodePtr> nodes;
    std::vector<int> ranks;
    for (const Case& c : cases) {
        SceneNodePtr n = MakeNode(clock.Timer(), {0, 0, c.z});
        n->SetVisible(c.visible, false, true);
        n->SetLayer(c.layer, false);
        if (c.spawner) n->SetPrototype(new NodePrototype);
        nodes.push_back(n);
        ranks.push_back(c.rank);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A node must not come before itself, and below no two nodes may each come before the
        // other. Sorting and ordered sets depend on both.
        EXPECT_FALSE(NodeDrawOrder(nodes[i].get(), nodes[i].get())) << i;
        for (size_t j = 0; j < nodes.size(); ++j) {
            const bool before = NodeDrawOrder(nodes[i].get(), nodes[j].get());
            const bool after = NodeDrawOrder(nodes[j].get(), nodes[i].get());
            EXPECT_FALSE(before && after) << i << " " << j;
            if (ranks[i] < ranks[j]) {
                EXPECT_TRUE(before) << i << " before " << j;
            }
            if (ranks[i] == ranks[j] && i != j) {
                // Different nodes of equal rank must still be ordered one way or the other, or an
                // ordered set would take them for the same element and drop one.
                EXPECT_TRUE(before || after) << "identity decides " << i << " " << j;
            }
        }
    }
    std::vector<SceneNodePtr> sorted = nodes;
    // std::sort is undefined for a comparison that is not a strict weak order, which plain < on
    // NaN depths would not give. The pairs are therefore checked first.
    std::sort(sorted.begin(), sorted.end(),
              [](const SceneNodePtr& a, const SceneNodePtr& b) { return NodeDrawOrder(a.get(), b.get()); });
    for (size_t i = 1; i < sorted.size(); ++i) {
        // The sorted pointers are looked up in the original list to get their ranks back;
        // neighbours may share a rank but must not fall.
        const size_t a = std::find(nodes.begin(), nodes.end(), sorted[i - 1]) - nodes.begin();
        const size_t b = std::find(nodes.begin(), nodes.end(), sorted[i]) - nodes.begin();
        EXPECT_LE(ranks[a], ranks[b]);
    }
}

}  // namespace
