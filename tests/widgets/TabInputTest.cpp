// Tab strips of the default theme driven through SDL's queue and drawn: the
// switch on the press with the input block after it, the scroll buttons and
// the wheel with their attention marks, closing, and the four orientations.
// The window is 480 x 270; the scene's origin is pixel (240, 135).
#include <gtest/gtest.h>

#include "TabTestSupport.h"

namespace widgettest {
namespace {

using Calls = std::vector<TabCall>;

// The window pixel of the strip's local pixel (x, y), for a strip centred at
// the window's centre: local x runs along the strip, local y across it.
struct Pixel {
    int x, y;
};
Pixel WindowPixel(int32_t orientation, int lx, int ly)
{
    const float cx = static_cast<float>(lx) + 0.5f, cy = static_cast<float>(ly) + 0.5f;
    float wx = cx, wy = cy;
    if (orientation == GUITab::kBottom) wy = -cy;
    if (orientation == GUITab::kLeft) wx = cy, wy = -cx;
    if (orientation == GUITab::kRight) wx = -cy, wy = cx;
    return Pixel{static_cast<int>(std::floor(kWidth / 2 + wx)), static_cast<int>(std::floor(kHeight / 2 + wy))};
}

class TabInputTest : public TabTest {
protected:
    // Over a window pixel, pressed, released: one change per frame.
    void ClickAt(Pixel p, int64_t ms = 10)
    {
        Frame({Motion(p.x, p.y)}, ms);
        Frame({Button(true)});
        Frame({Button(false)});
    }
};

TEST_F(TabInputTest, ATabSwitchesOnThePressAndClicksInTheNext100MsAreIgnored)
{
    // Four removable tabs of 55 from -150 at y -60 (window row 75); a tab's
    // hit box is 34 wide, centred 28 in; its close button 12 wide, 44 in.
    GUITab& tabs = OpenStrip(Strip(300, Items(4, 20, "removable=\"1\"")));
    const auto caption = [](int tab) { return Pixel{kWidth / 2 - 150 + 55 * tab + 22, 75}; };
    const auto close = [](int tab) { return Pixel{kWidth / 2 - 150 + 55 * tab + 44, 75}; };
    struct Step {
        const char* what;
        std::vector<SDL_Event> events;
        int64_t ms;
        int32_t selected;
        Calls calls;
    };
    const Step steps[] = {
        {"over tab 1", {Motion(caption(1).x, caption(1).y)}, 10, 0, {}},
        {"pressed: switched at once", {Button(true)}, 10, 1, {{11, 1}, {23, 1}}},
        {"released", {Button(false)}, 10, 1, {}},
        {"over tab 2", {Motion(caption(2).x, caption(2).y)}, 10, 1, {}},
        {"pressed 30 ms after the switch", {Button(true)}, 10, 1, {}},
        {"released", {Button(false)}, 10, 1, {}},
        {"over tab 1's close button", {Motion(close(1).x, close(1).y)}, 10, 1, {}},
        {"pressed 60 ms after", {Button(true)}, 10, 1, {}},
        {"released 70 ms after: no close", {Button(false)}, 10, 1, {}},
        {"pressed 110 ms after", {Button(true)}, 40, 1, {}},
        {"released: closed", {Button(false)}, 10, 1, {{21, 1}}},
        {"over tab 2 again", {Motion(caption(2).x, caption(2).y)}, 10, 1, {}},
        {"pressed", {Button(true)}, 10, 2, {{11, 2}, {23, 2}}},
    };
    for (const Step& step : steps) {
        TabCalls().clear();
        Frame(step.events, step.ms);
        EXPECT_EQ(step.selected, tabs.GetSelected()) << step.what;
        EXPECT_EQ(step.calls, TabCalls()) << step.what;
    }
    EXPECT_EQ(4, tabs.GetCount()) << "autoclose is off";
}

TEST_F(TabInputTest, ATabUnderThePointerShowsItsHighlightedImageAndATouchSwitchesToIt)
{
    GUITab& tabs = OpenStrip(Strip(300, Items(4, 20)));
    // Tabs of 43 from -150 at window row 75; probes in the centre piece, below the caption.
    const int tab1 = kWidth / 2 - 150 + 43, tab2 = tab1 + 43;
    ExpectProbes(DrawnFrame({Motion(tab1 + 22, 75)}),
                 {{tab1 + 9, 75 + 7, kTabHover, "tab 1 under the pointer"}, {tab2 + 9, 75 + 7, kTabFill, "tab 2"},
                  {kWidth / 2 - 150 + 9, 75 + 7, kTabSelected, "the selected tab"}},
                 "hover");
    ExpectProbes(DrawnFrame({Motion(tab2 + 22, 75)}),
                 {{tab1 + 9, 75 + 7, kTabFill, "tab 1 left"}, {tab2 + 9, 75 + 7, kTabHover, "tab 2 under the pointer"}},
                 "hover_moved");
    Frame({Motion(0, 0)});
    Frame({Finger(SDL_FINGERDOWN, tab2 + 22, 75)});
    EXPECT_EQ(2, tabs.GetSelected()) << "a touch presses too";
    EXPECT_EQ(Calls({{11, 2}, {23, 2}}), TabCalls());
    Frame({Finger(SDL_FINGERUP, tab2 + 22, 75)});
}

TEST_F(TabInputTest, WithoutAutoswitchAPressOnlyAsksTheProgram)
{
    GUITab& tabs = OpenStrip(Strip(300, Items(4, 20), "autoswitch=\"0\""));
    // Tab 1 of 43 from -150: its caption area's middle is 22 in.
    ClickAt(Pixel{kWidth / 2 - 150 + 43 + 22, 75});
    EXPECT_EQ(Calls({{22, 1}}), TabCalls());
    EXPECT_EQ(0, tabs.GetSelected()) << "the program decides";
    EXPECT_EQ(0, GUIInputBlockUntil) << "no switch, no block";
}

TEST_F(TabInputTest, TheScrollButtonsAndTheWheelScrollByOneAndMarkHighlightedTabs)
{
    // Ten tabs of 43 in 300 at window row 75: six shown; tabs 1 and 8 want attention.
    const std::string items = Items(1, 20) + Item("t1", "width=\"20\" selectedwidth=\"20\" highlighted=\"1\"") + Items(6, 20) +
                              Item("t8", "width=\"20\" selectedwidth=\"20\" highlighted=\"1\"") + Items(1, 20);
    GUITab& tabs = OpenStrip(Strip(300, items));
    // The buttons lie just past the ends, 12 wide; the marks are their top four rows.
    const Pixel right{kWidth / 2 + 156, 75}, left{kWidth / 2 - 156, 75}, strip{kWidth / 2, 75};
    struct Step {
        const char* what;
        std::vector<std::vector<SDL_Event>> frames;
        int32_t first, last;
        bool leftShown, rightShown, leftMark, rightMark;
    };
    const Step steps[] = {
        {"at the start", {}, 0, 5, false, true, false, true},
        {"the right button", {{Motion(right.x, right.y)}, {Button(true)}, {Button(false)}}, 1, 6, true, true, false, true},
        {"the wheel backward", {{Motion(strip.x, strip.y)}, {Wheel(-1)}}, 2, 7, true, true, true, true},
        {"again", {{Wheel(0)}, {Wheel(-1)}}, 3, 8, true, true, true, false},
        {"the wheel forward", {{Wheel(0)}, {Wheel(1)}}, 2, 7, true, true, true, true},
        {"the left button", {{Motion(left.x, left.y)}, {Button(true)}, {Button(false)}}, 1, 6, true, true, false, true},
        {"the left button again", {{Button(true)}, {Button(false)}}, 0, 5, false, true, false, true},
        {"and once more: nothing", {{Button(true)}, {Button(false)}}, 0, 5, false, true, false, true},
    };
    for (const Step& step : steps) {
        for (const std::vector<SDL_Event>& frame : step.frames) Frame(frame);
        EXPECT_EQ(step.first, tabs.GetFirstVisible()) << step.what;
        EXPECT_EQ(step.last, tabs.GetLastVisible()) << step.what;
        EXPECT_EQ(step.leftShown, tabs.GetScrollButton(false)->IsOwnVisible()) << step.what;
        EXPECT_EQ(step.rightShown, tabs.GetScrollButton(true)->IsOwnVisible()) << step.what;
        EXPECT_EQ(step.leftMark, tabs.GetScrollMark(false)->IsOwnVisible()) << step.what;
        EXPECT_EQ(step.rightMark, tabs.GetScrollMark(true)->IsOwnVisible()) << step.what;
    }
    // Drawn; then the pointer comes back onto the left button (its mouse-over
    // image), the cursor's arrow covering the button's right half.
    ExpectProbes(DrawnFrame(), {{right.x, 75 + 7, kScroll, "the right button"},
                                {right.x, 75 - 10, kMark, "the right button's mark"},
                                {left.x, 75 + 7, qvtest::kBlack, "no left button"}},
                 "scroll_start");
    // Selecting a tab ends its call for attention.
    tabs.SetSelected(1);
    EXPECT_FALSE(tabs.GetItem(1)->highlighted);
    tabs.GetItem(1)->highlighted = true;
    tabs.SetSelected(0);
    tabs.SetFirstVisible(3);
    Frame({Motion(strip.x, strip.y)});
    ExpectProbes(DrawnFrame({Motion(left.x, left.y)}), {{left.x - 4, 75 + 7, kScrollOver, "the left button under the pointer"},
                                {left.x - 4, 75 - 10, kMark, "the left button's mark"},
                                {right.x, 75 - 10, kScroll, "no right mark"}},
                 "scroll_on");
}

TEST_F(TabInputTest, AClosedTabRaisesTheCloseCallbackAndAutocloseDeletesIt)
{
    struct Row {
        const char* autoclose;
        int32_t count;
        Calls calls;
    };
    for (const Row& row : {Row{"0", 3, {{21, 0}}}, Row{"1", 2, {{21, 0}, {11, 0}, {23, 0}}}}) {
        GUITab& tabs = OpenStrip(Strip(300, Items(3, 20, "removable=\"1\""), std::string("autoclose=\"") + row.autoclose + "\""));
        // The selected tab's close button: 12 square, centred 44 in.
        const Pixel close{kWidth / 2 - 150 + 44, 75};
        Frame({Motion(close.x, close.y)});
        ExpectProbes(DrawnFrame(), {{close.x - 4, close.y - 4, kCloseOver, "the close button under the pointer"},
                                    {kWidth / 2 - 150 + 9, 75 + 7, kTabSelected, "the selected tab"},
                                    {kWidth / 2 - 150 + 55 + 44 - 4, 75 - 4, kClose, "tab 1's close button"}},
                     std::string("close_") + row.autoclose);
        Frame({Button(true)});
        Frame({Button(false)});
        EXPECT_EQ(row.calls, TabCalls()) << row.autoclose;
        EXPECT_EQ(row.count, tabs.GetCount()) << row.autoclose;
        TearDown();
        SetUp();
    }
}

TEST_F(TabInputTest, EachOrientationDrawsTheStripTurnedAndTakesPressesThere)
{
    // Three tabs of 43 from -100 in a strip of 200 at the centre, tab 0
    // selected; the line runs from 29 to 100 in local rows 9 and 10, on the
    // strip's blue background 18 thick.
    for (int32_t orientation : {GUITab::kTop, GUITab::kBottom, GUITab::kLeft, GUITab::kRight}) {
        const char* const names[] = {"top", "bottom", "left", "right"};
        GUITab& tabs = OpenStrip(
            Strip(200, Items(3, 20), std::string("bgcolor=\"0xFF0000FF\" orientation=\"") + names[orientation] + "\"", 0));
        auto at = [orientation](int lx, int ly) { return WindowPixel(orientation, lx, ly); };
        const std::vector<qvtest::Probe> probes = {
            {at(-100 + 9, 7).x, at(-100 + 9, 7).y, kTabSelected, "the selected tab"},
            {at(-57 + 9, 7).x, at(-57 + 9, 7).y, kTabFill, "tab 1"},
            {at(-57 + 9, -11).x, at(-57 + 9, -11).y, qvtest::Rgb{170, 170, 170}, "tab 1's edge"},
            {at(60, 9).x, at(60, 9).y, kLine, "the line"},
            {at(60, 3).x, at(60, 3).y, qvtest::kBlue, "the strip's background above the line"},
            {at(60, 14).x, at(60, 14).y, qvtest::kBlack, "beside the strip"},
            {at(-57 + 22, 0).x, at(-57 + 22, 0).y, kCaptionText, "tab 1's caption"},
        };
        ExpectProbes(DrawnFrame(), probes, std::string("orientation_") + names[orientation]);
        ClickAt(at(-57 + 22, 0));
        EXPECT_EQ(1, tabs.GetSelected()) << names[orientation];
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace widgettest
