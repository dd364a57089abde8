// The scroll bar on the default theme, vertical and horizontal: each test runs
// once per orientation, positions given along the track (its start is the top,
// or the left end) from the bar's centre at the scene origin.
//
// The theme's bar: arrows 12 long, a cursor part of 8 (two ends of 4), 12
// thick. A bar of 124 has a track of 100 (along -50..50), its arrows centred at
// -56 and 56; a cursor factor 0.2 gives a cursor of 20, a travel of 80 and,
// with maximum 10, 8 pixels per value: value v centres the cursor at 8v - 40.
// Colours over the black window: track (30, 30, 30) at alpha 200, cursor 90,
// highlighted 170, arrows 170, highlighted 255.
#include <gtest/gtest.h>

#include <vector>

#include "WidgetTestSupport.h"
#include "gui/GUIScrollBar.h"

namespace widgettest {
namespace {

// The track's grey 30 at alpha 200 over black is 30 * 200 / 255 = 23.5, rounded to 24.
const qvtest::Rgb kTrack{24, 24, 24};
const qvtest::Rgb kCursor{90, 90, 90};
// The same grey as a plain arrow, so a probe for the highlighted cursor has to lie on the track,
// where no arrow can be taken for it.
const qvtest::Rgb kHighlighted{170, 170, 170};
const qvtest::Rgb kArrow{170, 170, 170};
const qvtest::Rgb kArrowHighlighted{255, 255, 255};

// The values told to the callback, in order. The list is shared by the tests of both orientations,
// so SetUp() empties it, and a test that compares it case by case clears it in between.
std::vector<int32_t>& Changes()
{
    static std::vector<int32_t> values;
    return values;
}

void RecordChange(const GUIScrollBarPtr& bar) { Changes().push_back(bar->GetValue()); }

enum class Orientation { kHorizontal, kVertical };

// GoogleTest finds this by argument-dependent lookup and shows the parameter by name in its
// messages, so it has to stay in the namespace of Orientation.
void PrintTo(Orientation orientation, std::ostream* os)
{
    *os << (orientation == Orientation::kVertical ? "Vertical" : "Horizontal");
}

// WindowTest already brings in ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScrollBarTest : public WindowTest, public ::testing::WithParamInterface<Orientation> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(LoadDefaultTheme());
        Changes().clear();
    }

    bool Vertical() const { return GetParam() == Orientation::kVertical; }

    // A bar at the scene origin with the given attributes.
    GUIScrollBarPtr Bar(const std::string& attributes)
    {
        const std::string orientation = Vertical() ? "1" : "0";
        // The attributes follow the orientation in the tag. The screen is kept in screen_, so a
        // test that looks at the drawn frame alone can ignore the returned bar.
        screen_ = Open(NextFileName("scrollbar"),
                       FixtureScreen("<scrollbar name=\"bar\" style=\"scrollbar\" vertical=\"" + orientation + "\" " +
                                     attributes + "/>"),
                       false);
        GUIScrollBarPtr bar = screen_->GetObjectAs<GUIScrollBar>("bar");
        // Attached after loading, so a value given as an attribute does not turn up in Changes().
        // A null bar is handed back for the test to assert on.
        if (bar) bar->SetCallback(&RecordChange);
        return bar;
    }

    // The window pixel of a point along the track and across it.
    int32_t X(int32_t along, int32_t across = 0) const { return WindowX(Vertical() ? across : along); }
    // Window y grows downwards, so the sign is turned for a horizontal bar: across 40 is 40 above
    // it, and 40 to the right of a vertical one.
    int32_t Y(int32_t along, int32_t across = 0) const { return WindowY(Vertical() ? along : -across); }
    Probe At(int32_t along, qvtest::Rgb colour, const char* what) const
    {
        return Probe(X(along), Y(along), colour, what);
    }
    SDL_Event PointerAt(int32_t along, int32_t across = 0) const { return Motion(X(along, across), Y(along, across)); }

    // The motion, the press and the release each get a frame of their own. The pointer stays where
    // it clicked, so a later press at the same place needs no motion.
    void Click(int32_t along)
    {
        Frame({PointerAt(along)});
        Frame({Button(true)});
        Frame({Button(false)});
    }
    // Keeps the frames of the two orientations apart, as the same test draws both.
    std::string FrameName(const std::string& name) const { return name + (Vertical() ? "_vertical" : "_horizontal"); }

    GUIScreenPtr screen_;
};

// The cases run in order on one bar, each from the state the last one left, so they cannot be
// reordered freely.
TEST_P(ScrollBarTest, ValueAndCursorFactorAreClampedAndCodeRaisesNoCallback)
{
    GUIScrollBarPtr bar = Bar(R"(size="124" maxvalue="10" cursorfactor="0.2")");
    ASSERT_TRUE(bar);
    struct Case {
        const char* what;
        // A lambda without captures converts to a plain function pointer, which lets the action
        // sit in the table.
        void (*act)(GUIScrollBar& bar);
        int32_t value;
        float factor;
    };
    // -5 is held at 0 and 20 at the maximum of 10. Lowering the maximum to 4 pulls the value down
    // to 4, and raising it again does not bring the old value back. The factor is held between 0
    // and 1.
    const Case cases[] = {
        {"value -5", [](GUIScrollBar& b) { b.SetValue(-5); }, 0, 0.2f},
        {"maximum + 10", [](GUIScrollBar& b) { b.SetValue(20); }, 10, 0.2f},
        {"a smaller maximum", [](GUIScrollBar& b) { b.SetMaxValue(4); }, 4, 0.2f},
        {"the old maximum again", [](GUIScrollBar& b) { b.SetMaxValue(10); }, 4, 0.2f},
        {"factor 2", [](GUIScrollBar& b) { b.SetCursorFactor(2); }, 4, 1.0f},
        {"factor -1", [](GUIScrollBar& b) { b.SetCursorFactor(-1); }, 4, 0.0f},
        {"the same value again", [](GUIScrollBar& b) { b.SetValue(4); }, 4, 0.0f},
    };
    for (const Case& c : cases) {
        c.act(*bar);
        EXPECT_EQ(c.value, bar->GetValue()) << c.what;
        EXPECT_FLOAT_EQ(c.factor, bar->GetCursorFactor()) << c.what;
    }
    // The value did change above, to 10 and then to 4, but through calls from code, and those are
    // not reported.
    EXPECT_TRUE(Changes().empty());
}

TEST_P(ScrollBarTest, TheCursorsLengthFollowsTheFactorAndAtLeastThePartsHeight)
{
    struct Case {
        const char* attributes;
        float track, cursor;
        bool shown;
    };
    // The track is the size less two arrows of 12 and not below 0: 30 leaves 6, while 20 would
    // leave -4 and gives 0. The cursor is the factor times the track, at least 8, and is hidden
    // when longer than the track. At factor 1 it fills the track, 100 in 100, and still shows.
    const Case cases[] = {
        {R"(size="124" cursorfactor="0.2")", 100, 20, true},
        {R"(size="124" cursorfactor="0")", 100, 8, true},
        {R"(size="124" cursorfactor="1")", 100, 100, true},
        {R"(size="30" cursorfactor="0")", 6, 8, false},
        {R"(size="20" cursorfactor="0.5")", 0, 8, false},
    };
    for (const Case& c : cases) {
        GUIScrollBarPtr bar = Bar(c.attributes);
        ASSERT_TRUE(bar) << c.attributes;
        EXPECT_FLOAT_EQ(c.track, bar->GetTrackLength()) << c.attributes;
        EXPECT_FLOAT_EQ(c.cursor, bar->GetCursorLength()) << c.attributes;
        EXPECT_EQ(c.shown, bar->GetCursorComponent()->IsVisible()) << c.attributes;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// Value 5 centres a cursor of 20 at 0, from -10 to 10, so 20 either way is track. With factor 0
// the cursor is 8 long and its first place is -50 + 4 = -46. A maximum of 0 cuts value 3 down to
// 0, at -40. A bar of 30 has its track from -3 to 3, too short for a cursor.
TEST_P(ScrollBarTest, TheCursorSitsAtItsValueBetweenTheArrows)
{
    struct Case {
        const char* attributes;
        std::vector<Probe> probes;
    };
    // Probes along the track; the window pixel is worked out per orientation.
    const Case cases[] = {
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="5")",
         {At(0, kCursor, "cursor at 0"), At(-20, kTrack, "track before"), At(20, kTrack, "track after"),
          At(-56, kArrow, "first arrow"), At(56, kArrow, "second arrow"), At(-70, qvtest::kBlack, "before the bar"),
          At(70, qvtest::kBlack, "after the bar")}},
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="10")",
         {At(40, kCursor, "cursor at 40"), At(0, kTrack, "track")}},
        {R"(size="124" maxvalue="10" cursorfactor="0")",
         {At(-46, kCursor, "cursor of 8 at -46"), At(-38, kTrack, "track after it")}},
        {R"(size="124" maxvalue="0" cursorfactor="0.2" value="3")", {At(-40, kCursor, "at the start")}},
        {R"(size="30" cursorfactor="0")", {At(0, kTrack, "hidden cursor")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Bar(c.attributes);
        ExpectProbes(DrawnFrame(), c.probes, FrameName("cursor_" + std::to_string(++n)));
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// A held arrow changes nothing at the press itself, then steps at each repeat and once more at the
// release. The maximum of 100 leaves room for all these steps, so no clamping hides a missing or
// an extra one.
TEST_P(ScrollBarTest, AnArrowStepsByOneAndHeldRepeatsEverFaster)
{
    GUIScrollBarPtr bar = Bar(R"(size="124" maxvalue="100" cursorfactor="0.2" value="50")");
    ASSERT_TRUE(bar);
    Click(-56);
    EXPECT_EQ(49, bar->GetValue()) << "the first arrow lowers the value";
    Click(56);
    EXPECT_EQ(50, bar->GetValue());
    EXPECT_EQ((std::vector<int32_t>{49, 50}), Changes());

    // No motion is needed: the pointer is still on the second arrow from the last click.
    Frame({Button(true)});
    // Probed 2 before the pointer, whose own cursor hangs below and right of it.
    ExpectProbes(DrawnFrame(), {At(54, kArrowHighlighted, "held arrow")}, FrameName("held"));
    // 600 ms to the first repeat, then 200, 190, ... and never under 20.
    std::vector<int32_t> intervals{600};
    // With the first wait and the two added below these make 1 + 19 + 2 = 22 intervals, taking the
    // value from 50 to 72. The last three are all 20, which shows that the interval stops
    // shrinking there.
    for (int32_t i = 200; i >= 20; i -= 10) intervals.push_back(i);
    intervals.insert(intervals.end(), {20, 20});
    int32_t expected = 50;
    for (int32_t interval : intervals) {
        // The press was 10 ms before the first of these.
        Frame({}, interval - 10 * (interval == 600));
        // A repeat needs more than its interval: 600 ms after the press the value is still 50, and
        // 1 ms later it is 51. The wait then starts again from zero; if the extra millisecond were
        // carried over, the next step would already show at this check.
        EXPECT_EQ(expected, bar->GetValue()) << "before " << interval;
        Frame({}, 1);
        EXPECT_EQ(++expected, bar->GetValue()) << "after " << interval;
    }
    Frame({Button(false)});
    EXPECT_EQ(expected + 1, bar->GetValue()) << "the release clicks once more";
}

// A click on the track either moves the value by a fixed amount towards the pointer or brings the
// cursor's centre to the pointer, as click_as_pagestep says. The clicks here land beside the
// cursor, since one on it would take hold of it.
TEST_P(ScrollBarTest, ATrackClickPagesOrJumpsToTheNearestStep)
{
    struct Case {
        const char* pageStep;
        int32_t start, along, clicks;
        std::vector<int32_t> values;
    };
    // With paging 0 goes to 6, and 12 is then held at 10; from 10 it goes down to 4. Without it,
    // 10 along is 50 from the first centre at -40, and 50 / 8 = 6.25 gives 6, while 14 gives 54 /
    // 8 = 6.75 and so 7. At -48 the result would be -1 and is held at 0.
    const Case cases[] = {
        {"1", 0, 30, 2, {6, 10}},
        {"1", 10, -45, 1, {4}},
        {"0", 0, 10, 1, {6}},
        {"0", 0, 14, 1, {7}},
        {"0", 5, 45, 1, {10}},
        {"0", 10, -48, 1, {0}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("page step ") + c.pageStep + " from " + std::to_string(c.start) +
                                 " at " + std::to_string(c.along);
        GUIScrollBarPtr bar = Bar(std::string(R"(size="124" maxvalue="10" cursorfactor="0.2" click_as_pagestep=")") +
                                  c.pageStep + "\" value=\"" + std::to_string(c.start) + "\"");
        ASSERT_TRUE(bar) << what;
        for (int32_t i = 0; i < c.clicks; ++i) Click(c.along);
        EXPECT_EQ(c.values, Changes()) << what;
        // The list runs on across the bars of one test, so the next case must start from an empty
        // one.
        Changes().clear();
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_P(ScrollBarTest, ADraggedCursorFollowsFromWhereItWasTakenAndStaysHighlighted)
{
    GUIScrollBarPtr bar = Bar(R"(size="124" maxvalue="10" cursorfactor="0.2" click_as_pagestep="0")");
    ASSERT_TRUE(bar);
    // Taken 4 past its centre (-40).
    Frame({PointerAt(-36)});
    // The press fixes the grip, 4 past the centre, and the moves below subtract it from the
    // pointer's place.
    Frame({Button(true)});
    EXPECT_TRUE(bar->IsDragging());
    struct Step {
        int32_t along, across, value;
    };
    // At 100 the centre would be at 96, 136 from the start or 17 steps, and is held at 10. The
    // step after it still gives 6: the value comes from the pointer's place and the grip, not from
    // the last movement, so overshooting the end leaves no trace.
    const Step steps[] = {
        {-12, 0, 3},   // the centre at -16: 24 from the start, 3 steps
        {20, 0, 7},    // 16: 56, 7 steps
        {100, 0, 10},  // the end
        {12, 40, 6},   // off the bar across: it still follows, 48 from the start
    };
    for (const Step& s : steps) {
        Frame({PointerAt(s.along, s.across)});
        EXPECT_EQ(s.value, bar->GetValue()) << "at " << s.along;
    }
    EXPECT_EQ((std::vector<int32_t>{3, 7, 10, 6}), Changes());
    // Value 6 centres the cursor at 8 * 6 - 40 = 8. The pointer is 40 off the bar, so the
    // highlight comes from the drag and not from the pointer being over the cursor.
    ExpectProbes(DrawnFrame(), {At(8, kHighlighted, "cursor under no pointer"), At(-30, kTrack, "track")},
                 FrameName("dragged"));
    // The release happens off the bar and must still end the drag.
    Frame({Button(false)});
    EXPECT_FALSE(bar->IsDragging());
    ExpectProbes(DrawnFrame(), {At(8, kCursor, "released")}, FrameName("released"));

    // A click lands where it is (70 from the start: 9), not the drag's 4 before (8).
    Changes().clear();
    Click(30);
    EXPECT_EQ((std::vector<int32_t>{9}), Changes());
}

// Turning a distance into a value needs both a maximum and a travel above 0. The first case has no
// values to step through; in the second the cursor fills the track, so the travel is 100 - 100 =
// 0.
TEST_P(ScrollBarTest, WithoutValuesOrRoomToMoveTheValueStays)
{
    struct Case {
        const char* attributes;
        int32_t value;
    };
    const Case cases[] = {
        {R"(size="124" maxvalue="0" cursorfactor="0.2" click_as_pagestep="0")", 0},
        {R"(size="124" maxvalue="10" value="5" cursorfactor="1" click_as_pagestep="0")", 5},
    };
    for (const Case& c : cases) {
        GUIScrollBarPtr bar = Bar(c.attributes);
        ASSERT_TRUE(bar) << c.attributes;
        // A click and then a press with a move are tried. With factor 1 both begin on the cursor,
        // which covers the whole track; with maximum 0 the cursor ends at -30, so both begin on
        // the track.
        Click(30);
        Frame({PointerAt(0)});
        Frame({Button(true)});
        Frame({PointerAt(30)});
        Frame({Button(false)});
        EXPECT_EQ(c.value, bar->GetValue()) << c.attributes;
        EXPECT_TRUE(Changes().empty()) << c.attributes;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// A theme whose bar has an indicator: a blue track, a green indicator from the
// track's start, a red cursor.
const char* const kIndicatorTheme = R"(<theme><scrollbar name="scrollbar" arrowwidth="12" arrowheight="12">
  <background filltype="1"><texture>/white.png</texture><mesh width="12" height="8" color="0xFF0000FF"/></background>
  <indicator filltype="1"><texture>/white.png</texture><mesh width="8" height="1" anchorx="4" anchory="0" color="0xFF00FF00"/>
    <position><z>-1</z></position></indicator>
  <arrow><texture>/white.png</texture><mesh width="12" height="12"/></arrow>
  <arrow_highlighted><texture>/white.png</texture><mesh width="12" height="12"/></arrow_highlighted>
  <cursor><top><texture>/white.png</texture><mesh width="12" height="4" color="0xFFFF0000"/></top></cursor>
  <cursor_highlighted><top><texture>/white.png</texture><mesh width="12" height="4" color="0xFFFF0000"/></top></cursor_highlighted>
</scrollbar></theme>)";

TEST_P(ScrollBarTest, TheIndicatorFillsTheTrackFromItsStartToTheCursor)
{
    WindowEnvironment::Write("indicator-theme.xml", kIndicatorTheme);
    // The theme names its style as Bar() asks for it, so the bars opened below take this one and
    // not the default theme's.
    ASSERT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadTheme("/indicator-theme.xml", true));
    struct Case {
        const char* attributes;
        std::vector<Probe> probes;
    };
    // Value 5 puts the cursor from -10 to 10: the fill shows from -50 up to it, and 15 is plain
    // track. At value 0 the cursor begins at the track's start and ends at -30, so blue at -25
    // shows that no fill sticks out behind it.
    const Case cases[] = {
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="5")",
         {At(-45, qvtest::kGreen, "filled near the start"), At(-15, qvtest::kGreen, "filled up to the cursor"),
          At(0, qvtest::kRed, "cursor"), At(15, qvtest::kBlue, "track past the cursor")}},
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="10")",
         {At(25, qvtest::kGreen, "filled"), At(40, qvtest::kRed, "cursor at the end")}},
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="0")", {At(-25, qvtest::kBlue, "nothing filled")}},
        {R"(size="124" maxvalue="10" cursorfactor="0.2" value="5" indicator="0")",
         {At(-25, qvtest::kBlue, "turned off")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Bar(c.attributes);
        ExpectProbes(DrawnFrame(), c.probes, FrameName("indicator_" + std::to_string(++n)));
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// --- styles ---

class ScrollBarStyleTest : public WindowTest {};

// A style needs a plain and a highlighted arrow and a cursor with an end part. The complete case
// gives a top and nothing else for the cursor, so one end is enough, and it has no background.
TEST_F(ScrollBarStyleTest, AStyleWithoutArrowsOrCursorEndsIsRefusedAndItsBarsAreNotBuilt)
{
    const std::string node = "<texture>/white.png</texture><mesh width=\"12\" height=\"12\"/>";
    const std::string part = "<top>" + node + "</top>";
    struct Case {
        const char* what;
        std::string content;
        bool valid;
    };
    const Case cases[] = {
        {"complete", "<arrow>" + node + "</arrow><arrow_highlighted>" + node + "</arrow_highlighted><cursor>" + part +
                         "</cursor><cursor_highlighted>" + part + "</cursor_highlighted>",
         true},
        {"no arrow", "<arrow_highlighted>" + node + "</arrow_highlighted><cursor>" + part +
                         "</cursor><cursor_highlighted>" + part + "</cursor_highlighted>",
         false},
        {"no highlighted arrow", "<arrow>" + node + "</arrow><cursor>" + part + "</cursor><cursor_highlighted>" +
                                     part + "</cursor_highlighted>",
         false},
        {"no cursor", "<arrow>" + node + "</arrow><arrow_highlighted>" + node + "</arrow_highlighted>"
                      "<cursor_highlighted>" + part + "</cursor_highlighted>",
         false},
        {"a cursor of a centre alone", "<arrow>" + node + "</arrow><arrow_highlighted>" + node +
                                           "</arrow_highlighted><cursor><center>" + node + "</center></cursor>"
                                           "<cursor_highlighted>" + part + "</cursor_highlighted>",
         false},
    };
    for (const Case& c : cases) {
        const std::string theme = NextFileName("bartheme");
        WindowEnvironment::Write(theme, "<theme><scrollbar name=\"s\">" + c.content + "</scrollbar></theme>");
        // A new capture for each case, so the count below starts from nothing.
        enginetest::LogCapture log;
        // The theme itself loads in all the cases; a refused style shows in the lookup by name and
        // in the log.
        ASSERT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadTheme("/" + theme, true)) << c.what;
        EXPECT_EQ(c.valid, static_cast<bool>(Singleton<GUIStyleManager>::Instance()->GetStyle("s", 6))) << c.what;
        GUIScreenPtr screen = Open(NextFileName("barstyle"), FixtureScreen(R"(<scrollbar name="bar" style="s" size="100"/>)"),
                                   false);
        // A bar placed directly on a screen is missing altogether when its style was refused.
        EXPECT_EQ(c.valid, static_cast<bool>(screen->GetObjectAs<GUIScrollBar>("bar"))) << c.what;
        EXPECT_EQ(c.valid ? 0 : 1, log.Count("GUIScrollBar: invalid style!")) << c.what;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// ScrollBarStyleTest is left out because its checks do not depend on the orientation.
INSTANTIATE_TEST_SUITE_P(Orientations, ScrollBarTest,
                         ::testing::Values(Orientation::kHorizontal, Orientation::kVertical));

}  // namespace
}  // namespace widgettest
