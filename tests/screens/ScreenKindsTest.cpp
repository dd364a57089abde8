// The transition's cover and its swap, progress bars, and the shipped popups
// over a fixture screen, on a 480 × 270 window (scene origin at pixel 240, 135).
// Frames are drawn at fixed timer times and checked by probes whose colours
// follow from the fades and the bars' geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "ScreenTestSupport.h"
#include "gui/GUIProgressBar.h"
#include "gui/GUIStyleManager.h"
#include "gui/PopupScreen.h"
#include "gui/TransitionScreen.h"

namespace screentest {
namespace {

const enginetest::Rgb kBlack{0, 0, 0};
const enginetest::Rgb kWhite{255, 255, 255};
const enginetest::Rgb kRed{255, 0, 0};
const enginetest::Rgb kBlue{0, 0, 255};

GUIManager& Manager() { return *Singleton<GUIManager>::Instance(); }

// A screen whose root is a white full-window quad that takes pointer events.
const char* const kFixture = R"(<screen><name>fixture</name><rootcomponent><name>under</name>
  <width>%1</width><height>%1</height>
  <event><name>create</name><node><texture>/white.png</texture><mesh width="%1" height="%1"/><position><z>5</z></position></node></event>
</rootcomponent></screen>)";

// --- the transition ---

int actionRuns = 0;
// Points at a local variable of the test that wants the new screen; null means that Run does not
// hand it out. The test clears it at its end, because a later test runs the same action and would
// write through a pointer to a variable that is gone.
GUIScreenPtr* addedByAction = nullptr;

// Stands for what a caller does at the midpoint: it loads a screen and adds it. The counter goes
// up first, so a second run is noticed whatever becomes of the screen.
class AddScreen : public TransitionScreen::Action {
public:
    void Run() override
    {
        ++actionRuns;
        GUIScreenPtr screen(new GUIScreen);
        WindowEnvironment::Write("next.xml", "<screen><name>next</name><rootcomponent><event><name>create</name>"
                                             "<node><mesh width=\"1\" height=\"1\"/></node></event></rootcomponent></screen>");
        EXPECT_TRUE(screen->Start("/next.xml"));
        Manager().AddScreen(screen, 0, true);
        if (addedByAction) *addedByAction = screen;
    }
};

class TransitionTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The counter is a global and has to start at 0 for each test.
        actionRuns = 0;
    }
    // The screen to be replaced has to be open before this call, since the transition notes its
    // id; with none open the id is -1. The action may be null, and the tests that pass one do not
    // delete it.
    IntrusivePtr<TransitionScreen> Begin(bool textured, TransitionScreen::Action* action)
    {
        IntrusivePtr<TransitionScreen> transition(new TransitionScreen(textured));
        transition->SetAction(action);
        Manager().AddScreen(transition, 0, true);
        return transition;
    }
};

// At 250 ms the cover is half faded in, so white shows as 128; at 500 ms it is opaque and gives 0;
// at 750 ms it is half faded out, which gives 128 again if what lies behind is white.
TEST_F(TransitionTest, TheCoverFadesInOverHalfASecondAndOutOverTheNext)
{
    GUIScreenPtr fixture = Open("fixture.xml", kFixture, false);
    IntrusivePtr<TransitionScreen> transition = Begin(true, nullptr);
    // The black cover with alpha a over white: 255 - a.
    struct Moment {
        int64_t ms;
        int expected;
    };
    int64_t at = 0;
    for (const Moment& m : {Moment{250, 128}, Moment{500, 0}, Moment{750, 128}}) {
        // The table holds times since the start, but a frame takes a step, so the difference is
        // passed: 250 ms in each of the three rounds.
        const std::vector<uint32_t> frame = DrawnFrame({}, m.ms - at);
        at = m.ms;
        const enginetest::Rgb grey{m.expected, m.expected, m.expected};
        // Two probes near opposite corners show that the cover fills the window and not just its
        // middle.
        ExpectProbes(frame, {{240, 135, grey, "centre"}, {20, 20, grey, "top left"}, {460, 250, grey, "bottom right"}},
                     "cover_" + std::to_string(m.ms));
    }
    EXPECT_EQ(0, Singleton<SceneGraph>::Instance()->GetEngine() ? 0 : 1);
}

TEST_F(TransitionTest, AnUntexturedCoverIsAPlainQuadInTheFadeColours)
{
    // No other screen is open, so the cover blends with the black window: about half of 255 gives
    // 128, and the second 250 ms bring it to full white.
    IntrusivePtr<TransitionScreen> transition = Begin(false, nullptr);
    // White with alpha a over the black window.
    ExpectProbes(DrawnFrame({}, 250), {{240, 135, {128, 128, 128}, "half way in"}}, "plain_cover_250");
    ExpectProbes(DrawnFrame({}, 250), {{240, 135, kWhite, "opaque at the midpoint"}}, "plain_cover_500");
}

TEST_F(TransitionTest, AtTheMidpointTheOldScreenGoesAndTheActionsScreenComesBelowTheCover)
{
    GUIScreenPtr fixture = Open("fixture.xml", kFixture, false);
    GUIScreenPtr added;
    addedByAction = &added;
    // Counted while the old screen's task is listed and before the transition adds its own.
    const size_t tasks = Singleton<Core>::Instance()->GetTaskList().GetTaskCount();
    IntrusivePtr<TransitionScreen> transition = Begin(true, new AddScreen);
    EXPECT_EQ(fixture->GetId(), transition->GetOldScreenId());
    // One millisecond before the midpoint nothing may have changed yet; the next frame reaches
    // exactly 500 ms, which is enough for the swap.
    Frame({}, 499);
    EXPECT_FALSE(transition->IsSwapped());
    EXPECT_TRUE(Manager().GetScreen(fixture->GetId()));
    Frame({}, 1);
    EXPECT_TRUE(transition->IsSwapped());
    EXPECT_EQ(1, actionRuns);
    EXPECT_FALSE(Manager().GetScreen(fixture->GetId()));
    ASSERT_TRUE(added);
    EXPECT_EQ(transition.get(), Manager().GetTopScreen().get());
    ASSERT_EQ(2u, Manager().GetScreens().size());
    // The new screen was added after the transition and still stands in front of it in the list,
    // which means below it in the picture. Otherwise it would show over the opaque cover.
    EXPECT_EQ(added.get(), Manager().GetScreens().front().get());
    Frame({}, 10);
    // The transition's task is listed once: the old screen's place went to the new one.
    EXPECT_EQ(tasks + 1, Singleton<Core>::Instance()->GetTaskList().GetTaskCount());
    // 500 + 10 + 489 gives 999 ms, the last moment of the cover. The following frame reaches 1000
    // and removes it.
    Frame({}, 489);
    EXPECT_TRUE(Manager().GetScreen(transition->GetId()));
    Frame({}, 1);
    EXPECT_FALSE(Manager().GetScreen(transition->GetId()));
    EXPECT_EQ(added.get(), Manager().GetTopScreen().get());
    EXPECT_EQ(1, actionRuns);
    addedByAction = nullptr;
}

// The swap is still marked as done at 500 ms when there is nothing to remove and nothing to run,
// and at 1000 ms the list is empty.
TEST_F(TransitionTest, WithoutAnOldScreenOrActionOnlyTheTransitionComesAndGoes)
{
    IntrusivePtr<TransitionScreen> transition = Begin(true, nullptr);
    EXPECT_EQ(-1, transition->GetOldScreenId());
    Frame({}, 500);
    EXPECT_TRUE(transition->IsSwapped());
    ASSERT_EQ(1u, Manager().GetScreens().size());
    Frame({}, 500);
    EXPECT_TRUE(Manager().GetScreens().empty());
}

// A single frame of 1500 ms jumps over the midpoint and the end. The swap has to come before the
// transition leaves, or the old screen would stay and the action would never run.
TEST_F(TransitionTest, ALateFirstUpdateSwapsAndLeavesAtOnce)
{
    GUIScreenPtr fixture = Open("fixture.xml", kFixture, false);
    IntrusivePtr<TransitionScreen> transition = Begin(true, new AddScreen);
    Frame({}, 1500);
    EXPECT_TRUE(transition->IsSwapped());
    EXPECT_EQ(1, actionRuns);
    EXPECT_FALSE(Manager().GetScreen(transition->GetId()));
    EXPECT_FALSE(Manager().GetScreen(fixture->GetId()));
    ASSERT_EQ(1u, Manager().GetScreens().size());
    EXPECT_EQ("next", Manager().GetTopScreen()->GetName());
}

// --- the progress bar ---

// A blue track 8 × 10 (caps of 4) behind, a red fill; a style without
// foreground, one with a 2-wide corner foreground, one animated over 64 texels.
const char* const kTheme = R"(<theme>
  <progressbar name="plain">
    <background cornerwidth="4"><texture>/white.png</texture><mesh width="8" height="10" color="0xFF0000FF"/><position><z>1</z></position></background>
    <indicator><static><texture>/white.png</texture><mesh width="8" height="10" color="0xFFFF0000"/></static>
      <animated><texture>/white.png</texture><mesh width="64" height="10" anchorx="0" color="0xFFFF0000"/></animated></indicator>
  </progressbar>
  <progressbar name="framed">
    <foreground cornerwidth="2"><texture>/white.png</texture><mesh width="4" height="12"/><position><z>-1</z></position></foreground>
    <indicator><static><texture>/white.png</texture><mesh width="4" height="12" color="0xFFFF0000"/></static></indicator>
    <indicator><static><texture>/white.png</texture><mesh width="4" height="12" color="0xFF00FF00"/></static></indicator>
  </progressbar>
</theme>)";

class ProgressBarTest : public WindowTest {
protected:
    // A failed load stops here, and the body of the test is then not run. The theme has to be
    // loaded before a bar is read, since the bar takes its parts from the style it names.
    void SetUp() override
    {
        WindowTest::SetUp();
        WindowEnvironment::Write("bars.xml", kTheme);
        ASSERT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadTheme("/bars.xml", true));
    }
    // The attributes go straight into the tag, and the children between its tags. The pointer
    // returned is null when the bar could not be built, so callers test it first. Each call opens
    // a new screen and replaces the one held before.
    IntrusivePtr<GUIProgressBar> Bar(const std::string& attributes, const std::string& children = "")
    {
        // A file name of its own: the repository keeps every file it read.
        static int files = 0;
        screen_ = Open("bar" + std::to_string(++files) + ".xml",
                       "<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" height=\"1\"/></node>"
                       "</event><progressbar name=\"bar\" " + attributes + ">" + children +
                           "</progressbar></rootcomponent></screen>",
                       false);
        return screen_->GetObjectAs<GUIProgressBar>("bar");
    }
    GUIScreenPtr screen_;
};

// The scene origin is pixel 240, so the length of 100 spans pixels 190 to 290 and the caps of 4
// reach 186 and 294. At 0.5 the fill ends at 240: 235 is red and 245 is blue. At 1.0 it ends at
// 290, which leaves 292 on the cap.
TEST_F(ProgressBarTest, TheFillCoversTheBarFromItsStartToTheValue)
{
    IntrusivePtr<GUIProgressBar> bar = Bar(R"(style="plain" vertical="0" length="100" thikness="10")");
    ASSERT_TRUE(bar);
    // The track spans x -54..54 (window 186..294); the fill starts at -50.
    struct Row {
        float value;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        {0.0f, {{200, 135, kBlue, "track at -40"}, {280, 135, kBlue, "track at 40"}, {300, 135, kBlack, "beyond"}}},
        {0.5f, {{200, 135, kRed, "fill at -40"}, {235, 135, kRed, "fill at -5"}, {245, 135, kBlue, "track at 5"}, {280, 135, kBlue, "track at 40"}}},
        {1.0f, {{200, 135, kRed, "fill at -40"}, {285, 135, kRed, "fill at 45"}, {292, 135, kBlue, "the track's cap beyond the fill"}}},
    };
    for (const Row& row : rows) {
        bar->SetValue(row.value);
        ExpectProbes(DrawnFrame(), row.probes, "bar_" + std::to_string(static_cast<int>(row.value * 100)));
    }
}

// No vertical attribute is given, and the bar is vertical. It starts 50 below the centre, at pixel
// row 185, and at 0.5 reaches up to row 135, so row 175 is filled and row 95 is not. Column 260 is
// well outside the width of 10.
TEST_F(ProgressBarTest, AVerticalBarGrowsUpwards)
{
    IntrusivePtr<GUIProgressBar> bar = Bar(R"(style="plain" length="100" thikness="10" value="0.5")");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->IsVertical());
    ExpectProbes(DrawnFrame(), {{240, 175, kRed, "fill 40 below the centre"}, {240, 95, kBlue, "track 40 above"},
                               {260, 135, kBlack, "beside the bar"}},
                 "bar_vertical");
}

TEST_F(ProgressBarTest, ValuesAreClampedAndSmallChangesIgnored)
{
    IntrusivePtr<GUIProgressBar> bar = Bar(R"(style="plain" vertical="0" length="100" thikness="10")");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->GetIndicatorNode()->HasChildren()) << "value 0 shows no fill";
    // Compared with the node after the small change: a rebuilt fill would come with another node.
    const SceneNodePtr before = bar->GetIndicatorNode();
    bar->SetValue(0.0005f);
    EXPECT_EQ(before, bar->GetIndicatorNode()) << "a change under 0.001 is ignored";
    // Values outside 0 to 1 are pulled to the nearer end, so -3 gives 0 and 7 gives 1.
    bar->SetValue(-3);
    EXPECT_EQ(0.0f, bar->GetValue());
    bar->SetValue(7);
    EXPECT_EQ(1.0f, bar->GetValue());
}

// The two styles differ in the foreground. The framed one has it with a corner width of 2 and a
// height of 12; the plain one has none, and the corner width of 4 on its background does not give
// its fill any caps.
TEST_F(ProgressBarTest, CapsOnlyWithACornerWidthAboveAndAFullBar)
{
    IntrusivePtr<GUIProgressBar> framed = Bar(R"(style="framed" vertical="0" length="100" thikness="1")");
    ASSERT_TRUE(framed);
    EXPECT_FLOAT_EQ(12.0f, framed->GetThickness()) << "a thickness of 1 takes the frame's height";
    framed->SetValue(1);
    // Below the full value the right cap is left out, so the count falls from 3 to 2 at 0.5.
    EXPECT_EQ(3u, framed->GetIndicatorNode()->GetChildren()->nodes.size()) << "both caps and the fill";
    framed->SetValue(0.5f);
    EXPECT_EQ(2u, framed->GetIndicatorNode()->GetChildren()->nodes.size()) << "the left cap and the fill";
    // The framed style has two indicators, so 0 and 1 are valid. A refused index leaves the
    // current one as it is.
    EXPECT_FALSE(framed->SetIndicator(2));
    EXPECT_FALSE(framed->SetIndicator(-1));
    EXPECT_EQ(0, framed->GetIndicator());
    EXPECT_TRUE(framed->SetIndicator(1));
    // Choosing the indicator that is already current counts as success too.
    EXPECT_TRUE(framed->SetIndicator(1));

    IntrusivePtr<GUIProgressBar> plain = Bar(R"(style="plain" vertical="0" length="100" thikness="1" value="1")");
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ(1.0f, plain->GetThickness()) << "no frame: the thickness stays";
    EXPECT_FLOAT_EQ(1.0f, plain->GetRootNode()->GetScale().y);
    EXPECT_EQ(1u, plain->GetIndicatorNode()->GetChildren()->nodes.size()) << "corner width 0: no caps";
}

// An animation of -30 moves the offset up by 30 a step. It runs 30, 60 and then 90, which is past
// the 64 texels of the animated mesh; the offset restarts at 0 and does not keep the 26 left over.
TEST_F(ProgressBarTest, TheAnimatedFillStepsAfterMoreThan25MsAndWraps)
{
    IntrusivePtr<GUIProgressBar> bar = Bar(R"(style="plain" vertical="0" length="100" thikness="10" value="0.5" animation="-30")");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->GetAnimatedNode());
    // The screen's second frame made the first step.
    EXPECT_FLOAT_EQ(30.0f, bar->GetAnimationOffset());
    Frame({}, 25);
    EXPECT_FLOAT_EQ(30.0f, bar->GetAnimationOffset()) << "25 ms is not more than 25";
    // The waiting time adds up over frames: 25 + 1 makes 26 ms, the first whole value above the
    // limit.
    Frame({}, 1);
    EXPECT_FLOAT_EQ(60.0f, bar->GetAnimationOffset());
    Frame({}, 26);
    EXPECT_FLOAT_EQ(0.0f, bar->GetAnimationOffset()) << "past the wrap of 64: back to 0";
    EXPECT_FLOAT_EQ(0.0f, bar->GetAnimatedNode()->GetMesh().textureOffsetX);
}

TEST_F(ProgressBarTest, AnUnknownStyleGivesABarWithoutNodes)
{
    // The capture has to start before the bar is read, because the message is written during
    // loading.
    enginetest::LogCapture log;
    IntrusivePtr<GUIProgressBar> bar = Bar(R"(style="nope" length="100")");
    EXPECT_EQ(1, log.Count("GUIProgressBar: invalid style!"));
    EXPECT_FALSE(bar) << "a bar that could not be built is not registered";
}

// --- the popups ---

int yesCalls = 0, noCalls = 0;
// True until OnYes has looked the popup up, so a false proves both that the callback ran and that
// the popup was already out of the list.
bool listedAtCallback = true;
void OnYes(const GUIScreenPtr& popup)
{
    ++yesCalls;
    listedAtCallback = Manager().GetScreen(popup->GetId()).get() != nullptr;
}
void OnNo(const GUIScreenPtr&) { ++noCalls; }

// Uses the popup files that ship with the launcher, so a change to their layout shows up in the
// click positions and probes below. The fixture under them takes pointer events, which makes input
// that leaks past a popup visible.
class PopupTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        CopyLauncherFile("gui/screen-confirm.xml");
        CopyLauncherFile("gui/screen-info.xml");
        // The table of popup files is shared, so the paths have to be set before a popup of that
        // kind is constructed.
        PopupScreenFiles[PopupScreen::kConfirm] = "/gui/screen-confirm.xml";
        PopupScreenFiles[PopupScreen::kInfo] = "/gui/screen-info.xml";
        yesCalls = noCalls = 0;
        listedAtCallback = true;
        fixture_ = Open("fixture.xml", kFixture);
    }
    // Two frames pass before a test sends input, and the list is cleared after them, so whatever
    // is recorded later comes from the test's own clicks.
    IntrusivePtr<PopupScreen> Show(int32_t kind)
    {
        IntrusivePtr<PopupScreen> popup(new PopupScreen(kind, ""));
        popup->yesCallback = &OnYes;
        popup->noCallback = &OnNo;
        popup->SetMessage("Sure?", 1, -1);
        Manager().AddScreen(popup, 0, true);
        Frame({});
        Frame({});
        RaisedEvents().clear();
        return popup;
    }
    // Moves onto a window pixel and clicks there, then lets the destroy visual run out.
    void ClickAt(int x, int y)
    {
        // Move, press and release each get a frame, so the pointer is over the button before it
        // goes down.
        Frame({Motion(x, y)});
        Frame({Button(true)});
        Frame({Button(false)});
        Frame({}, 100);
        Frame({}, 100);
    }
    GUIScreenPtr fixture_;
};

TEST_F(PopupTest, YesClosesTheConfirmationAndCallsBackAfterTheRemoval)
{
    IntrusivePtr<PopupScreen> popup = Show(PopupScreen::kConfirm);
    ASSERT_TRUE(popup->GetYesButton() && popup->GetNoButton() && popup->GetMessageComponent());
    // The popup takes the input for itself, and the game timer stands still while it is open.
    EXPECT_EQ(Screen::kModeExclusive, popup->GetMode());
    EXPECT_FALSE(Singleton<Core>::Instance()->GetGameTimer()->IsRunning());
    // Pixel (170, 180) is scene point (-70, 45), on the yes button; the no button lies mirrored at
    // +70.
    ClickAt(240 - 70, 135 + 45);
    EXPECT_EQ(1, yesCalls);
    EXPECT_EQ(0, noCalls);
    EXPECT_FALSE(listedAtCallback);
    EXPECT_EQ("", popup->GetResultText());
    EXPECT_TRUE(RaisedEvents().empty()) << "only the popup takes input";
    EXPECT_FALSE(Manager().GetScreen(popup->GetId()));
}

TEST_F(PopupTest, NoReachesItsOwnCallback)
{
    IntrusivePtr<PopupScreen> popup = Show(PopupScreen::kConfirm);
    ClickAt(240 + 70, 135 + 45);
    EXPECT_EQ(0, yesCalls);
    EXPECT_EQ(1, noCalls);
}

TEST_F(PopupTest, TheInformationPopupHasOneButton)
{
    IntrusivePtr<PopupScreen> popup = Show(PopupScreen::kInfo);
    EXPECT_FALSE(popup->GetNoButton());
    ClickAt(240, 135 + 45);
    EXPECT_EQ(1, yesCalls);
}

TEST_F(PopupTest, RemovedFromOutsideItCallsNothingAndTheTimerRunsAgain)
{
    IntrusivePtr<PopupScreen> popup = Show(PopupScreen::kConfirm);
    Manager().RemoveScreen(popup.get());
    Frame({});
    // Read before the reset, since the pointer cannot be asked afterwards.
    const int32_t id = popup->GetId();
    popup.reset();
    EXPECT_FALSE(Manager().GetScreen(id));
    EXPECT_EQ(0, yesCalls + noCalls);
    EXPECT_TRUE(Singleton<Core>::Instance()->GetGameTimer()->IsRunning());
}

// The timer is not counted by popup: the second one is still open when the first one's going sets
// the timer running. Code that needs the game to stand still cannot rely on a remaining popup.
TEST_F(PopupTest, TheFirstOfTwoPopupsToGoResumesTheGameTimer)
{
    IntrusivePtr<PopupScreen> first = Show(PopupScreen::kInfo);
    IntrusivePtr<PopupScreen> second = Show(PopupScreen::kInfo);
    Manager().RemoveScreen(first.get());
    Frame({});
    first.reset();
    EXPECT_TRUE(Singleton<Core>::Instance()->GetGameTimer()->IsRunning()) << "kept as the popups do it";
}

// Without its file the popup keeps the normal mode and does not stop the game timer. SetMessage is
// called last to show that it copes with the message component not being there.
TEST_F(PopupTest, AMissingFileGivesAnEmptyPopup)
{
    PopupScreenFiles[PopupScreen::kInput] = "/gui/nowhere.xml";
    IntrusivePtr<PopupScreen> popup(new PopupScreen(PopupScreen::kInput, "text"));
    EXPECT_EQ(Screen::kModeNormal, popup->GetMode());
    EXPECT_TRUE(Singleton<Core>::Instance()->GetGameTimer()->IsRunning());
    EXPECT_FALSE(popup->GetMessageComponent());
    popup->SetMessage("ignored", 1, -1);
}

TEST_F(PopupTest, TheOpenPopupsLook)
{
    for (int32_t kind : {PopupScreen::kConfirm, PopupScreen::kInfo}) {
        IntrusivePtr<PopupScreen> popup = Show(kind);
        // The fixture's white dimmed by black at alpha 0x80 (255 × 127 / 255);
        // the box 0xF0202830 over it; the buttons 0x3C5A78.
        const int dim = 255 - 128;
        // Blends the box at alpha 0xF0, which is 240, over the dimmed white with the remaining 15.
        // For red 0x20 that is (32 × 240 + 127 × 15) / 255, which gives 37.
        auto over = [dim](int c) { return (c * 240 + dim * 15) / 255; };
        std::vector<Probe> probes = {{20, 20, {dim, dim, dim}, "the dimmed screen below"},
                                     {240, 70, {over(0x20), over(0x28), over(0x30)}, "the box"},
                                     {240, 105, {0xE8, 0xE8, 0xE8}, "the message in its caption colour"}};
        if (kind == PopupScreen::kConfirm) {
            // Taken 40 outwards from the button's centre at 70, clear of the caption in the
            // middle.
            probes.push_back({240 - 110, 135 + 45, {0x3C, 0x5A, 0x78}, "the yes button"});
            probes.push_back({240 + 110, 135 + 45, {0x3C, 0x5A, 0x78}, "the no button"});
            // "Yes" is 18 wide, centred on the button: its first glyph at -79..-73.
            probes.push_back({240 - 76, 135 + 45, kWhite, "the yes caption"});
        } else {
            probes.push_back({240 - 40, 135 + 45, {0x3C, 0x5A, 0x78}, "the button"});
            // At 6 units a glyph, OK is 12 wide and starts at -6, so -3 is the middle of its first
            // glyph.
            probes.push_back({240 - 3, 135 + 45, kWhite, "the OK caption"});
        }
        ExpectProbes(DrawnFrame(), probes, kind == PopupScreen::kConfirm ? "popup_confirm" : "popup_info");
        // The popup has to be gone before the next kind opens, or the fixture would be dimmed
        // twice and the expected grey would not hold.
        Manager().RemoveScreen(popup.get());
        Frame({});
    }
}

}  // namespace
}  // namespace screentest
