// Scenes drawn by the scene graph and checked by probe tables. The window is
// 128 × 96; scene (0, 0) is window pixel (64, 48). Every node lies on whole
// pixels; probes keep 2 pixels or more from every edge.
#include <cmath>
#include <limits>

#include "SceneFixture.h"

using namespace scenetest;
using enginetest::Rgb;

namespace {

// Builds small scenes, draws them with Frame() and compares chosen pixels with the expected
// colours. Px and Py turn scene units into window pixels, and each table pairs points inside a
// shape with points just outside it, so a wrong size, place or order shows up as a wrong colour.
// Tests with motion move clock_ first, then call Graph().Update(), then draw, because the picture
// follows the time of the last update. Nodes are set up fully before they are added, except where
// the change itself is under test.
class SceneRenderTest : public SceneFixture {
protected:
    // A white strip 4 units wide that keeps its own colour under a red head.
    SceneNodePtr UntintedStrip()
    {
        SceneNodePtr strip = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 4, 1, {});
        // The mesh is changed in a local copy and has to be set back to take effect.
        Mesh m = strip->GetMesh();
        m.ignoreParentColor = true;
        strip->SetMesh(m);
        return strip;
    }
    NodeClock clock_;
};

// The default anchor is the middle: the first quad covers -48 to -32 by -28 to -12. With both
// anchors at 0 the position becomes the top left corner, so the second covers 0 to 16, and 13 is
// inside while -3 and 19 are outside.
TEST_F(SceneRenderTest, AnchorsPlaceTheQuadAroundThePosition)
{
    const std::string red = SolidTexture("red.png", 0xFFFF0000);
    SceneNodePtr centred = TexturedQuad(clock_.Timer(), red, 16, 16, {-40, -20, 0});
    SceneNodePtr corner = TexturedQuad(clock_.Timer(), red, 16, 16, {0, 0, 0});
    Mesh m = corner->GetMesh();
    m.anchorX = 0;
    m.anchorY = 0;
    corner->SetMesh(m);
    Graph().AddNode(centred.get(), true, true);
    Graph().AddNode(corner.get(), true, true);
    ExpectProbes(Frame(),
                 {
                     {Px(-40), Py(-20), kRed},
                     {Px(-46), Py(-26), kRed},
                     {Px(-34), Py(-14), kRed},
                     {Px(-50), Py(-20), kBlack},
                     {Px(-40), Py(-30), kBlack},
                     {Px(2), Py(2), kRed},
                     {Px(13), Py(13), kRed},
                     {Px(-3), Py(5), kBlack},
                     {Px(5), Py(-3), kBlack},
                     {Px(19), Py(5), kBlack},
                 },
                 "anchors");
}

// The 8 × 8 mesh size alone would reach only 4 units from the centre, so green at (16, 7) proves
// that the vertices are used. The right edge runs from x 10 to x 20 over 20 units of height: at y
// 7 it lies at 18.5, which includes 16, and at y -8 at 11, which leaves out 14.
TEST_F(SceneRenderTest, ExplicitVerticesReplaceTheCorners)
{
    // A trapezoid: top edge -10..10 at y -10, bottom edge -20..20 at y 10.
    SceneNodePtr node = TexturedQuad(clock_.Timer(), SolidTexture("green.png", 0xFF00FF00), 8, 8, {0, 0, 0});
    Mesh m = node->GetMesh();
    // Corners go round the shape from the top left: top left, top right, bottom right, bottom
    // left.
    m.SetVertex(0, {-10, -10});
    m.SetVertex(1, {10, -10});
    m.SetVertex(2, {20, 10});
    m.SetVertex(3, {-20, 10});
    m.SetBoundSize(8, 8);
    node->SetMesh(m);
    Graph().AddNode(node.get(), true, true);
    ExpectProbes(Frame(),
                 {
                     {Px(0), Py(0), kGreen},
                     {Px(16), Py(7), kGreen},
                     {Px(-16), Py(7), kGreen},
                     {Px(14), Py(-8), kBlack},
                     {Px(-14), Py(-8), kBlack},
                     {Px(0), Py(13), kBlack},
                 },
                 "vertices");
}

// The probes are placed where the flagged and the unflagged result differ. Unscaled, the first
// quad reaches 4 units from its centre, scaled it would reach 12, so 6 must be black. An upright
// 16 × 16 square holds (6, 6), but one turned by 45 degrees ends where |x| + |y| passes 11.3;
// there (6, 6) would be black and (10, 0) white.
TEST_F(SceneRenderTest, IgnoreFlagsDropTheWorldScaleAndRotation)
{
    const std::string white = SolidTexture("white.png", 0xFFFFFFFF);
    SceneNodePtr scaled = MakeNode(clock_.Timer(), {-32, -20, 0});
    scaled->SetScale(3, 3);
    SceneNodePtr both = TexturedQuad(clock_.Timer(), white, 8, 8, {});
    Mesh m = both->GetMesh();
    m.ignoreScaleX = m.ignoreScaleY = true;
    both->SetMesh(m);
    scaled->Attach(both);

    // Only y unscaled: 3 × 8 wide, 8 high.
    SceneNodePtr scaled2 = MakeNode(clock_.Timer(), {24, -20, 0});
    scaled2->SetScale(3, 3);
    SceneNodePtr onlyY = TexturedQuad(clock_.Timer(), white, 8, 8, {});
    m = onlyY->GetMesh();
    m.ignoreScaleY = true;
    onlyY->SetMesh(m);
    scaled2->Attach(onlyY);

    // Turned parent, child keeping its own (zero) rotation: an upright 16 × 16.
    SceneNodePtr turned = MakeNode(clock_.Timer(), {0, 24, 0});
    turned->SetRotation(kPi / 4, true);
    SceneNodePtr upright = TexturedQuad(clock_.Timer(), white, 16, 16, {});
    m = upright->GetMesh();
    m.ignoreRotation = true;
    upright->SetMesh(m);
    turned->Attach(upright);

    for (const SceneNodePtr& n : {scaled, scaled2, turned}) Graph().AddNode(n.get(), true, true);
    ExpectProbes(Frame(),
                 {
                     {Px(-32), Py(-20), kWhite},
                     {Px(-32 + 6), Py(-20), kBlack},
                     {Px(-32), Py(-20 + 6), kBlack},
                     {Px(24 + 9), Py(-20), kWhite},
                     {Px(24 - 9), Py(-20), kWhite},
                     {Px(24), Py(-20 + 6), kBlack},
                     {Px(24 + 14), Py(-20), kBlack},
                     {Px(6), Py(24 + 6), kWhite},
                     {Px(-6), Py(24 - 6), kWhite},
                     {Px(10), Py(24), kBlack},
                     {Px(0), Py(24 + 10), kBlack},
                 },
                 "ignore flags");
}

// The position's fraction is the same for both edges of an axis, so flooring moves them alike and
// the size survives: 59.6 and 69.6 become 59 and 69, still 10 apart.
TEST_F(SceneRenderTest, VividSnapsTheCornersDownToWholePixels)
{
    SceneNodePtr node = ColourQuad(clock_.Timer(), 0xFF0000FF, 10, 10, {0.6f, -0.4f, 0});
    node->SetVivid(true);
    Graph().AddNode(node.get(), true, true);
    ExpectProbes(Frame(), {{Px(0), Py(0), kBlue}, {Px(8), Py(0), kBlack}}, "vivid");
    // 64.6 ± 5 and 47.6 ± 5, floored.
    const float expected[4][2] = {{59, 42}, {69, 42}, {69, 52}, {59, 52}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i][0], node->GetSprite()->GetVertex(i).x) << i;
        EXPECT_EQ(expected[i][1], node->GetSprite()->GetVertex(i).y) << i;
    }
}

// Tint is passed on as a product down the tree, not just from parent to child: the grandchild gets
// the root's colour through a white node between them. The quad with ignoreParentColor stays pure
// white under the same parent.
TEST_F(SceneRenderTest, ParentColourTintsItsChildren)
{
    const std::string white = SolidTexture("white.png", 0xFFFFFFFF);
    SceneNodePtr parent = ColourQuad(clock_.Timer(), 0xFF808040, 8, 8, {-40, 0, 0});
    SceneNodePtr tinted = TexturedQuad(clock_.Timer(), white, 12, 12, {30, 0, 0});
    SceneNodePtr own = TexturedQuad(clock_.Timer(), white, 12, 12, {60, 0, 0});
    // Opts this child out of the tint alone; its position still follows the parent, so it appears
    // at -40 + 60 = 20.
    Mesh m = own->GetMesh();
    m.ignoreParentColor = true;
    own->SetMesh(m);
    SceneNodePtr grandchild = TexturedQuad(clock_.Timer(), white, 12, 12, {0, 20, 0});
    grandchild->SetColor(0xFF8080FF);
    tinted->Attach(grandchild);
    parent->Attach(tinted);
    parent->Attach(own);
    Graph().AddNode(parent.get(), true, true);
    // 0x80 = 128, 0x40 = 64; the grandchild: 0x80 × 0x80 / 255 = 64, 0x40 × 0xFF / 255 = 64.
    ExpectProbes(Frame(),
                 {
                     {Px(-40), Py(0), {128, 128, 64}},
                     {Px(-10), Py(0), {128, 128, 64}},
                     {Px(20), Py(0), kWhite},
                     {Px(-10), Py(20), {64, 64, 64}},
                 },
                 "tint");
}

// The quads of each pair overlap by 10 units, -30 to -20 on the left and 20 to 30 on the right.
// Probes at -25 and 25 show who is on top, and the ones outside the overlap show that the lower
// quad is drawn too.
TEST_F(SceneRenderTest, LayersThenDepthDecideWhatLiesOnTop)
{
    // Left pair: the larger layer is drawn later. Right pair: same layer, the
    // larger z is behind.
    SceneNodePtr redHigh = ColourQuad(clock_.Timer(), 0xFFFF0000, 20, 20, {-30, 0, 0});
    redHigh->SetLayer(1, false);
    SceneNodePtr blueLow = ColourQuad(clock_.Timer(), 0xFF0000FF, 20, 20, {-20, 0, 0});
    SceneNodePtr greenFar = ColourQuad(clock_.Timer(), 0xFF00FF00, 20, 20, {20, 0, 5});
    SceneNodePtr whiteNear = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 20, 20, {30, 0, 1});
    for (const SceneNodePtr& n : {redHigh, blueLow, greenFar, whiteNear}) Graph().AddNode(n.get(), true, true);
    const std::vector<Probe> before = {
        {Px(-25), Py(0), kRed}, {Px(-12), Py(0), kBlue}, {Px(25), Py(0), kWhite}, {Px(14), Py(0), kGreen}};
    ExpectProbes(Frame(), before, "first frame");
    // The second frame has nothing parked, so it checks that the order holds without sorting.
    ExpectProbes(Frame(), before, "second frame");

    // Re-sorted at the next frame: the blue one rises above, the green one comes nearer.
    blueLow->SetLayer(2, false);
    greenFar->SetPosition(Vector3(20, 0, 0), true);
    // One node is parked for its layer and one for its depth; the two untouched quads stay in the
    // draw set.
    EXPECT_EQ(2u, Graph().GetPendingSet().size());
    ExpectProbes(Frame(),
                 {{Px(-25), Py(0), kBlue}, {Px(-33), Py(0), kRed}, {Px(25), Py(0), kGreen}, {Px(35), Py(0), kWhite}},
                 "after the changes");
    EXPECT_TRUE(Graph().GetPendingSet().empty());
}

// The clip region is given around the node's own position and moves with it: at x -30, bounds of
// ±10 cover -40 to -20. The child's quad reaches from -50 to -10, so black at -44 and -17 comes
// from the parent's clip and not from the quad's edge.
TEST_F(SceneRenderTest, ClippingIsInheritedFromTheParentAndKeptAcrossFrames)
{
    SceneNodePtr clipper = MakeNode(clock_.Timer(), {-30, 0, 0});
    clipper->SetClipRegion(-10, -10, 10, 10);
    SceneNodePtr big = ColourQuad(clock_.Timer(), 0xFFFF0000, 40, 40, {});
    clipper->Attach(big);
    Graph().AddNode(clipper.get(), true, true);
    const std::vector<Probe> clipped = {
        {Px(-30), Py(0), kRed},   {Px(-38), Py(8), kRed},   {Px(-22), Py(-8), kRed},
        {Px(-30), Py(14), kBlack}, {Px(-44), Py(0), kBlack}, {Px(-17), Py(0), kBlack},
    };
    // The clip stays the same from frame to frame: it is handed to the engine
    // once and holds across the frames' clears.
    for (int frame = 0; frame < 3; ++frame) ExpectProbes(Frame(), clipped, "clipped, frame " + std::to_string(frame));
    int32_t x, y, w, h;
    // The clip is reported in window pixels: 64 - 40 = 24 and 48 - 10 = 38, with a size of 20 ×
    // 20.
    Graph().GetCurrentClip(x, y, w, h);
    EXPECT_EQ(24, x);
    EXPECT_EQ(38, y);
    EXPECT_EQ(20, w);
    EXPECT_EQ(20, h);

    // Drawn after the clipped one (higher layer) without a clip of its own.
    SceneNodePtr free = ColourQuad(clock_.Timer(), 0xFF00FF00, 20, 40, {30, 0, 0});
    free->SetLayer(1, false);
    // A zero-width clip, and one wholly left of the window: neither is drawn.
    // Its own clip lies right of its parent's and collapses to no width.
    SceneNodePtr clipper2 = MakeNode(clock_.Timer(), {10, -30, 0});
    clipper2->SetClipRegion(-10, -10, 10, 10);
    SceneNodePtr thin = ColourQuad(clock_.Timer(), 0xFF0000FF, 10, 10, {});
    // Around its parent at x 10 this clip covers 30 to 40, while the parent's covers 0 to 20. They
    // share nothing, so the width must collapse to zero rather than turn negative.
    thin->SetClipRegion(20, -5, 30, 5);
    thin->SetLayer(2, false);
    clipper2->Attach(thin);
    SceneNodePtr away = ColourQuad(clock_.Timer(), 0xFF0000FF, 10, 10, {10, 30, 0});
    // At x 10 the bounds become -190 to -140, which is pixel -126 to -76, left of the window's
    // first column.
    away->SetClipRegion(-200, -5, -150, 5);
    away->SetLayer(2, false);
    for (const SceneNodePtr& n : {free, clipper2, away}) Graph().AddNode(n.get(), true, true);
    std::vector<Probe> all = clipped;
    all.insert(all.end(), {{Px(30), Py(17), kGreen}, {Px(10), Py(-30), kBlack}, {Px(10), Py(30), kBlack}});
    for (int frame = 0; frame < 2; ++frame) ExpectProbes(Frame(), all, "mixed, frame " + std::to_string(frame));
    // The two undrawn nodes are on layer 2 and sort after the green one on layer 1. The 0 × 0 read
    // here is therefore green's missing clip, and shows that skipped nodes do not leave theirs
    // behind.
    Graph().GetCurrentClip(x, y, w, h);
    EXPECT_EQ(0, w) << "the last drawn node had no clip";
    EXPECT_EQ(0, h);
}

// Positions far outside the int range and NaN give clip rectangles of clamped
// whole numbers (NaN as 0), so neither is drawn over the window's middle.
TEST_F(SceneRenderTest, ClippedNodesFarAwayOrAtNaNLeaveTheWindowAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& at : {Vector3(1e20f, 0, 0), Vector3(-1e20f, 1e20f, 0), Vector3(nan, nan, 0)}) {
        // The local pointer ends with each pass; the graph's own reference keeps the node alive
        // until the frame.
        SceneNodePtr node = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 40, 40, at);
        node->SetClipRegion(-10, -10, 10, 10);
        Graph().AddNode(node.get(), true, true);
    }
    SceneNodePtr nanClip = ColourQuad(clock_.Timer(), 0xFFFF0000, 8, 8, {30, 30, 0});
    // Bounds that are all NaN must not hide the node: the probe at (30, 30) still expects red.
    nanClip->SetClipRegion(nan, nan, nan, nan);
    Graph().AddNode(nanClip.get(), true, true);
    ExpectProbes(Frame(), {{Px(0), Py(0), kBlack}, {Px(-30), Py(-30), kBlack}, {Px(30), Py(30), kRed}}, "far away");
}

// At 10 frames a second a frame lasts 100 ms. The advances add up to 0, 100, 350, 450, 500 and 560
// ms. At 350 two whole frames have passed since 100, giving the fourth colour, and the 50 ms left
// over are dropped. That is why 450 wraps round to red, 500 is still red, and 560 is green, 110 ms
// after the last change.
TEST_F(SceneRenderTest, FrameAnimationWalksTheTextureGrid)
{
    // 2 × 2 frames of 8 × 8: red, green, blue, white.
    std::vector<uint32_t> grid(16 * 16);
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) grid[y * 16 + x] = colours[(y / 8) * 2 + x / 8];
    enginetest::WritePng(Folder().DataFile("grid.png"), 16, 16, grid);
    clock_.Advance(1000);
    SceneNodePtr node = MakeNode(clock_.Timer());
    node->SetTexture("/grid.png");
    // Cells of 8 × 8 texels are drawn at 32 × 32 units, so the quad reaches 16 from the centre: 12
    // is inside, 19 outside.
    node->SetMesh(Mesh(8, 8, 32, 32));
    SpriteAnimation a;
    a.enabled = a.playing = true;
    a.firstFrame = 0;
    a.lastFrame = 3;
    a.framesPerSecond = 10;
    node->SetAnimation(a);
    node->SetSmooth(false);
    Graph().AddNode(node.get(), true, true);
    const struct {
        int64_t advance;
        Rgb colour;
    } steps[] = {{0, kRed}, {100, kGreen}, {250, kWhite}, {100, kRed}, {50, kRed}, {60, kGreen}};
    for (const auto& s : steps) {
        clock_.Advance(s.advance);
        Graph().Update();
        ExpectProbes(Frame(), {{Px(0), Py(0), s.colour}, {Px(12), Py(-12), s.colour}, {Px(19), Py(0), kBlack}},
                     "at " + std::to_string(clock_.Now()));
    }
}

// Each node animates a single channel, so a wrong probe points to the channel at fault. The steps
// cover the first key, the middle, the last key, and 1500 ms after it, where the last values must
// hold.
TEST_F(SceneRenderTest, KeyframedChannelsAtStartBetweenAndAfterTheLast)
{
    const std::string white = SolidTexture("white.png", 0xFFFFFFFF);
    auto key = [](int64_t t) { return KeyframePtr(new Keyframe(t)); };
    // Moves from x -50 to -10 at y -30.
    SceneNodePtr mover = TexturedQuad(clock_.Timer(), white, 8, 8, {});
    // Each node gets fresh keyframes; reusing the objects would change the ones already handed to
    // the node before.
    KeyframePtr a = key(0), b = key(1000);
    a->SetPosition({-50, -30, 0});
    b->SetPosition({-10, -30, 0});
    mover->AddKeyframe(a);
    mover->AddKeyframe(b);
    // A 40 × 6 bar turning from flat to upright at (30, -20).
    SceneNodePtr bar = TexturedQuad(clock_.Timer(), white, 40, 6, {30, -20, 0});
    a = key(0), b = key(1000);
    a->SetRotation(0);
    b->SetRotation(kPi / 2);
    bar->AddKeyframe(a);
    bar->AddKeyframe(b);
    // Grows from 8 to 24 at (-30, 25).
    SceneNodePtr grower = TexturedQuad(clock_.Timer(), white, 8, 8, {-30, 25, 0});
    a = key(0), b = key(1000);
    a->SetScale({1, 1});
    b->SetScale({3, 3});
    grower->AddKeyframe(a);
    grower->AddKeyframe(b);
    // Goes from blue to yellow at (30, 25).
    SceneNodePtr fader = TexturedQuad(clock_.Timer(), white, 12, 12, {30, 25, 0});
    a = key(0), b = key(1000);
    a->SetColor(0xFF0000FF);
    b->SetColor(0xFFFFFF00);
    fader->AddKeyframe(a);
    fader->AddKeyframe(b);
    clock_.Advance(3000);
    for (const SceneNodePtr& n : {mover, bar, grower, fader}) {
        // Moves the keys at 0 and 1000 to 3000 and 4000, the clock's present time. Without it the
        // first step would already lie past the last key.
        n->ShiftTime(clock_.Now(), true);
        Graph().AddNode(n.get(), true, true);
    }
    // Halfway from blue to yellow is 127.5 per channel. The rising channels drop the fraction and
    // give 127, while the falling one is 255 less 127, which is 128.
    const Rgb mid{127, 127, 128};
    const Rgb kYellow{255, 255, 0};
    const struct {
        int64_t at;
        std::vector<Probe> probes;
    } steps[] = {
        {0,
         {{Px(-50), Py(-30), kWhite}, {Px(-42), Py(-30), kBlack}, {Px(45), Py(-20), kWhite}, {Px(30), Py(-10), kBlack},
          {Px(-30), Py(25), kWhite}, {Px(-30 + 7), Py(25), kBlack}, {Px(30), Py(25), kBlue}}},
        {500,
         {{Px(-30), Py(-30), kWhite}, {Px(-50), Py(-30), kBlack}, {Px(40), Py(-10), kWhite}, {Px(45), Py(-20), kBlack},
          {Px(-30 + 5), Py(25), kWhite}, {Px(-30 + 11), Py(25), kBlack}, {Px(30), Py(25), mid}}},
        {1000,
         {{Px(-10), Py(-30), kWhite}, {Px(-30), Py(-30), kBlack}, {Px(30), Py(-5), kWhite}, {Px(40), Py(-20), kBlack},
          {Px(-30 + 9), Py(25), kWhite}, {Px(30), Py(25), kYellow}}},
        {2500,
         {{Px(-10), Py(-30), kWhite}, {Px(-30), Py(-30), kBlack}, {Px(30), Py(-5), kWhite}, {Px(40), Py(-20), kBlack},
          {Px(-30 + 9), Py(25), kWhite}, {Px(30), Py(25), kYellow}}},
    };
    const int64_t start = clock_.Now();
    for (const auto& s : steps) {
        // Step times count from the start, unlike the frame animation's, which are added up.
        clock_.AdvanceTo(start + s.at);
        Graph().Update();
        ExpectProbes(Frame(), s.probes, "at " + std::to_string(s.at) + " ms");
    }
}

// The strip runs from the head back towards the start point, no farther than the given maximum.
// The first trail has 60 units to cover and a limit of 400, so it reaches -30 in full; the second
// stops at 30 - 20 = 10, which puts 14 inside and 7 outside.
TEST_F(SceneRenderTest, ATrailStretchesBackToItsStart)
{
    SceneNodePtr head = ColourQuad(clock_.Timer(), 0xFFFF0000, 8, 8, {30, -10, 0});
    // Lifts the head above its own strip, so the probe at the head's centre finds red and not
    // white.
    head->SetLayer(1, false);
    SceneNodePtr strip = UntintedStrip();
    head->SetTrail(strip, Vector3(-30, -10, 0), 400);
    // A second, shorter trail: at most 20 of its 60 units.
    SceneNodePtr head2 = ColourQuad(clock_.Timer(), 0xFFFF0000, 8, 8, {30, 20, 0});
    head2->SetLayer(1, false);
    SceneNodePtr strip2 = UntintedStrip();
    head2->SetTrail(strip2, Vector3(-30, 20, 0), 20);
    // A trail of no length, under a head that draws nothing: no square either.
    SceneNodePtr head3 = MakeNode(clock_.Timer(), {-30, -35, 0});
    // Start and position are the same, so the strip has no direction and no length; it must vanish
    // rather than be drawn at its mesh size.
    head3->SetTrail(UntintedStrip(), Vector3(-30, -35, 0), 400);
    Graph().AddNode(head.get(), true, true);
    Graph().AddNode(head2.get(), true, true);
    Graph().AddNode(head3.get(), true, true);
    ExpectProbes(Frame(),
                 {
                     {Px(30), Py(-10), kRed},
                     {Px(0), Py(-10), kWhite},
                     {Px(-26), Py(-10), kWhite},
                     {Px(-34), Py(-10), kBlack},
                     {Px(0), Py(-10 + 4), kBlack},
                     {Px(0), Py(-10 - 4), kBlack},
                     {Px(20), Py(20), kWhite},
                     {Px(14), Py(20), kWhite},
                     {Px(7), Py(20), kBlack},
                     {Px(-28), Py(-35), kBlack, "no square where the strip of no length starts"},
                 },
                 "trails");
}

// One spawner and no other random use: the scripted numbers are drawn in a
// fixed order (x, then y of each particle's direction).
TEST_F(SceneRenderTest, SeededParticlesFlyTheirDrawnDirections)
{
    ScriptedRandom random{600, 500, 500, 600, 600, 600};
    clock_.Advance(1000);
    SceneNodePtr spawner = MakeNode(clock_.Timer());
    spawner->SetVelocity({100, 0, 0});
    NodePrototypePtr prototype(new NodePrototype);
    prototype->spawnRate = 100;
    prototype->randomVelocity = true;
    spawner->SetPrototype(prototype);
    spawner->SetDeathTime(1000);  // a dead emitter goes on emitting
    SceneNodePtr look = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 8, 8, {});
    look->SetDeathTime(1000);
    spawner->Attach(look);
    spawner->MarkTemplates();
    Graph().AddNode(spawner.get(), true, true);

    Graph().Update();  // 1000: the first particle, flying right
    // One more than the spawn interval of 100, so the second particle is clearly due.
    clock_.Advance(101);
    Graph().Update();  // 1101: the second, flying down
    clock_.Advance(200);
    Graph().Update();  // 1301: the third, flying down and right
    // First at 30.1 right, second 20 down, third at the spawner.
    ExpectProbes(Frame(),
                 {
                     {Px(30), Py(0), kWhite},
                     {Px(0), Py(20), kWhite},
                     {Px(0), Py(0), kWhite},
                     {Px(15), Py(0), kBlack},
                     {Px(0), Py(-12), kBlack},
                     {Px(-12), Py(0), kBlack},
                 },
                 "particles");
    // Three particles at two numbers each. This has to be read before the next update, which emits
    // again.
    EXPECT_EQ(6, random.Draws());
    EXPECT_EQ(6, Graph().GetDrawnCount()) << "three particles of two nodes each";

    // Particles die by their own life times; the spawner stays.
    clock_.Advance(1000);
    Graph().Update();
    size_t particles = 0;
    // The spawner and the particles' root nodes carry no visible sprite, so this counts one node
    // per particle.
    for (const VisualNodePtr& n : Graph().GetDrawSet())
        if (n->GetSprite() && n->IsVisible()) ++particles;
    EXPECT_EQ(1u, particles) << "only the particle emitted in this update lives";
    // Emitters sort behind the drawable nodes, which lets the drawing walk stop at the first one.
    EXPECT_EQ(spawner.get(), Graph().GetDrawSet().rbegin()->get()) << "the spawner sorts last and stays";
}

}  // namespace
