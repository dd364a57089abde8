// Tab strips of the default theme as values: the selection through inserting
// and deleting, a hidden selected tab, the 30 slots, scrolling a selected tab
// into view, overflow without scrolling, caption measuring and orientations.
#include <gtest/gtest.h>

#include <cmath>

#include "TabTestSupport.h"

namespace widgettest {
namespace {

// The explicit width stands in for the caption's width, so a tab made here is as wide as asked
// whatever its text. The caption uses font slot 1, the one with cells of 6 x 10.
GUITabItemPtr NewItem(const std::string& caption, float width = 20)
{
    GUITabItemPtr item(new GUITabItem);
    item->SetCaption(caption, 1, 0xFFFFFFFFu);
    item->width = width;
    return item;
}

using Calls = std::vector<TabCall>;

class TabStripTest : public TabTest {};

// The steps run on one strip and build on each other, so their order matters. Callback 11 comes
// with every valid insertion or deletion here, even when the index stays the same, as with the
// second tab added while the selection is -1. Callback 23 joins it when another tab takes over the
// selection or SetSelected clears it, but not when the last tab is deleted.
TEST_F(TabStripTest, TheFirstTabIsSelectedWithChangeAndSwitchCallbacks)
{
    GUITab& tabs = OpenStrip(Strip(300, ""));
    EXPECT_EQ(-1, tabs.GetSelected());
    struct Step {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each works only
        // on the strip passed in.
        void (*act)(GUITab&);
        int32_t selected;
        Calls calls;
    };
    // Inserting "b" at 0 pushes the selected "a" to index 1: the index changes but the tab does
    // not, so 11 comes without 23. Inserting "c" at 7 into the emptied strip puts it at index 0,
    // so an index past the end is accepted.
    const Step steps[] = {
        {"the first tab", [](GUITab& t) { t.InsertTab(NewItem("a"), 0); }, 0, {{11, 0}, {23, 0}}},
        {"a tab before it", [](GUITab& t) { t.InsertTab(NewItem("b"), 0); }, 1, {{11, 1}}},
        {"the selected last deleted", [](GUITab& t) { t.DeleteTab(1); }, 0, {{11, 0}, {23, 0}}},
        {"the last tab deleted", [](GUITab& t) { t.DeleteTab(0); }, -1, {{11, -1}}},
        // An emptied strip selects its next first tab as a new one.
        {"a first tab again", [](GUITab& t) { t.InsertTab(NewItem("c"), 7); }, 0, {{11, 0}, {23, 0}}},
        {"an invalid index deleted", [](GUITab& t) { t.DeleteTab(3); }, 0, {}},
        // Selecting no tab, or one past the end, leaves the strip without a selection.
        {"-1 selected", [](GUITab& t) { t.SetSelected(-1); }, -1, {{11, -1}, {23, -1}}},
        {"a second tab", [](GUITab& t) { t.InsertTab(NewItem("d"), 1); }, -1, {{11, -1}}},
        {"the tab again", [](GUITab& t) { t.SetSelected(0); }, 0, {{11, 0}, {23, 0}}},
        {"9 selected", [](GUITab& t) { t.SetSelected(9); }, -1, {{11, -1}, {23, -1}}},
    };
    for (const Step& step : steps) {
        // Emptied before each step, so the comparison covers only the calls that this step raised.
        TabCalls().clear();
        step.act(tabs);
        EXPECT_EQ(step.selected, tabs.GetSelected()) << step.what;
        EXPECT_EQ(step.calls, TabCalls()) << step.what;
    }
}

// Deleting the selected tab hands the selection to the tab that moves into its index, or to the
// one before it when it was the last. Deleting another tab keeps the same tab selected, under a
// lower index if the deleted one stood before it.
TEST_F(TabStripTest, DeletingATabKeepsOrMovesTheSelection)
{
    struct Row {
        int32_t select, remove, selected;
        const char* selectedCaption;
        Calls calls;
    };
    // Select 3, remove 3: t2 at index 2 takes over. Select 2, remove 0: t2 stays selected and
    // slides to 1, so only 11 is raised. Select 1, remove 3: nothing moves, yet 11 still comes.
    // Select 0, remove 0: the index stays 0 but the tab is now t1, hence 23 as well.
    for (const Row& row : {Row{3, 3, 2, "t2", {{11, 2}, {23, 2}}}, Row{2, 0, 1, "t2", {{11, 1}}},
                           Row{1, 3, 1, "t1", {{11, 1}}}, Row{0, 0, 0, "t1", {{11, 0}, {23, 0}}}}) {
        GUITab& tabs = OpenStrip(Strip(300, Items(4, 20)));
        tabs.SetSelected(row.select);
        // SetSelected raises callbacks of its own, which must not count towards the deletion.
        TabCalls().clear();
        tabs.DeleteTab(row.remove);
        EXPECT_EQ(row.selected, tabs.GetSelected()) << row.select << " " << row.remove;
        // The index alone cannot tell the last row's outcome from no change at all; the caption
        // shows which tab is selected.
        EXPECT_EQ(row.selectedCaption, tabs.GetItem(tabs.GetSelected())->GetCaption(0));
        EXPECT_EQ(row.calls, TabCalls()) << row.select << " " << row.remove;
        // Gives the next row a fresh fixture. GoogleTest calls SetUp before the body and TearDown
        // after it, so the closing SetUp keeps the pairs balanced. The tabs reference must not be
        // used beyond this point.
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, AHiddenSelectedTabPassesTheSelectionOnCyclically)
{
    struct Row {
        int32_t select;
        std::vector<int32_t> hidden;
        int32_t selected;
    };
    // The search goes to the right and wraps at the end. With 2 selected and 0, 2 and 3 hidden it
    // passes 3, wraps to 0, passes that too and stops at 1. With all four hidden there is nowhere
    // to go and the selection stays at 0.
    for (const Row& row : {Row{3, {3}, 0}, Row{1, {1}, 2}, Row{1, {1, 2}, 3}, Row{2, {0, 2, 3}, 1},
                           Row{0, {0, 1, 2, 3}, 0}}) {
        GUITab& tabs = OpenStrip(Strip(300, Items(4, 20)));
        tabs.SetSelected(row.select);
        // The flag is a plain field, so the empty BeginUpdate and EndUpdate pair below is what has
        // the strip lay itself out again and move the selection.
        for (int32_t index : row.hidden) tabs.GetItem(index)->visible = false;
        TabCalls().clear();
        tabs.BeginUpdate();
        tabs.EndUpdate();
        EXPECT_EQ(row.selected, tabs.GetSelected()) << row.select;
        if (row.selected != row.select) {
            // Only the presence of the switch call is checked, so other calls may come with it.
            EXPECT_NE(std::find(TabCalls().begin(), TabCalls().end(), TabCall{23, row.selected}), TabCalls().end());
            // All four tabs fit and the strip is not scrolled, so a tab's index is also its slot's
            // number here.
            EXPECT_FALSE(tabs.GetSlot(row.select)->IsOwnVisible()) << "the hidden tab takes no slot";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, OfFortyTabsThatFitThirtyAreShownAndTheRestScrollIn)
{
    // Tabs 24 wide: all 40 fit into 2000.
    GUITab& tabs = OpenStrip(Strip(2000, Items(40, 1)));
    std::vector<int> first30;
    for (int i = 0; i < 30; ++i) first30.push_back(i);
    EXPECT_EQ(first30, ShownIndexes());
    EXPECT_EQ(29, tabs.GetLastVisible());
    // There is room for all 40 tabs, 960 of 2000, so it is the slots running out that brings up
    // the scroll button.
    EXPECT_TRUE(tabs.GetScrollButton(true)->IsOwnVisible());
    EXPECT_FALSE(tabs.GetScrollButton(false)->IsOwnVisible());

    // Scrolled on, the strip stays where it was put: tabs 10 to 39 fill the slots.
    tabs.SetFirstVisible(10);
    EXPECT_EQ(10, tabs.GetFirstVisible());
    EXPECT_EQ(39, tabs.GetLastVisible());
    EXPECT_FALSE(tabs.GetScrollButton(true)->IsOwnVisible());
    // Past the point where the last tab is in a slot, it moves back.
    tabs.SetFirstVisible(25);
    // The furthest first tab is 40 - 30 = 10.
    EXPECT_EQ(10, tabs.GetFirstVisible());

    // A hidden tab among them counts against the 30.
    tabs.SetFirstVisible(0);
    tabs.GetItem(5)->visible = false;
    tabs.BeginUpdate();
    tabs.EndUpdate();
    // The hidden tab's slot stays empty rather than being given to tab 30, so the last visible tab
    // is still 29.
    first30[5] = -1;
    EXPECT_EQ(first30, ShownIndexes());
    EXPECT_EQ(29, tabs.GetLastVisible());
    // Tab 6 starts where tab 5 would have, at -1000 + 5 x 24 = -880.
    EXPECT_FLOAT_EQ(-1000 + 5 * TabWidthOf(1), SlotX(6)) << "the hidden tab takes no room";
}

TEST_F(TabStripTest, ATabSelectedBeyondTheRightEndBecomesTheLastShown)
{
    // Tabs of 43 from -150: six fit into 300, the seventh would end at 151.
    struct Row {
        const char* selectedWidth;
        int32_t select, first, last;
    };
    // The selected tab counts with its selected width. At 20, tabs 3 to 8 take 6 x 43 = 258. At
    // 80, tab 8 is 103 wide: with tabs 4 to 7 that makes 275, and tab 3 would bring it to 318. At
    // 250 the tab is 273 wide, so not even one neighbour of 43 fits beside it.
    for (const Row& row : {Row{"20", 8, 3, 8}, Row{"80", 8, 4, 8}, Row{"20", 9, 4, 9}, Row{"250", 9, 9, 9}}) {
        GUITab& tabs = OpenStrip(Strip(300, Items(8, 20) + Items(2, 20, std::string("selectedwidth=\"") + row.selectedWidth + "\"")));
        EXPECT_EQ(5, tabs.GetLastVisible());
        EXPECT_FLOAT_EQ(-150, SlotX(0));
        EXPECT_FLOAT_EQ(-150 + 43, SlotX(1));
        tabs.SetSelected(row.select);
        EXPECT_EQ(row.first, tabs.GetFirstVisible()) << row.selectedWidth;
        EXPECT_EQ(row.last, tabs.GetLastVisible()) << row.selectedWidth;
        // Slots count from the first visible tab and a slot's tag holds its tab's index: with 3 to
        // 8 shown, tab 8 is in slot 5.
        EXPECT_EQ(row.select, tabs.GetSlot(row.last - row.first)->GetTag());
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, WithScrollingOffTabsTooWideForTheStripOverflow)
{
    struct Row {
        const char* what;
        std::string items, attributes;
        int32_t select;
        bool overflowing;
        std::vector<int> shown;
        std::vector<float> x;
        bool rightButton;
    };
    // With an ordinary tab selected the five would take 5 x 55 = 275 of the 300; with tab 2
    // selected they need 4 x 55 + 105 = 325. Overflowing, the strip lays tab 2 out at 55 like the
    // rest, so tab 3 starts at 15; scrolling, it keeps its 105 and tab 3 starts at 65.
    const std::string wide = Items(2, 20, "removable=\"1\"") + Item("t2", "width=\"20\" selectedwidth=\"70\" removable=\"1\"") +
                             Items(2, 20, "removable=\"1\"");
    // Removable tabs are 12 wider: 55, the third selected 105; five fit only while none is wider.
    const Row rows[] = {
        {"seven tabs in six places", Items(7, 20), "enable_scroll=\"0\"", 0, true, {0, 1, 2, 3, 4, 5},
         {-150, -107, -64, -21, 22, 65}, false},
        {"the selected width alone", wide, "enable_scroll=\"0\"", 2, true, {0, 1, 2, 3, 4}, {-150, -95, -40, 15, 70},
         false},
        {"the same strip scrolling", wide, "", 2, false, {0, 1, 2, 3}, {-150, -95, -40, 65}, true},
    };
    for (const Row& row : rows) {
        GUITab& tabs = OpenStrip(Strip(300, row.items, row.attributes));
        tabs.SetSelected(row.select);
        EXPECT_EQ(row.overflowing, tabs.IsOverflowing()) << row.what;
        EXPECT_EQ(row.shown, ShownIndexes()) << row.what;
        for (size_t k = 0; k < row.x.size(); ++k) EXPECT_FLOAT_EQ(row.x[k], SlotX(static_cast<int32_t>(k))) << row.what << " " << k;
        EXPECT_EQ(row.rightButton, tabs.GetScrollButton(true)->IsOwnVisible()) << row.what;
        // The selected tab keeps its selected image at its place, overflowing or not.
        const int selectedX = kWidth / 2 + static_cast<int>(row.x[static_cast<size_t>(row.select)]);
        // Reads the entry after the selected one, so each row's x list must reach at least one tab
        // past its selection.
        const int nextX = kWidth / 2 + static_cast<int>(row.x[static_cast<size_t>(row.select) + 1]);
        // The row's place in the array makes the name, overflow_0 to overflow_2, so the loop has
        // to take rows by reference.
        ExpectProbes(DrawnFrame(), {{selectedX + 9, 75 + 7, kTabSelected, "the selected tab"},
                                    {nextX + 9, 75 + 7, kTabFill, "the tab after it"}},
                     std::string("overflow_") + std::to_string(&row - rows));
        // The tabs of the first row are not removable; only the two rows built from the wide items
        // select tab 2.
        if (row.select == 2) {
            // Overflowing, the selected tab shows the ordinary close button.
            const GUIComponentPtr& slot = tabs.GetSlot(2);
            EXPECT_EQ(row.overflowing, slot->FindChild("tabclosebtn0")->IsOwnVisible()) << row.what;
            EXPECT_EQ(!row.overflowing, slot->FindChild("tabclosebtn1")->IsOwnVisible()) << row.what;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, RightAlignedTabsGoToTheRightEndAndTheLineFillsTheGap)
{
    struct Row {
        const char* what;
        std::string items, attributes;
        std::vector<float> x;
        // The line starts where the left-aligned tabs end and reaches to the right-aligned ones or
        // the strip's end: from -150 + 2 x 43 = -64 to 64 is 128, and from 22 to 150 is 128 too.
        // The extra width is added on top, giving 133.
        float lineX, lineWidth;
    };
    // Four tabs of 43 from -150: 172 in all.
    const Row rows[] = {
        {"none right-aligned", Items(4, 20), "", {-150, -107, -64, -21}, 22, 128},
        {"the last two", Items(2, 20) + Items(2, 20, "rightaligned=\"1\""), "", {-150, -107, 64, 107}, -64, 128},
        {"a longer line", Items(4, 20), "extralinewidth=\"5\"", {-150, -107, -64, -21}, 22, 133},
    };
    for (const Row& row : rows) {
        GUITab& tabs = OpenStrip(Strip(300, row.items, row.attributes));
        for (size_t k = 0; k < row.x.size(); ++k) EXPECT_FLOAT_EQ(row.x[k], SlotX(static_cast<int32_t>(k))) << row.what << " " << k;
        // Asserted because the next checks go through the node; a failure leaves the test with the
        // fixture still set up, as the final TearDown expects.
        ASSERT_TRUE(tabs.GetLineNode()) << row.what;
        EXPECT_FLOAT_EQ(row.lineX, tabs.GetLineNode()->GetPosition().x) << row.what;
        EXPECT_FLOAT_EQ(row.lineWidth, tabs.GetLineNode()->GetMesh().boundWidth) << row.what;
        // The total counts the tabs alone, neither the gap between the two groups nor the extra
        // line width.
        EXPECT_FLOAT_EQ(172, tabs.GetTotal()) << row.what;
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, CaptionsAreMeasuredInWholeEvenPixels)
{
    struct Row {
        const char* caption;
        int32_t font;
        float w, h;
    };
    // Cells of 6 x 10 in slot 1, of 5 x 11 in slot 3.
    for (const Row& row : {Row{"abc", 1, 18, 10}, Row{"abc", 3, 16, 12}, Row{"ab", 3, 10, 12}, Row{"", 1, 0, 0}}) {
        GUITabItem item;
        item.SetCaption(row.caption, row.font, 0xFFFFFFFFu);
        EXPECT_EQ(row.w, item.GetCaptionSize(0).x) << row.caption << " " << row.font;
        EXPECT_EQ(row.h, item.GetCaptionSize(0).y) << row.caption << " " << row.font;
        EXPECT_EQ(item.GetCaptionSize(0).x, item.GetCaptionSize(1).x) << "the selected caption follows";
    }
    // Without a width the caption's width counts, in a vertical strip with
    // horizontal titles its height.
    struct Strips {
        const char* attributes;
        float second;
    };
    // "abc" measures 18 x 10 in slot 1. Only the row with titlehorizontal set to 1 takes the 10; a
    // vertical strip without the attribute, or with 0, still counts the 18.
    for (const Strips& row : {Strips{"", -150 + TabWidthOf(18)}, Strips{"orientation=\"Left\" titlehorizontal=\"1\"", -150 + TabWidthOf(10)},
                              Strips{"orientation=\"left\"", -150 + TabWidthOf(18)},
                              Strips{"orientation=\"right\" titlehorizontal=\"0\"", -150 + TabWidthOf(18)}}) {
        OpenStrip(Strip(300, Item("abc") + Item("def"), row.attributes));
        EXPECT_FLOAT_EQ(row.second, SlotX(1)) << row.attributes;
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, EachOrientationTurnsTheStripAndItsHitBoxes)
{
    struct Row {
        const char* orientation;
        int32_t kind;
        float rotation, scaleY;
        int32_t rootWidth, rootHeight, slotWidth, slotHeight, slotX, slotY;
        // Rows that leave this out get null and keep the centred position.
        const char* corner = nullptr;  // placed by this one corner instead of its centre
    };
    // Tab 1 starts at -107; its hit box (22 by 18) is centred 22 in.
    const Row rows[] = {
        {"top", GUITab::kTop, 0, 1, 300, 18, 22, 18, -85, 0},
        {"bottom", GUITab::kBottom, 0, -1, 300, 18, 22, 18, -85, 0},
        {"left", GUITab::kLeft, static_cast<float>(-M_PI / 2), 1, 18, 300, 18, 22, 0, 85},
        {"RIGHT", GUITab::kRight, static_cast<float>(M_PI / 2), 1, 18, 300, 18, 22, 0, -85},
        {"sideways", GUITab::kTop, 0, 1, 300, 18, 22, 18, -85, 0},
        // One corner and the length: the other corner lies along the strip.
        {"top", GUITab::kTop, 0, 1, 300, 18, 22, 18, -85, 0, "<lefttop><x>-150</x></lefttop>"},
        {"left", GUITab::kLeft, static_cast<float>(-M_PI / 2), 1, 18, 300, 18, 22, 0, 85,
         "<lefttop><y>-150</y></lefttop>"},
        {"right", GUITab::kRight, static_cast<float>(M_PI / 2), 1, 18, 300, 18, 22, 0, -85,
         "<rightbottom><y>150</y></rightbottom>"},
    };
    for (const Row& row : rows) {
        // The 0 at the end puts the strip at y 0, which the text searched for below relies on.
        std::string strip = Strip(300, Items(3, 20), std::string("orientation=\"") + row.orientation + "\"", 0);
        if (row.corner) {
            const std::string centre = "<position><x>0</x><y>0</y></position>";
            // If Strip wrote its position differently, find would return npos and replace would
            // throw, so the row could not pass by quietly testing a centred strip.
            strip.replace(strip.find(centre), centre.size(), row.corner);
        }
        GUITab& tabs = OpenStrip(strip);
        EXPECT_EQ(row.kind, tabs.GetOrientation()) << row.orientation;
        const GUIComponentPtr& root = tabs.GetRootComponent();
        // Tab 1's hit box is centred at -107 + 22 = -85 along the strip. A left strip is turned so
        // that it runs upwards and this becomes y 85; a right one runs downwards, giving -85. A
        // bottom strip is only mirrored across its length, so its positions match the top's. Names
        // are matched in any case, and the unknown "sideways" gives a top strip.
        EXPECT_FLOAT_EQ(row.rotation, root->GetNode()->GetRotation()) << row.orientation;
        EXPECT_FLOAT_EQ(row.scaleY, root->GetNode()->GetScale().y) << row.orientation;
        EXPECT_EQ(row.rootWidth, root->GetWidth()) << row.orientation;
        EXPECT_EQ(row.rootHeight, root->GetHeight()) << row.orientation;
        const GUIComponentPtr& slot = tabs.GetSlot(1);
        EXPECT_EQ(row.slotWidth, slot->GetWidth()) << row.orientation;
        EXPECT_EQ(row.slotHeight, slot->GetHeight()) << row.orientation;
        const Vector3 world = slot->GetNode()->GetWorldPosition();
        // The hit box need not be centred on its node, so its own centre offset is added. The
        // tolerance absorbs the rounding of the quarter turns.
        EXPECT_NEAR(row.slotX, world.x + static_cast<float>(slot->GetXCenter()), 0.01) << row.orientation;
        EXPECT_NEAR(row.slotY, world.y + static_cast<float>(slot->GetYCenter()), 0.01) << row.orientation;
        TearDown();
        SetUp();
    }
}

TEST_F(TabStripTest, AStripWithoutAUsableStyleBuildsNothing)
{
    // Has to exist before the screen is opened, since the message is logged while the strip is
    // being built.
    enginetest::LogCapture log;
    screen_ = OpenWith("unstyled.xml", "<tabsheets name=\"tabs\" style=\"progressbar\" width=\"300\">" + Items(2, 20) +
                                       "</tabsheets>");
    GUITabPtr tabs = screen_->GetObjectAs<GUITab>("tabs");
    // The failed strip cannot be found by its name, so a program looking it up gets null.
    EXPECT_FALSE(tabs) << "not registered";
    EXPECT_EQ(1, log.Count("GUITab: invalid style!"));
}

}  // namespace
}  // namespace widgettest
