// The GUI manager's stack and the input rule of screens, on the core's task
// loop with the clock replaced: each pass is one frame.
#include <gtest/gtest.h>

#include <vector>

#include "core/Core.h"
#include "core/Singleton.h"
#include "gui/GUIManager.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakePerformanceClock.h"

namespace {

// Counts what the manager and the loop do to it.
class ProbeScreen : public Screen {
public:
    // Probes share one name until a test renames them, so a search by name singles one out only
    // after the others have been renamed.
    explicit ProbeScreen(int32_t mode = kModeNormal, int32_t layer = 0)
    {
        SetMode(mode);
        SetLayer(layer);
        SetName("probe");
    }
    void ProcessInput() override { ++inputs; }
    void OnActivate() override { ++activations; }
    void OnDeactivate() override { ++deactivations; }
    int inputs = 0, activations = 0, deactivations = 0;
};

using ProbePtr = IntrusivePtr<ProbeScreen>;

class ScreenManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Core().SetActive(true); }
    void TearDown() override
    {
        // The manager and the core are process-wide singletons, so screens or a cleared active
        // flag would leak into the next test. The extra pass lets the task loop drop the removed
        // screens while the fake clock is still installed.
        Manager().RemoveAllScreens();
        Pass();
        Core().SetActive(true);
    }
    // The leading :: is needed because this function hides the class of the same name inside the
    // fixture.
    static ::Core& Core() { return *Singleton<::Core>::Instance(); }
    static GUIManager& Manager() { return *Singleton<GUIManager>::Instance(); }
    void Pass()
    {
        // Time moves before the loop runs, so each pass sees a moment 10 ms later than the last.
        clock_.AdvanceMs(10);
        Core().GetTaskList().Run();
    }
    ProbePtr Add(int32_t mode = Screen::kModeNormal, bool onTop = true, int32_t layer = 0)
    {
        ProbePtr screen(new ProbeScreen(mode, layer));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. The returned pointer keeps the screen alive for checks after
        // its removal.
        EXPECT_TRUE(Manager().AddScreen(screen, 0, onTop));
        return screen;
    }

    // One clock for the process: the core's timer never sees time run backwards.
    qvtest::FakePerformanceClock& clock_ = qvtest::FakePerformanceClock::Shared();
    // Must stay declared after clock_: members are initialised in declaration order, and the seam
    // is built from that reference.
    platform::ScopedSeam<platform::PerformanceClock> seam_{clock_};
};

TEST_F(ScreenManagerTest, NullScreensAndEmptyListsAreRefused)
{
    EXPECT_FALSE(Manager().AddScreen(ScreenPtr(), 0, true));
    // Null stands for the top screen, as the last test shows, so it fails here only because the
    // list is empty.
    EXPECT_FALSE(Manager().RemoveScreen(nullptr));
    EXPECT_FALSE(Manager().GetTopScreen());
    EXPECT_EQ(0, Manager().GetFreeLayer());
}

TEST_F(ScreenManagerTest, AScreenAddedBelowLeavesTheTopActive)
{
    ProbePtr top = Add();
    Pass();
    ProbePtr below = Add(Screen::kModeNormal, false);
    Pass();
    EXPECT_TRUE(top->IsActive());
    EXPECT_FALSE(below->IsActive());
    EXPECT_EQ(top.get(), Manager().GetTopScreen().get());
    // Sitting below, a normal screen gets no input, and the top's single activation over two
    // passes shows that the call marks a change, not a frame.
    EXPECT_EQ(0, below->inputs);
    EXPECT_EQ(1, top->activations);
    EXPECT_EQ(0, top->deactivations);
}

TEST_F(ScreenManagerTest, TheHighestExclusiveScreenTakesInputBesidesTheTop)
{
    ProbePtr first = Add(Screen::kModeExclusive);
    ProbePtr second = Add(Screen::kModeExclusive);
    ProbePtr top = Add();
    Pass();
    EXPECT_EQ(0, first->inputs);
    EXPECT_EQ(1, second->inputs);
    EXPECT_EQ(1, top->inputs);
    EXPECT_EQ(second.get(), Manager().FindScreenByMode(Screen::kModeExclusive).get());
}

TEST_F(ScreenManagerTest, ABackgroundScreenTakesInputUntilAnExclusiveOneComes)
{
    ProbePtr background = Add(Screen::kModeBackground);
    ProbePtr top = Add();
    Pass();
    Pass();
    EXPECT_EQ(2, background->inputs);
    // Added below, so the top stays the same and only the background screen loses its input: it
    // stops at 2 while the top reaches 3.
    Add(Screen::kModeExclusive, false);
    Pass();
    EXPECT_EQ(2, background->inputs);
    EXPECT_EQ(3, top->inputs);
}

TEST_F(ScreenManagerTest, TheFreeLayerIsOneAboveTheLargest)
{
    Add(Screen::kModeNormal, true, 0);
    Add(Screen::kModeNormal, true, 5);
    // The result follows the largest layer, 5 + 1, and not the number of screens, which is 2.
    EXPECT_EQ(6, Manager().GetFreeLayer());
}

TEST_F(ScreenManagerTest, RemovingAStrangerSucceedsAfterTheErrorLine)
{
    ProbePtr listed = Add();
    ProbePtr stranger(new ProbeScreen);
    // The capture has to exist before the removal, or the error line would be missed.
    enginetest::LogCapture log;
    EXPECT_TRUE(Manager().RemoveScreen(stranger.get()));
    EXPECT_EQ(1, log.Count("Failed to remove screen task"));
    ASSERT_EQ(1u, Manager().GetScreens().size());
    EXPECT_EQ(listed.get(), Manager().GetTopScreen().get());
}

TEST_F(ScreenManagerTest, WithoutFocusNoScreenTakesInputButActivationGoesOn)
{
    Core().SetActive(false);
    ProbePtr first = Add();
    Pass();
    EXPECT_TRUE(first->IsActive());
    ProbePtr second = Add();
    Pass();
    // Activation changes hands on the second pass even though the core is inactive; only the input
    // counters stay at 0.
    EXPECT_EQ(1, first->deactivations);
    EXPECT_EQ(1, second->activations);
    EXPECT_EQ(0, first->inputs + second->inputs);
}

TEST_F(ScreenManagerTest, ScreensAreFoundByIdNameAndMode)
{
    ProbePtr a = Add(), b = Add(Screen::kModeBackground);
    b->SetName("*b");
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_EQ(a.get(), Manager().GetScreen(a->GetId()).get());
    EXPECT_EQ(b.get(), Manager().FindScreen("*b").get());
    EXPECT_EQ(a.get(), Manager().FindScreen("probe").get());
    EXPECT_FALSE(Manager().FindScreen("*B"));
    EXPECT_EQ(b.get(), Manager().FindScreenByMode(Screen::kModeBackground).get());
    EXPECT_FALSE(Manager().FindScreenByMode(Screen::kModeExclusive));
    EXPECT_TRUE(b->IsTop());
    EXPECT_FALSE(a->IsTop());
    // Removed from the loop too: the next pass drops the task.
    EXPECT_TRUE(Manager().RemoveScreen(nullptr));
    Pass();
    // The test's own pointer is the one reference left: the list let go on removal and the loop on
    // the pass after it.
    EXPECT_EQ(1, b->GetRefCount());
}

}  // namespace
