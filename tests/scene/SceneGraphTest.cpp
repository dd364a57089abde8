// The scene graph's bookkeeping, its update, its particle quality gate, its
// engine hooks and its lines at exit.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "tests/support/FakeFrameClock.h"
#include "SceneFixture.h"
#include "core/Core.h"
#include "core/Log.h"
#include "engine/Config.h"
#include "engine/SoundManager.h"

using namespace scenetest;

namespace {

// Drives the scene graph from outside and checks its draw set, its pending set and the
// process-wide settings it works with. The node tests follow one path: build nodes on clock_'s
// timer, add them, change them, and let Frame() sort the parked ones back in, so the pending set
// is read before a frame and the draw set after it. Node life times run on clock_, while core
// timers run on CoreClockScope. PacedLoop and FrameCounter are tasks that end Graph().Run() by
// pushing SDL_QUIT after a set number of passes. ParticleQuality, PauseSystemTimerWhenInactive and
// the debugInfo setting outlive a test, so the tests that set them write a fixed value back at the
// end.
class SceneGraphTest : public SceneFixture {
protected:
    bool InDrawSet(const HierarchyNode* node) const
    {
        for (const VisualNodePtr& n : Graph().GetDrawSet())
            if (n.get() == node) return true;
        return false;
    }
    NodeClock clock_;
};

// Registration goes down the subtree and must not depend on how often or in which order nodes are
// joined. The grandchild hangs under the child before the child meets the registered parent, so
// one Attach call has to register both levels.
TEST_F(SceneGraphTest, ChildrenOfARegisteredNodeAreRegisteredOnce)
{
    SceneNodePtr parent = MakeNode(clock_.Timer());
    Graph().AddNode(parent.get(), true, true);
    // The second call must change nothing: a node entered twice would be counted twice and could
    // be left behind when it is removed once.
    Graph().AddNode(parent.get(), true, true);
    EXPECT_EQ(1u, Graph().GetDrawSet().size());
    EXPECT_EQ(&Graph(), parent->GetScene());

    SceneNodePtr child = MakeNode(clock_.Timer());
    SceneNodePtr grandchild = MakeNode(clock_.Timer());
    child->Attach(grandchild);
    parent->Attach(child);
    // Attached under a registered node: registered, then parked to be sorted in.
    EXPECT_EQ(2u, Graph().GetPendingSet().size());
    Frame();
    EXPECT_TRUE(InDrawSet(child.get()));
    EXPECT_TRUE(InDrawSet(grandchild.get()));
    EXPECT_EQ(3u, Graph().GetDrawSet().size());

    SceneNodePtr loose = MakeNode(clock_.Timer());
    SceneNodePtr looseChild = MakeNode(clock_.Timer());
    loose->Attach(looseChild);
    EXPECT_EQ(nullptr, looseChild->GetScene()) << "an unregistered parent registers nothing";

    // With true, detaching also takes the child's whole subtree out of the scene, so the draw set
    // falls from 3 to 1. The next test passes false and the child stays registered.
    parent->Detach(child, true);
    EXPECT_EQ(nullptr, child->GetScene());
    EXPECT_EQ(nullptr, grandchild->GetScene());
    EXPECT_EQ(1u, Graph().GetDrawSet().size());
    EXPECT_TRUE(parent->HaveChildrenChanged());
}

// Detaching changes the child's world depth from 10 + 1 = 11 to its own 1 without any call to
// SetPosition. The draw order uses world depth, so Detach itself has to park the child, or it
// would stay sorted at 11.
TEST_F(SceneGraphTest, AChildDetachedButLeftInTheSceneIsSortedAtItsNewDepth)
{
    SceneNodePtr parent = MakeNode(clock_.Timer(), {0, 0, 10});
    SceneNodePtr child = MakeNode(clock_.Timer(), {0, 0, 1});
    parent->Attach(child);
    Graph().AddNode(parent.get(), true, true);
    Frame();
    EXPECT_EQ(11.0f, child->GetWorldPosition().z);
    parent->Detach(child, false);
    EXPECT_EQ(1u, Graph().GetPendingSet().size());
    EXPECT_EQ(1.0f, child->GetWorldPosition().z);
    Frame();
    EXPECT_EQ(&Graph(), child->GetScene());
    // A larger z is drawn earlier. The parent at 10 now comes before the child at 1, while before
    // the detach the child at 11 came first.
    EXPECT_EQ(parent.get(), Graph().GetDrawSet().begin()->get()) << "the parent lies farther behind now";
    Graph().RemoveNode(child.get(), true, true, false);
    EXPECT_EQ(1u, Graph().GetDrawSet().size());
}

// A node parked alone (layer, visibility, texture) keeps its children in the
// draw set; a depth change in the same frame moves them, so they are parked too.
TEST_F(SceneGraphTest, ADepthChangeAfterALoneParkSortsTheChildrenAgain)
{
    SceneNodePtr parent = MakeNode(clock_.Timer());
    SceneNodePtr red = ColourQuad(clock_.Timer(), 0xFFFF0000, 8, 8, {});
    parent->Attach(red);
    // Green at 5 sits between the two depths that red takes through its parent, 0 and then 10 or
    // more, so each move of the parent must swap which of them is on top.
    SceneNodePtr green = ColourQuad(clock_.Timer(), 0xFF00FF00, 8, 8, {0, 0, 5});
    Graph().AddNode(parent.get(), true, true);
    Graph().AddNode(green.get(), true, true);
    // Applies DrawOrder to neighbours in iteration order. This finds a node whose sort key changed
    // while it stayed in the set, which a probe of two overlapping quads could miss.
    auto drawSetSorted = [] {
        const SceneGraph::DrawSet& set = Graph().GetDrawSet();
        return std::is_sorted(set.begin(), set.end(), SceneGraph::DrawOrder());
    };
    ExpectProbes(Frame(), {{Px(0), Py(0), kRed, "red at depth 0 before green at 5"}}, "before");
    struct Change {
        const char* name;
        // Each of these parks the parent alone. Hiding the parent does not hide red: the later
        // probe under the "_back" name still expects to see it.
        std::function<void()> parkAlone;
    } changes[] = {
        {"layer", [&] { parent->SetLayer(0, false); }},
        {"visibility", [&] { parent->SetVisible(false, false, true); }},
        {"texture", [&] { parent->SetTexture(SolidTexture("parent.png", 0xFF0000FF)); }},
    };
    float depth = 0;
    for (const Change& c : changes) {
        c.parkAlone();
        depth += 10;
        // The parent is already parked at this point. Treating that as proof that its children are
        // parked too would leave red at its old place in the order.
        parent->SetPosition(Vector3(0, 0, depth), true);
        // The second frame has no new change before it, so it shows that the order reached in the
        // first one is stable.
        for (int frame = 0; frame < 2; ++frame) {
            ExpectProbes(Frame(), {{Px(0), Py(0), kGreen, "red now lies behind green"}}, c.name);
            EXPECT_TRUE(drawSetSorted()) << c.name;
        }
        // Back in front for the next change.
        parent->SetPosition(Vector3(), true);
        ExpectProbes(Frame(), {{Px(0), Py(0), kRed}}, std::string(c.name) + "_back");
        EXPECT_TRUE(drawSetSorted()) << c.name;
    }
}

// The table gives how many nodes each kind of change parks: 1 when only the node's own key is
// touched, 2 when the child's world transform moves with it, and 0 when no sort key changes. Rows
// build on each other and must keep their order: "x and y only" needs the z of 3 set three rows
// earlier, and "the same texture" needs white from the third row.
TEST_F(SceneGraphTest, ChangesOfSortKeysParkTheNodeUntilTheNextFrame)
{
    const std::string white = SolidTexture("white.png", 0xFFFFFFFF);
    const std::string other = SolidTexture("other.png", 0xFFFF00FF);
    SceneNodePtr node = MakeNode(clock_.Timer());
    SceneNodePtr child = MakeNode(clock_.Timer());
    node->Attach(child);
    Graph().AddNode(node.get(), true, true);
    struct Change {
        const char* name;
        std::function<void()> apply;
        size_t parked;
    } changes[] = {
        {"layer, even unchanged", [&] { node->SetLayer(0, false); }, 1},
        {"visibility", [&] { node->SetVisible(false, false, true); }, 1},
        {"texture", [&] { node->SetTexture(white); }, 1},
        {"depth, with descendants", [&] { node->SetPosition(Vector3(0, 0, 3), true); }, 2},
        {"rotation, with descendants", [&] { node->SetRotation(1.0f, true); }, 2},
        {"scale, with descendants", [&] { node->SetScale(2, 2); }, 2},
        {"x and y only", [&] { node->SetPosition(Vector3(5, 5, 3), true); }, 0},
        {"the same texture", [&] { node->SetTexture(white); }, 0},
        {"another texture", [&] { node->SetTexture(other); }, 1},
    };
    for (const Change& c : changes) {
        // Empties the pending set first, so the count below belongs to this change alone.
        Frame();
        c.apply();
        EXPECT_EQ(c.parked, Graph().GetPendingSet().size()) << c.name;
        Frame();
        EXPECT_TRUE(Graph().GetPendingSet().empty()) << c.name;
        // Parked nodes must come back exactly once: 2 nodes before the change, 2 after it.
        EXPECT_EQ(2u, Graph().GetDrawSet().size()) << c.name;
    }
}

// Visibility has to outrank the layer in the draw order. The hidden node and the emitter sit on
// layer -100, so if the layer were compared first they would precede the shown node, and a walk
// that stops at them would draw nothing.
TEST_F(SceneGraphTest, InvisibleNodesAndEmittersEndTheDrawingWalk)
{
    SceneNodePtr shown = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 4, 4, {});
    SceneNodePtr hidden = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 4, 4, {});
    hidden->SetVisible(false, false, true);
    hidden->SetLayer(-100, false);
    SceneNodePtr emitter = MakeNode(clock_.Timer());
    emitter->SetPrototype(new NodePrototype);
    emitter->SetLayer(-100, false);
    SceneNodePtr dead = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 4, 4, {});
    dead->Die(false);
    for (const SceneNodePtr& n : {shown, hidden, emitter, dead}) Graph().AddNode(n.get(), true, true);
    Frame();
    EXPECT_EQ(1, Graph().GetDrawnCount());
    // One node is drawn and it brings its own texture, so 1 switch in 1 draw gives 100 percent.
    EXPECT_FLOAT_EQ(100.0f, Graph().GetTextureSwitchShare());
}

// The dying node is made at 100 with a life time of 50, so it ends at 150. The update at 100 keeps
// the 3 nodes, and the one at exactly 150 removes the node with its child. A prototype exempts the
// emitter, although Die was called on it before it was even added.
TEST_F(SceneGraphTest, DeadNodesLeaveAtTheNextUpdateWithTheirChildrenAndEmittersStay)
{
    clock_.Advance(100);
    SceneNodePtr dying = MakeNode(clock_.Timer());
    SceneNodePtr child = MakeNode(clock_.Timer());
    dying->Attach(child);
    dying->SetLifetime(50);
    SceneNodePtr emitter = MakeNode(clock_.Timer());
    emitter->SetPrototype(new NodePrototype);
    emitter->Die(false);
    Graph().AddNode(dying.get(), true, true);
    Graph().AddNode(emitter.get(), true, true);
    Graph().Update();
    EXPECT_EQ(3u, Graph().GetDrawSet().size());
    clock_.Advance(50);
    Graph().Update();
    EXPECT_EQ(nullptr, dying->GetScene());
    EXPECT_EQ(nullptr, child->GetScene());
    EXPECT_EQ(&Graph(), emitter->GetScene());
    EXPECT_EQ(1u, Graph().GetDrawSet().size());
}

// Plain float comparison answers false for NaN both ways, which makes NaN look equal to every
// depth and breaks the strict order a sorted set needs. Nodes could then be dropped or never found
// again for removal, so the test checks both the count and that the set ends empty.
TEST_F(SceneGraphTest, NaNDepthsSortAndLeaveCleanly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<SceneNodePtr> nodes;
    for (int i = 0; i < 12; ++i) {
        // Indices 0, 3, 6 and 9 get NaN and the others their own index as depth.
        nodes.push_back(ColourQuad(clock_.Timer(), 0xFFFFFFFF, 2, 2, {0, 0, i % 3 == 0 ? nan : float(i)}));
        Graph().AddNode(nodes.back().get(), true, true);
    }
    Frame();
    // Only the node at depth 5 turns to NaN; the other eleven, the NaN ones included, go to 5.
    // Eleven equal depths also show that nodes with the same key are kept apart.
    for (const SceneNodePtr& n : nodes) n->SetPosition(Vector3(1, 0, n->GetPosition().z == 5 ? nan : 5), true);
    Frame();
    EXPECT_EQ(nodes.size(), Graph().GetDrawSet().size());
    for (const SceneNodePtr& n : nodes) Graph().RemoveNode(n.get(), true, true, false);
    EXPECT_TRUE(Graph().GetDrawSet().empty());
}

// The frame loop driven by the fake frame clock, one frame every step ms, and
// the core's clocks moved on by the same step each pass.
class PacedLoop : public Task {
public:
    // Holds the clock by reference, so the clock must outlive the task. The number of frames has
    // to be at least 1, because the quit event is pushed only when the count reaches exactly zero.
    PacedLoop(qvtest::FakePerformanceClock& clock, int64_t step, int frames) : Task("test pacing"), clock_(clock), step_(step), left_(frames) {}
    void Update() override
    {
        clock_.AdvanceMs(step_);
        // Taken once per pass, so an index into history times the step is the time since the start
        // of the run.
        history.push_back(ParticleQuality);
        if (--left_ == 0) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    std::vector<int32_t> history;

private:
    qvtest::FakePerformanceClock& clock_;
    int64_t step_;
    int left_;
};

// Runs the real loop at three fixed frame times and checks the quality it settles at. The fps
// ranges surround the true rates: 1000 / 66 is about 15, 1000 / 16 is 62.5 and 1000 / 8 is 125.
TEST_F(SceneGraphTest, ParticleQualityFollowsTheFrameRate)
{
    struct Case {
        const char* name;
        uint32_t frameMs;
        int32_t startQuality;
        int seconds;
        int32_t minEnd, maxEnd;
        int32_t minFps, maxFps;
    } cases[] = {
        {"15 fps: none", 66, 10, 3, 0, 0, 13, 16},
        {"60 fps: all", 16, 3, 3, 10, 10, 58, 63},
        // 7 s hold three or four checks, 2 s apart.
        {"120 fps: one more per check", 8, 5, 7, 8, 9, 118, 126},
    };
    qvtest::FakeFrameClock frameClock;
    platform::ScopedSeam<platform::FrameClock> frameSeam(frameClock);
    CoreClockScope coreClock;
    Core& core = *Singleton<Core>::Instance();
    const int32_t cap = Graph().GetEngine()->GetMaxFPS();
    // The cap is taken away for the test and put back at the end, since the 8 ms case has to reach
    // at least 118 fps.
    Graph().GetEngine()->SetMaxFPS(0);
    auto run = [&](const Case& c, int64_t ms) {
        // The pointer here keeps the task alive after it leaves the task list, so its history can
        // still be returned. The pass count is a whole division: 1100 / 66 gives 16.
        IntrusivePtr<PacedLoop> pacing(new PacedLoop(coreClock.Clock(), c.frameMs, static_cast<int>(ms / c.frameMs)));
        core.GetTaskList().Add(pacing, 0);
        Graph().Run();
        core.GetTaskList().Remove(pacing);
        return pacing->history;
    };
    for (const Case& c : cases) {
        // The frame clock and the core's clocks must move by the same step, or the measured rate
        // and the time between checks would disagree.
        frameClock.stepPerRead = c.frameMs;
        run(c, 1100);  // a whole second at this rate: the engine's count follows it
        // Set after the warm-up run, which may contain a check of its own and change the value.
        ParticleQuality = c.startQuality;
        const std::vector<int32_t> history = run(c, c.seconds * 1000);
        EXPECT_GE(ParticleQuality, c.minEnd) << c.name;
        EXPECT_LE(ParticleQuality, c.maxEnd) << c.name;
        EXPECT_GE(Graph().GetEngine()->GetFPS(), c.minFps) << c.name;
        EXPECT_LE(Graph().GetEngine()->GetFPS(), c.maxFps) << c.name;
        // The first check comes within 2 s of the start.
        const size_t firstCheck = std::find_if(history.begin(), history.end(),
                                               [&](int32_t q) { return q != c.startQuality; }) -
                                  history.begin();
        EXPECT_LE(firstCheck * c.frameMs, 2000u + c.frameMs) << c.name;
        // The conditions let only the 120 fps case in, whose end range of 8 to 9 lies above its
        // start at 5 and below the top of 10. The other two are expected to jump by several steps.
        for (size_t i = 1; i < history.size() && c.minEnd > c.startQuality && c.maxEnd < 10; ++i) {
            EXPECT_LE(history[i] - history[i - 1], 1) << c.name << ": at most one step per check";
        }
    }
    Graph().GetEngine()->SetMaxFPS(cap);
    ParticleQuality = 10;
}

// Losing focus has to remember whether the game timer was running. The second case starts with it
// stopped, so code that simply started both timers on return would fail there.
TEST_F(SceneGraphTest, FocusLossPausesAndItsReturnRestoresTheTimers)
{
    CoreClockScope coreClock;
    Core& core = *Singleton<Core>::Instance();
    Config& config = *Singleton<Config>::Instance();
    SoundManager& sound = *Singleton<SoundManager>::Instance();
    struct Case {
        const char* name;
        bool gameRunning;
        bool pauseSystem;
    } cases[] = {{"both running, system paused too", true, true},
                 {"game paused before, system kept", false, false}};
    for (const Case& c : cases) {
        core.GetGameTimer()->SetRunning(c.gameRunning);
        core.GetSystemTimer()->SetRunning(true);
        PauseSystemTimerWhenInactive = c.pauseSystem;
        coreClock.AdvanceSystem(1000);
        // Read before the call, because the input block is counted from the moment of the loss:
        // 1000 ms then, 500 ms on return. The clock is a fake one and stands still between calls,
        // so exact comparison works.
        const int64_t lostAt = core.GetSystemTimer()->GetNow();
        SceneGraph::OnFocusLost();
        EXPECT_EQ(0.0f, sound.GetVolume(SoundManager::kEffects)) << c.name;
        EXPECT_EQ(0.0f, sound.GetVolume(SoundManager::kMusic)) << c.name;
        EXPECT_EQ(lostAt + 1000, GUIInputBlockUntil) << c.name;
        EXPECT_FALSE(core.GetGameTimer()->IsRunning()) << c.name;
        EXPECT_EQ(!c.pauseSystem, core.GetSystemTimer()->IsRunning()) << c.name;
        EXPECT_FALSE(core.IsActive()) << c.name;
        // An inactive window is held to 10 frames a second; the return sets the configured cap
        // again.
        EXPECT_EQ(10, Graph().GetEngine()->GetMaxFPS()) << c.name;

        SceneGraph::OnFocusGained();
        EXPECT_EQ(c.gameRunning, core.GetGameTimer()->IsRunning()) << c.name;
        EXPECT_TRUE(core.GetSystemTimer()->IsRunning()) << c.name;
        EXPECT_EQ(core.GetSystemTimer()->GetNow() + 500, GUIInputBlockUntil) << c.name;
        EXPECT_FLOAT_EQ(config.soundVolume, sound.GetVolume(SoundManager::kEffects)) << c.name;
        EXPECT_FLOAT_EQ(config.musicVolume, sound.GetVolume(SoundManager::kMusic)) << c.name;
        EXPECT_TRUE(core.IsActive()) << c.name;
        EXPECT_EQ(config.maxFps, Graph().GetEngine()->GetMaxFPS()) << c.name;
    }
    PauseSystemTimerWhenInactive = true;
}

// Frames run through the engine's loop with key events fed to SDL first.
class FrameCounter : public Task {
public:
    explicit FrameCounter(int frames) : Task("test frames"), left_(frames) {}
    // Counts down once per pass and asks the loop to quit at zero. As in PacedLoop, the starting
    // count must be at least 1.
    void Update() override
    {
        if (--left_ == 0) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

private:
    int left_;
};

// Only the scancode names the key; the key symbol and the repeat flag stay zero from the
// initialiser, so the code under test has to work from scancodes.
SDL_Event Key(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    return e;
}

TEST_F(SceneGraphTest, AltEnterTogglesFullscreenOncePerPress)
{
    Core& core = *Singleton<Core>::Instance();
    auto runFrames = [&](const std::vector<SDL_Event>& events, int frames) {
        // Events left from earlier runs, such as a second quit, would end this run early or count
        // as presses.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Copies each event, since SDL_PushEvent takes a pointer to a non-const one.
        for (SDL_Event e : events) SDL_PushEvent(&e);
        IntrusivePtr<FrameCounter> counter(new FrameCounter(frames));
        core.GetTaskList().Add(counter, 0);
        Graph().Run();
        core.GetTaskList().Remove(counter);
    };
    ASSERT_TRUE(Graph().IsWindowed());
    // Both keys stay down for 6 frames. A toggle on each frame would change the mode an even
    // number of times and end windowed again.
    runFrames({Key(SDL_KEYDOWN, SDL_SCANCODE_LALT), Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)}, 6);
    EXPECT_FALSE(Graph().IsWindowed()) << "toggled once while held for many frames";
    EXPECT_TRUE(Singleton<Config>::Instance()->fullscreen);
    runFrames({Key(SDL_KEYUP, SDL_SCANCODE_RETURN)}, 2);
    EXPECT_FALSE(Graph().IsWindowed());
    // Alt is not sent again: its held state carries over from the first run, so Return alone
    // toggles.
    runFrames({Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)}, 3);
    EXPECT_TRUE(Graph().IsWindowed()) << "pressed again: back";
    // Releases both keys, so no later test starts with Alt or Return held.
    runFrames({Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Key(SDL_KEYUP, SDL_SCANCODE_LALT)}, 1);
}

TEST_F(SceneGraphTest, DebugOverlayGoesToTheLogTwiceASecond)
{
    enginetest::LogCapture log;
    CoreClockScope coreClock;
    Singleton<Config>::Instance()->debugInfo = true;
    SceneNodePtr node = ColourQuad(clock_.Timer(), 0xFFFFFFFF, 4, 4, {});
    Graph().AddNode(node.get(), true, true);
    Frame();
    auto overlayLines = [&] { return log.Count("FPS: "); };
    // Far more than the interval, so a line is due at the next update whatever came before.
    coreClock.AdvanceSystem(10000);
    Graph().Update();
    ASSERT_EQ(1, overlayLines());
    const std::string expectedStart = "FPS: " + std::to_string(Graph().GetEngine()->GetFPS()) + ", nodes: 1 (1+0/";
    bool found = false;
    for (const std::string& line : log.Texts()) {
        // Searching backwards from position 0 can match only at the start, so this skips lines
        // that do not begin with the prefix.
        if (line.rfind("FPS: ", 0) != 0) continue;
        found = true;
        EXPECT_EQ(0u, line.find(expectedStart)) << line;
        EXPECT_NE(std::string::npos, line.find("), scr: 0/0, gui: 0, tasks: ")) << line;
        EXPECT_NE(std::string::npos, line.find(", tx: ")) << line;
        EXPECT_NE(std::string::npos, line.find("(-0 OFF), txswitch: 100.0%, render: ")) << line;
        // The last " ms" must start 3 characters before the end, so nothing follows it.
        EXPECT_EQ(line.size() - 3, line.rfind(" ms")) << line;
    }
    EXPECT_TRUE(found);
    // Two steps of 250 ms make exactly 500 since the last line, which is still too early; the 1 ms
    // added below makes 501 and brings the second line.
    for (int64_t step : {250, 250}) {
        coreClock.AdvanceSystem(step);
        Graph().Update();
    }
    EXPECT_EQ(1, overlayLines()) << "500 ms is not more than the interval";
    coreClock.AdvanceSystem(1);
    Graph().Update();
    EXPECT_EQ(2, overlayLines());
    Singleton<Config>::Instance()->debugInfo = false;
    coreClock.AdvanceSystem(1000);
    Graph().Update();
    EXPECT_EQ(2, overlayLines());
}

// A node still alive when the process ends is counted by the graph's last line.
TEST_F(SceneGraphTest, NodeLeaksAreCountedAtExit)
{
    // The child is this program started again: it names the file by its parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pathFor = [](pid_t parent) { return "/tmp/qv_scene_exit_" + std::to_string(parent) + ".txt"; };
    const std::string logPath = pathFor(getpid());
    // The thread-safe style runs the test again in a new process, where getpid() differs, hence
    // the second path from getppid(). The child leaves through std::exit so that static
    // destructors run and the graph writes its last line. The leaked node keeps a reference nobody
    // releases, while the node given to the graph is released with it, so the count must be 1 and
    // not 2.
    EXPECT_EXIT(
        {
            const std::string logPath = pathFor(getppid());
            LogHolder::Lock();
            LogHolder::GetLog().AddTarget(std::make_shared<LogTargetFile>(logPath, true));
            LogHolder::Unlock();
            static SceneNode* leaked = new SceneNode;
            leaked->AddRef();
            Graph().AddNode(MakeNode(clock_.Timer()).get(), true, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the check, so the file does not stay behind when the check fails.
    std::remove(logPath.c_str());
    EXPECT_NE(std::string::npos, text.str().find("SceneGraph::~SceneGraph, node leaks: 1")) << text.str();
}

}  // namespace
