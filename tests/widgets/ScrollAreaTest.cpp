// The scroll area on the default theme: an area of 200 × 200 centred at the
// scene origin (window pixels 60..260 by 20..220) over content laid out by the
// screen file, its vertical bar beside it at x 108 (12 thick, 2 away).
//
// The tall content is 300 high and as wide as the area: red from content y
// -150 to 0, blue from 0 to 150. At scroll s the area shows content y from
// -150 + s, so red reaches down to area y 50 - s. The area's own background
// 0x55004488 shows where no content is.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "WidgetTestSupport.h"
#include "gui/GUIScrollArea.h"

namespace widgettest {
namespace {

// The area's background as it shows over the black window: alpha 0x55 is 85 of 255, so green 0x44
// (68) becomes 68 * 85 / 255 = 23 and blue 0x88 (136) becomes 45.
const qvtest::Rgb kBackground{0, 23, 45};
const char* const kTallContent =
    R"(<component><name>red</name><event><name>create</name><node><texture>/white.png</texture>)"
    R"(<mesh width="200" height="150" color="0xFFFF0000"/><position><y>-75</y></position></node></event></component>)"
    R"(<component><name>blue</name><event><name>create</name><node><texture>/white.png</texture>)"
    R"(<mesh width="200" height="150" color="0xFF0000FF"/><position><y>75</y></position></node></event></component>)";
// As wide as the area, so nothing but the vertical alignment can move it, and centred on content y
// 0, from -50 to 50.
const char* const kShortContent =
    R"(<component><name>red</name><event><name>create</name><node><texture>/white.png</texture>)"
    R"(<mesh width="200" height="100" color="0xFFFF0000"/></node></event></component>)";

// 300 × 300: both ways 100 to scroll.
const char* const kWideTallContent =
    R"(<component><name>red</name><event><name>create</name><node><texture>/white.png</texture>)"
    R"(<mesh width="300" height="300" color="0xFFFF0000"/></node></event></component>)";

// The counterpart for the other axis: as high as the area and half as wide, so the horizontal
// alignment alone shows.
const char* const kNarrowContent =
    R"(<component><name>red</name><event><name>create</name><node><texture>/white.png</texture>)"
    R"(<mesh width="100" height="200" color="0xFFFF0000"/></node></event></component>)";

// The scrolls told to the callback, in the order they came. The list outlives a single test, so
// SetUp() empties it, and tests that scroll as a preparation clear it again before the part they
// measure.
std::vector<int32_t>& Changes()
{
    static std::vector<int32_t> scrolls;
    return scrolls;
}

// Notes the vertical scroll whichever way the area moved, so a callback for a purely horizontal
// change adds the unchanged y.
void RecordChange(const GUIScrollAreaPtr& area) { Changes().push_back(area->GetScrollY()); }

GameMouse& Mouse() { return Singleton<GUIManager>::Instance()->GetMouse(); }

class ScrollAreaTest : public WindowTest {
protected:
    // The theme is loaded before a test opens its screen, because the bars take their style from
    // it. If loading fails, the fatal assertion here keeps the test body from running.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(LoadDefaultTheme());
        Changes().clear();
    }

    // Opens a new screen with one area of 200 × 200 and returns the area, or null when the screen
    // has none by that name. The attributes go into the opening tag, the children between the
    // tags. Earlier screens are not removed here, so a test that draws several areas in turn has
    // to do that itself.
    GUIScrollAreaPtr Area(const std::string& attributes, const std::string& children)
    {
        screen_ = Open(NextFileName("scrollarea"),
                       FixtureScreen(R"(<scrollarea name="area" width="200" height="200" )" + attributes + ">" +
                                     children + "</scrollarea>"),
                       false);
        GUIScrollAreaPtr area = screen_->GetObjectAs<GUIScrollArea>("area");
        // Attached once the screen has loaded, so changes made while loading are not recorded.
        if (area) area->SetEventCallback(kEventChange, &RecordChange);
        return area;
    }

    GUIScreenPtr screen_;
};

// The wheel takes one area through its whole range, and the bar has to follow. The steps build on
// one another: the scroll and the pointer's place are carried from each part to the next.
TEST_F(ScrollAreaTest, TallContentGetsABarAPageAndWheelSteps)
{
    GUIScrollAreaPtr area = Area("", kTallContent);
    ASSERT_TRUE(area);
    EXPECT_EQ(200, area->GetContentWidth());
    EXPECT_EQ(300, area->GetContentHeight());
    GUIScrollBarPtr bar = area->GetVerticalBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ("area_scrollbar_v", bar->GetName());
    // The maximum is what does not fit, 300 - 200 = 100. A page is the area's height, and the
    // cursor factor is the visible share, 200 / 300 = 0.667.
    EXPECT_EQ(100, bar->GetMaxValue());
    EXPECT_EQ(200, bar->GetPageStep());
    EXPECT_EQ(20, bar->GetArrowStep());
    EXPECT_NEAR(0.667f, bar->GetCursorFactor(), 0.001f);
    EXPECT_TRUE(bar->GetRootComponent()->IsVisible());
    // A bar with nothing to scroll still exists as an object; its root component is what gets
    // hidden.
    ASSERT_TRUE(area->GetHorizontalBar());
    EXPECT_FALSE(area->GetHorizontalBar()->GetRootComponent()->IsVisible()) << "no wider content";

    // The motion also puts the pointer over the area for the wheel frames below, which send none
    // of their own. The content would reach down to y 200 here, so black at 110 shows the clipping
    // at 100.
    ExpectProbes(DrawnFrame({Motion(WindowX(0), WindowY(0))}),
                 {{WindowX(0), WindowY(-75), qvtest::kRed, "top"}, {WindowX(0), WindowY(25), qvtest::kRed, "middle"},
                  {WindowX(0), WindowY(75), qvtest::kBlue, "bottom"},
                  {WindowX(0), WindowY(110), qvtest::kBlack, "clipped below"}},
                 "scroll_0");
    // One notch a frame: backward scrolls down by 10 up to the maximum, forward back to 0.
    struct Notches {
        int32_t wheel, count, scroll;
    };
    // One notch gives 10, nine more 100, two more stay at 100, ten forward return to 0 and one
    // more stays there. The second and third entries both end at 100, so the picture is checked
    // before and after pushing against the end.
    for (const Notches& n : {Notches{-1, 1, 10}, Notches{-1, 9, 100}, Notches{-1, 2, 100}, Notches{1, 10, 0},
                             Notches{1, 1, 0}}) {
        for (int32_t i = 0; i < n.count; ++i) Frame({Wheel(n.wheel)});
        EXPECT_EQ(n.scroll, area->GetScrollY());
        EXPECT_EQ(n.scroll, bar->GetValue());
        // At scroll 100 the content spans area y -200 to 100 and its colours meet at -50. Red at
        // -110 would mean that nothing clips it.
        if (n.scroll == 100)
            ExpectProbes(DrawnFrame(),
                         {{WindowX(0), WindowY(-75), qvtest::kRed, "top"},
                          {WindowX(0), WindowY(-25), qvtest::kBlue, "middle"},
                          {WindowX(0), WindowY(75), qvtest::kBlue, "bottom"},
                          {WindowX(0), WindowY(-110), qvtest::kBlack, "clipped above"}},
                         "scroll_100");
    }
    // Once per change: none at either end.
    std::vector<int32_t> expected;
    // Of the 23 notches 20 move the content: 10 to 100 on the way down, then 90 to 0 on the way
    // up. The three spent at the ends must leave no entry.
    for (int32_t s = 10; s <= 100; s += 10) expected.push_back(s);
    for (int32_t s = 90; s >= 0; s -= 10) expected.push_back(s);
    EXPECT_EQ(expected, Changes());

    // Emptied after a scroll: nothing to scroll, the bar back at 0 and hidden.
    area->ScrollVertical(60);
    EXPECT_EQ(60, bar->GetValue());
    area->Clear();
    EXPECT_EQ(0, area->GetScrollY());
    EXPECT_EQ(0, bar->GetValue());
    EXPECT_FALSE(bar->GetRootComponent()->IsOwnVisible());
}

// Clear() may have to reset both axes, yet the callback hears of it once, when y is already 0, and
// not at all when neither axis was scrolled.
TEST_F(ScrollAreaTest, ClearingTellsTheScrollsReturnToZeroOnce)
{
    struct Case {
        const char* name;
        int32_t x, y;
        size_t changes;
    };
    const Case cases[] = {
        {"scrolled down", 0, 60, 1},
        {"scrolled across", 40, 0, 1},
        {"scrolled both ways", 40, 60, 1},
        {"nothing scrolled", 0, 0, 0},
    };
    for (const Case& c : cases) {
        GUIScrollAreaPtr area = Area("", kWideTallContent);
        ASSERT_TRUE(area) << c.name;
        // Both axes need their 300 - 200 = 100 to scroll, or the 40 and 60 below could not be
        // reached.
        ASSERT_EQ(300, area->GetContentHeight()) << c.name;
        ASSERT_EQ(300, area->GetContentWidth()) << c.name;
        area->ScrollHorizontal(c.x);
        area->ScrollVertical(c.y);
        ASSERT_EQ(c.x, area->GetScrollX()) << c.name;
        ASSERT_EQ(c.y, area->GetScrollY()) << c.name;
        // The two scrolls above may have been recorded too; dropping them leaves what Clear()
        // itself tells.
        Changes().clear();
        area->Clear();
        // The round brackets build c.changes copies of 0: {0} for one change, an empty list for
        // none. Braces would list the two numbers instead. The recorded value is y, so the
        // horizontal reset needs its own check below.
        EXPECT_EQ(std::vector<int32_t>(c.changes, 0), Changes()) << c.name << ": told once, at 0";
        EXPECT_EQ(0, area->GetScrollX()) << c.name;
        EXPECT_EQ(0, area->GetScrollY()) << c.name;
    }
}

TEST_F(ScrollAreaTest, ShorterContentIsAlignedAndHasNoBar)
{
    struct Case {
        const char* attributes;
        const char* content;
        // One point on the content and one on bare background, counted from the area's centre.
        // With "bottom" the content covers y 0 to 100, so 50 is red and -50 background.
        int32_t redX, redY, backgroundX, backgroundY;
    };
    // Content 100 in 200: at the far end from 0, centred from -50 (offset -50), else from the start.
    const Case cases[] = {
        {R"(verticalalign="bottom")", kShortContent, 0, 50, 0, -50},
        {R"(verticalalign="center")", kShortContent, 0, 0, 0, -75},
        {"", kShortContent, 0, -50, 0, 50},
        {R"(horizontalalign="right")", kNarrowContent, 50, 0, -50, 0},
        {R"(horizontalalign="center")", kNarrowContent, 0, 0, 75, 0},
        {"", kNarrowContent, -50, 0, 50, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        GUIScrollAreaPtr area = Area(c.attributes, c.content);
        ASSERT_TRUE(area) << c.attributes;
        EXPECT_FALSE(area->GetVerticalBar()->GetRootComponent()->IsVisible()) << c.attributes;
        EXPECT_FALSE(area->GetHorizontalBar()->GetRootComponent()->IsVisible()) << c.attributes;
        ExpectProbes(DrawnFrame(),
                     {{WindowX(c.redX), WindowY(c.redY), qvtest::kRed, "content"},
                      {WindowX(c.backgroundX), WindowY(c.backgroundY), kBackground, "background"}},
                     "aligned_" + std::to_string(++n));
        // Scrolling changes nothing. The pointer's own cursor stays clear of the probes.
        Frame({Motion(WindowX(-90), WindowY(-90))});
        // The pointer is 10 inside the left and top edges, so the wheel is turned over the area;
        // the scroll stays at 0 because content no larger than the area leaves nothing to scroll.
        Frame({Wheel(-1)});
        EXPECT_EQ(0, area->GetScrollY()) << c.attributes;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
    EXPECT_TRUE(Changes().empty());
}

// Edge scrolling adds up fractions of a pixel over the frames, moves by the whole part and keeps
// the rest. A held button stops it and discards that rest.
TEST_F(ScrollAreaTest, TheMouseNearAnEdgeScrollsInWholePixelsUntilAButtonIsHeld)
{
    GUIScrollAreaPtr area = Area("", std::string(R"(<autoscroll_v hitarea="50" speed="80"/>)") + kTallContent);
    ASSERT_TRUE(area);
    area->ScrollVertical(100);
    // 10 inside the top: -(50 - 10) / 50 of 80 px/s, 0.64 px up per 10 ms.
    const SDL_Event nearTop = Motion(WindowX(0), WindowY(-90)), nearBottom = Motion(WindowX(0), WindowY(90));
    struct Step {
        std::vector<SDL_Event> events;
        int64_t ms;
        int32_t scroll;
    };
    // The steps depend on the sum left by the one before. Had the press not dropped the -0.92, the
    // release step would reach -1.56 and show 98 instead of 99.
    const Step steps[] = {
        {{nearTop}, 10, 100},                                 // -0.64
        {{}, 10, 99},                                         // -1.28: one pixel, -0.28 left
        {{}, 10, 99},                                         // -0.92
        {{Button(true, SDL_BUTTON_RIGHT)}, 10, 99},           // held: dropped
        {{}, 1000, 99},
        {{Button(false, SDL_BUTTON_RIGHT)}, 10, 99},          // -0.64 from nothing
        {{}, 10, 98},
        {{}, 1000, 34},                                       // -64.28
        {{Button(true, SDL_BUTTON_RIGHT)}, 10, 34},
        {{nearBottom, Button(false, SDL_BUTTON_RIGHT)}, 10, 34},  // +0.64 near the bottom
        {{}, 10, 35},
        {{}, 1000, 99},                                       // +64.28
    };
    int n = 0;
    for (const Step& s : steps) {
        Frame(s.events, s.ms);
        EXPECT_EQ(s.scroll, area->GetScrollY()) << "step " << ++n;
    }

    // Inside a component 30 lower the area is drawn from y -70 to 130: the
    // band near its top edge lies there, not where the area's own position
    // would put it.
    Singleton<GUIManager>::Instance()->RemoveAllScreens();
    screen_ = Open(NextFileName("scrollarea"),
                   FixtureScreen(R"(<component><name>lower</name><event><name>create</name><node>)"
                                 R"(<position><y>30</y></position></node></event>)"
                                 R"(<scrollarea name="area" width="200" height="200">)"
                                 R"(<autoscroll_v hitarea="50" speed="80"/>)" +
                                 std::string(kTallContent) + "</scrollarea></component>"),
                   false);
    GUIScrollAreaPtr lower = screen_->GetObjectAs<GUIScrollArea>("area");
    ASSERT_TRUE(lower);
    lower->ScrollVertical(100);
    // y -90 lies in the band of an area whose top is at -100, so taking the area's own position
    // for the drawn one would scroll here. -60 is 10 inside the drawn edge at -70, the same depth
    // as before, and so the same 64 px per second.
    const SDL_Event aboveIt = Motion(WindowX(0), WindowY(-90)), nearItsTop = Motion(WindowX(0), WindowY(-60));
    const Step offsetSteps[] = {
        {{aboveIt}, 10, 100}, {{}, 1000, 100},  // 20 above the drawn area
        {{nearItsTop}, 10, 100}, {{}, 10, 99}, {{}, 1000, 35},
    };
    n = 0;
    for (const Step& s : offsetSteps) {
        Frame(s.events, s.ms);
        EXPECT_EQ(s.scroll, lower->GetScrollY()) << "offset step " << ++n;
    }
}

// Dragging takes the content along, so a pointer going down lowers the scroll. The movement counts
// from the pointer's previous place, not from the press.
TEST_F(ScrollAreaTest, DraggedContentFollowsThePointerWithTheDragCursor)
{
    GUIScrollAreaPtr area = Area("", kTallContent);
    ASSERT_TRUE(area);
    area->ScrollVertical(50);
    Changes().clear();
    Frame({Motion(WindowX(0), WindowY(0))});
    Frame({Button(true)});
    EXPECT_TRUE(area->IsDragging());
    struct Move {
        int32_t y, scroll, cursor;
    };
    // From 50, moving 30 down gives 20; 30 more would give -10 and is held at 0. Going back up by
    // 40 then gives 40, where measuring from the press would give 50 - 20 = 30.
    for (const Move& m : {Move{30, 20, 2}, Move{60, 0, 2}, Move{20, 40, 2}}) {
        Frame({Motion(WindowX(0), WindowY(m.y))});
        EXPECT_EQ(m.scroll, area->GetScrollY()) << "at " << m.y;
        EXPECT_EQ(m.cursor, Mouse().GetCursorId()) << "at " << m.y;
    }
    Frame({Button(false)});
    EXPECT_FALSE(area->IsDragging());
    EXPECT_EQ(0, Mouse().GetCursorId());
    EXPECT_EQ((std::vector<int32_t>{20, 0, 40}), Changes());

    // Hiding the area ends a drag that runs.
    Frame({Button(true)});
    EXPECT_TRUE(area->IsDragging());
    // The button is still down, so it is the hiding and not a release that ends the drag. Were it
    // still running, the move from 20 to 50 would take the scroll from 40 to 10.
    area->SetVisible(false);
    EXPECT_FALSE(area->IsDragging());
    Frame({Motion(WindowX(0), WindowY(50))});
    EXPECT_EQ(40, area->GetScrollY());
}

TEST_F(ScrollAreaTest, ItsBarScrollsItAndOnlyAWantedBarIsMade)
{
    GUIScrollAreaPtr area = Area("", kTallContent);
    ASSERT_TRUE(area);
    // The second arrow: the bar's track is 200 - 24, the arrow centred 94 below the middle.
    Frame({Motion(WindowX(108), WindowY(94))});
    Frame({Button(true)});
    Frame({Button(false)});
    // One press and release is a single arrow step of 20, passed from the bar to the area, which
    // tells its own callback once.
    EXPECT_EQ(20, area->GetScrollY());
    EXPECT_EQ((std::vector<int32_t>{20}), Changes());
    Singleton<GUIManager>::Instance()->RemoveAllScreens();

    struct Case {
        const char* attributes;
        bool vertical, horizontal;
    };
    // An empty attribute counts as wanted, while "0" and "no" leave the bar out. The tall content
    // has nothing to scroll across, yet its horizontal bar is made: the content decides whether a
    // bar shows, not whether it exists.
    for (const Case& c : {Case{R"(scrollbar_v="0")", false, true}, Case{R"(scrollbar_v="")", true, true},
                          Case{R"(scrollbar_h="no")", true, false}}) {
        GUIScrollAreaPtr made = Area(c.attributes, kTallContent);
        ASSERT_TRUE(made) << c.attributes;
        EXPECT_EQ(c.vertical, static_cast<bool>(made->GetVerticalBar())) << c.attributes;
        EXPECT_EQ(c.horizontal, static_cast<bool>(made->GetHorizontalBar())) << c.attributes;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// The bars exist here but their root component is null, so code that reaches for it has to check
// first.
TEST_F(ScrollAreaTest, WithoutTheThemesBarStyleItsBarsHaveNoNodesAndItStillScrolls)
{
    WindowEnvironment::Write("barless-theme.xml", "<theme/>");
    ASSERT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadTheme("/barless-theme.xml", true));
    // Started before the area is opened, because its two bars are built, and complain, while the
    // screen loads.
    enginetest::LogCapture log;
    GUIScrollAreaPtr area = Area("", kTallContent);
    ASSERT_TRUE(area);
    EXPECT_EQ(2, log.Count("GUIScrollBar: invalid style!"));
    ASSERT_TRUE(area->GetVerticalBar());
    EXPECT_FALSE(area->GetVerticalBar()->GetRootComponent());
    Frame({Motion(WindowX(0), WindowY(0))});
    Frame({Wheel(-1)});
    EXPECT_EQ(10, area->GetScrollY());
}

// The pointer reaches content only where the area shows it, so a click on the button's hidden
// upper strip must not count.
TEST_F(ScrollAreaTest, ContentCutAwayByTheViewportTakesNoPointer)
{
    // A button 50 × 20 at content y -120: scrolled by 35 it spans area y -115..-95,
    // its upper part above the area's top edge (-100).
    GUIScrollAreaPtr area = Area("", std::string(kTallContent) +
                                         R"(<component><name>button</name><width>50</width><height>20</height>)"
                                         R"(<event><name>create</name><node><position><y>-120</y></position></node>)"
                                         R"(</event></component>)");
    ASSERT_TRUE(area);
    area->ScrollVertical(35);
    RecordAll(*screen_->GetComponent("button"));
    struct Case {
        int32_t y;
        bool clicked;
    };
    // Both points lie within the button; -110 is above the area's edge and -98 is 2 below it, so
    // the edge alone makes the difference.
    for (const Case& c : {Case{-110, false}, Case{-98, true}}) {
        RaisedEvents().clear();
        Frame({Motion(WindowX(0), WindowY(c.y))});
        Frame({Button(true)});
        Frame({Button(false)});
        const bool clicked = std::any_of(RaisedEvents().begin(), RaisedEvents().end(),
                                         [](const Raised& r) { return r.id == kEventClick && r.component == "button"; });
        EXPECT_EQ(c.clicked, clicked) << "at " << c.y;
    }
    EXPECT_EQ(35, area->GetScrollY()) << "a click is no drag";
}

// One corner anchors the rectangle and keeps the size; two corners set both place and size, and
// the position then has no effect.
TEST_F(ScrollAreaTest, CornersOverrideThePositionAndTheSize)
{
    struct Case {
        const char* children;
        int32_t left, top, right, bottom;
    };
    // A position is the centre: x 30 gives -70 to 130. A left edge of -50 with width 200 ends at
    // 150. The corners -60 and 40 make a width of 100, with no 30 added. Both orders of a corner's
    // name are accepted, as in lefttop and topleft.
    const Case cases[] = {
        {"<position><x>30</x><y>-20</y></position>", -70, -120, 130, 80},
        {"<lefttop><x>-50</x><y>-40</y></lefttop>", -50, -40, 150, 160},
        {"<bottomright><x>100</x><y>50</y></bottomright>", -100, -150, 100, 50},
        {"<position><x>30</x></position><topleft><x>-60</x><y>-20</y></topleft>"
         "<rightbottom><x>40</x><y>60</y></rightbottom>",
         -60, -20, 40, 60},
    };
    for (const Case& c : cases) {
        GUIScrollAreaPtr area = Area("", c.children);
        ASSERT_TRUE(area) << c.children;
        EXPECT_EQ(c.right - c.left, area->GetWidth()) << c.children;
        EXPECT_EQ(c.bottom - c.top, area->GetHeight()) << c.children;
        EXPECT_EQ(c.left, area->GetLeftTop().x) << c.children;
        EXPECT_EQ(c.top, area->GetLeftTop().y) << c.children;
        EXPECT_EQ(c.right, area->GetRightBottom().x) << c.children;
        EXPECT_EQ(c.bottom, area->GetRightBottom().y) << c.children;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

}  // namespace
}  // namespace widgettest
