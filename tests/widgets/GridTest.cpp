// The grid widget on a 480 × 270 window (scene origin at pixel 240, 135): its
// layout, the measures of its two types, selection with its callbacks, the hit
// boxes of its cells, pointer selection, and the frames it draws, checked by
// probes whose colours follow from the geometry.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/GUIGrid.h"
#include "gui/WidgetParts.h"

namespace widgettest {
namespace {

// The tests open a grid from an XML element, fill it with red items and compare what it reports
// with numbers worked out from the box, the cell size and the item heights. Later ones send
// pointer and wheel input through frames, or draw a frame and probe its pixels. Box coordinates
// count from the centre with y downwards, so a box point becomes a pixel by adding 240 and 135.
// Raised events go to one shared log, which must be empty before a step whose events are compared.
const qvtest::Rgb kCell1{64, 0, 0};
const qvtest::Rgb kCell2{0, 64, 0};
const qvtest::Rgb kCyan{0, 255, 255};

// Opaque colours: the box navy, the cells dark red and dark green, the selector yellow.
const char* const kColours =
    R"(bgcolor="0xFF000080" cellcolor1="0xFF400000" cellcolor2="0xFF004000" selectorcolor="0xFFFFFF00")";

// Grid() must run before AddItems(), which needs the grid it returns. The fixture stores the
// screen of the latest Grid() call, so a loop that opens several grids replaces it on each pass.
class GridTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The log is emptied here so that a test does not compare events left by an earlier one.
        WidgetEvents().clear();
    }
    // Failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The caller therefore has to check the pointer itself before using it.
    IntrusivePtr<GUIGrid> Grid(const std::string& attributes, const std::string& children = "")
    {
        screen_ = OpenWith("<grid name=\"grid\" " + attributes + ">" + children + "</grid>");
        IntrusivePtr<GUIGrid> grid = screen_->GetObjectAs<GUIGrid>("grid");
        EXPECT_TRUE(grid) << attributes;
        return grid;
    }
    // Items whose node is a red quad 20 × 8.
    static void AddItems(GUIGrid& grid, const std::vector<int32_t>& heights, bool selectable = true)
    {
        // The length of the vector sets how many items are added. A height of 0 leaves the row at
        // the cell height, which is why the tests with several columns pass zeros.
        for (int32_t height : heights)
            grid.AddItem(MakeColorQuad(0xFFFF0000u, 20, 8, true), "hint", selectable, height);
    }
    GUIScreenPtr screen_;
};

TEST_F(GridTest, TheLayoutFollowsTheTypeAndTheCellSize)
{
    struct Case {
        const char* attributes;
        int32_t columns, rows;
        float cellWidth, cellHeight, width, height;
        // These counts equal the columns times one more than the height over the cell height,
        // rounded up. The first case gives 200 / 66, rounded up to 4, plus 1, times 3 columns: 15.
        size_t cells;
    };
    // The fixedcell case keeps the 64 it was given and shrinks the box to 3 × 64 = 192, where the
    // stretched grid keeps 200 and grows its cells to 66.
    const Case cases[] = {
        // Stretched: 300 / 3 and 200 / 3 in integers; rows of cells for 200 and a part row each side.
        {R"(width="300" height="200" cellwidth="100" cellheight="64")", 3, 3, 100, 66, 300, 200, 15},
        {R"(width="300" height="200" cellwidth="100" cellheight="64" fixedcell="1")", 3, 3, 100, 64, 300, 192, 12},
        {R"(type="1" width="100" height="100")", 1, 6, 100, 16, 100, 100, 8},
        // A cell width below 2 is the grid's width; a cell height above the height is the height.
        {R"(width="300" height="200" cellwidth="1" cellheight="50")", 1, 4, 300, 50, 300, 200, 5},
        {R"(width="300" height="200" cellwidth="100" cellheight="900")", 3, 1, 100, 200, 300, 200, 6},
        // A box without size is one pixel: one cell, no division by zero.
        {R"(width="0" height="0")", 1, 1, 1, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        IntrusivePtr<GUIGrid> grid = Grid(c.attributes);
        ASSERT_TRUE(grid);
        EXPECT_EQ(c.columns, grid->GetColumns()) << c.attributes;
        EXPECT_EQ(c.rows, grid->GetRows()) << c.attributes;
        EXPECT_FLOAT_EQ(c.cellWidth, grid->GetCellWidth()) << c.attributes;
        EXPECT_FLOAT_EQ(c.cellHeight, grid->GetCellHeight()) << c.attributes;
        EXPECT_FLOAT_EQ(c.width, grid->GetWidth()) << c.attributes;
        EXPECT_FLOAT_EQ(c.height, grid->GetHeight()) << c.attributes;
        EXPECT_EQ(c.cells, grid->GetCells().size()) << c.attributes;
        EXPECT_EQ(kObjectGrid, grid->GetType());
    }
}

TEST_F(GridTest, CellsArePlacedRowByRowAndTheLastColumnReachesTheScrollBar)
{
    // The cells are stretched to 66 high, so the first row's centre lies at -100 + 33 = -67 and
    // the fifth row's at -67 + 4 × 66 = 197.
    IntrusivePtr<GUIGrid> grid =
        Grid(R"(width="300" height="200" cellwidth="100" cellheight="64" scrollbar_offset="6" selectable="1")");
    ASSERT_TRUE(grid);
    AddItems(*grid, std::vector<int32_t>(6, 0));
    struct Case {
        size_t cell;
        const char* name;
        float x, y;
        int32_t width, xCenter;
    };
    // The name gives the column and then the row, while the index and the tag count along the
    // rows: cell 14 is column 2 of row 4, as 4 × 3 + 2. The last column is wider by the offset of
    // 6, which moves its centre right by 3.
    const Case cases[] = {
        {0, "grid_cell_0_0", -100, -67, 100, 0},
        {2, "grid_cell_2_0", 100, -67, 106, 3},
        {4, "grid_cell_1_1", 0, -1, 100, 0},
        {14, "grid_cell_2_4", 100, 197, 106, 3},
    };
    for (const Case& c : cases) {
        const GUIComponentPtr& cell = grid->GetCells()[c.cell];
        EXPECT_EQ(c.name, cell->GetName());
        EXPECT_EQ(static_cast<int64_t>(c.cell), cell->GetTag()) << c.name;
        EXPECT_FLOAT_EQ(c.x, cell->GetPosition().x) << c.name;
        EXPECT_FLOAT_EQ(c.y, cell->GetPosition().y) << c.name;
        EXPECT_EQ(c.width, cell->GetWidth()) << c.name;
        EXPECT_EQ(c.xCenter, cell->GetXCenter()) << c.name;
    }
    // Pressed for real: the last column takes a press up to the box's right
    // edge at x 150. Its widened strip beyond lies outside the box's clip
    // region, which bounds the hit boxes of everything inside it: a press at
    // 153, between the box and its bar, selects nothing.
    struct Press {
        int32_t x;
        int32_t selected;
    };
    for (const Press& p : {Press{148, 2}, Press{-148, 0}, Press{153, -1}}) {
        // Clearing first makes the -1 expected at x 153 a result of that press and not of the one
        // before it.
        grid->SelectItem(-1);
        // Row 0 has its centre at y -67, so the presses differ in x alone.
        Frame({Motion(240 + p.x, 135 - 67)});
        Frame({Button(true)});
        Frame({Button(false)});
        EXPECT_EQ(p.selected, grid->GetSelectedItem()) << "pressed at x " << p.x;
    }
}

TEST_F(GridTest, SelectingRaisesTheSwitchThenTheChangeAndPastTheEndClears)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(width="300" height="200" cellwidth="100" cellheight="64")");
    ASSERT_TRUE(grid);
    AddItems(*grid, {0, 0, 0, 0, 0});
    // This becomes item 5, the one that refuses selection.
    AddItems(*grid, {0}, false);
    RecordWidgetEvents<GUIGrid, kEventBeforeSwitch, kEventChange>(*grid);
    struct Step {
        int32_t select, selected;
        std::vector<WidgetEvent> events;
    };
    // The logged number is the new selection, also for the event raised before the switch: going
    // from 2 to an index past the end logs -1 twice. A step that leaves the selection as it was,
    // such as -4 when nothing is selected, raises nothing.
    const Step steps[] = {
        {2, 2, {{kEventBeforeSwitch, 2}, {kEventChange, 2}}},
        {2, 2, {}},
        {5, 2, {}},  // not selectable
        {9, -1, {{kEventBeforeSwitch, -1}, {kEventChange, -1}}},
        {-4, -1, {}},
        {0, 0, {{kEventBeforeSwitch, 0}, {kEventChange, 0}}},
    };
    for (const Step& s : steps) {
        WidgetEvents().clear();
        grid->SelectItem(s.select);
        EXPECT_EQ(s.selected, grid->GetSelectedItem()) << "SelectItem(" << s.select << ")";
        EXPECT_EQ(s.events, WidgetEvents()) << "SelectItem(" << s.select << ")";
    }
    // Six items have the indexes 0 to 5, so both neighbours of that range give an empty pointer.
    EXPECT_FALSE(grid->GetItem(6));
    EXPECT_FALSE(grid->GetItem(-1));
    ASSERT_TRUE(grid->GetItem(5));
    EXPECT_FALSE(grid->GetItem(5)->selectable);
}

TEST_F(GridTest, ASingleColumnMeasuresItsRowsAsItDrawsThem)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(type="1" width="200" height="100" selectedcellextraheight="8")");
    ASSERT_TRUE(grid);
    AddItems(*grid, {10, 30, 16, 5});
    // Selection comes before the measuring because the extra height belongs to the selected row:
    // 30 + 8 = 38.
    grid->SelectItem(1);
    // Rows at least 16, the selected one 8 taller.
    const int32_t rowHeights[] = {16, 38, 16, 16};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(rowHeights[i], grid->GetRowHeight(i)) << i;
    // The end index is cut to the last item, giving 16 + 38 + 16 + 16 = 86. The next call takes
    // rows 1 and 2, 38 + 16 = 54.
    EXPECT_EQ(86, grid->GetExtent(0, 10000));
    EXPECT_EQ(54, grid->GetExtent(1, 2));
    struct At {
        int32_t offset, item, remainder;
    };
    // An offset on a border belongs to the row below: 16 is the start of item 1, and 54 = 16 + 38
    // is the start of item 2. The remainder is the distance into that row.
    for (const At& a : {At{0, 0, 0}, At{15, 0, 15}, At{16, 1, 0}, At{20, 1, 4}, At{54, 2, 0}, At{60, 2, 6}}) {
        // Starting from -1, which no case expects, shows that the call has written the remainder.
        int32_t remainder = -1;
        EXPECT_EQ(a.item, grid->GetItemAt(a.offset, remainder)) << a.offset;
        EXPECT_EQ(a.remainder, remainder) << a.offset;
    }
    // The rows stacked from the top at -50; the absent fifth row is 16 high.
    struct Row {
        size_t cell;
        bool shown;
        float y, height;
    };
    // The centres follow from adding up the heights: row 1 runs from -34 to 4, so its centre is
    // -15. Cell 4 ends at 52, past the box's bottom at 50, so cell 5 and those after it are
    // hidden.
    for (const Row& r : {Row{0, true, -42, 16}, Row{1, true, -15, 38}, Row{2, true, 12, 16}, Row{4, true, 44, 16},
                         Row{5, false, 0, 0}, Row{7, false, 0, 0}}) {
        const GUIComponentPtr& cell = grid->GetCells()[r.cell];
        EXPECT_EQ(r.shown, cell->IsOwnVisible()) << r.cell;
        if (!r.shown) continue;
        EXPECT_FLOAT_EQ(r.y, cell->GetPosition().y) << r.cell;
        EXPECT_FLOAT_EQ(r.height, cell->GetNode()->GetMesh().boundHeight) << r.cell;
    }
}

TEST_F(GridTest, SelectorShadowAndFollowersMarkTheSelectedRow)
{
    // The follower: a cyan quad 10 × 6 at x 40.
    IntrusivePtr<GUIGrid> grid =
        Grid(std::string(R"(type="1" width="200" height="100" selectedcellextraheight="8" )") + kColours,
             R"(<component><name>follower</name><event><name>create</name><node>
                                           <mesh width="10" height="6" color="0xFF00FFFF"/><position><x>40</x><z>-2</z></position>
                                         </node></event></component>)");
    ASSERT_TRUE(grid);
    ASSERT_EQ(1u, grid->GetFollowers().size());
    const GUIComponentPtr follower = grid->GetFollowers()[0];
    EXPECT_EQ(kComponentButton, follower->GetType());
    // Without a selected row the follower is parked far above the window instead of being hidden.
    EXPECT_FLOAT_EQ(-100000.0f, follower->GetPosition().y) << "no row selected";
    AddItems(*grid, {10, 10, 10, 10, 10, 10});
    grid->SelectItem(1);
    // Row 1 spans -34 to -10: its item in the upper 16 (centre -26), the follower in the lower 8 (centre -14).
    EXPECT_FLOAT_EQ(-14.0f, follower->GetPosition().y);
    // The grid sets the follower's y alone; x and z remain as its node gave them.
    EXPECT_FLOAT_EQ(40.0f, follower->GetPosition().x);
    EXPECT_FLOAT_EQ(-2.0f, follower->GetPosition().z);
    // The shadow hangs below the selector's node, so its position counts from the centre of the
    // selected row, -22. The item at -26 is therefore at -4 there.
    const IntrusivePtr<HierarchyNode::Attachment> marks = grid->GetSelector()->GetNode()->GetChildren();
    ASSERT_TRUE(marks && marks->nodes.size() == 1) << "the selector holds the item's shadow";
    const SceneNodePtr shadow = IntrusivePtrCast<SceneNode>(*marks->nodes.begin());
    EXPECT_EQ(0xFF000000u, shadow->GetMesh().colors[0]) << "black";
    EXPECT_FLOAT_EQ(-3.0f, shadow->GetPosition().y) << "one pixel below the item at -4";

    // The probes at x 300 miss the items, which span 230 to 250, and the follower, which spans 275
    // to 285, so they see the cell or the selector. Row 1 covers pixel rows 101 to 125, and row 2
    // starts below it.
    ExpectProbes(DrawnFrame(),
                 {{300, 93, kCell1, "row 0"},
                  {300, 109, qvtest::kYellow, "row 1, beside its item"},
                  {240, 109, qvtest::kRed, "row 1's item"},
                  {300, 121, qvtest::kYellow, "row 1's extra height"},
                  {280, 121, kCyan, "the follower"},
                  {240, 133, qvtest::kRed, "row 2's item"},
                  {300, 133, kCell1, "row 2"},
                  {300, 149, kCell2, "row 3"},
                  {300, 190, qvtest::kBlack, "below the grid"}},
                 "grid_selected_row");

    // Row 1 falls back to 16 high and ends at pixel row 117. Pixel row 121, yellow before, now
    // belongs to row 2.
    grid->SelectItem(-1);
    EXPECT_FLOAT_EQ(-100000.0f, follower->GetPosition().y);
    ExpectProbes(DrawnFrame(), {{300, 109, kCell2, "row 1"}, {300, 121, kCell1, "row 2 moved up"}},
                 "grid_no_selection");
}

TEST_F(GridTest, CellsAlternateLikeACheckerboard)
{
    IntrusivePtr<GUIGrid> grid =
        Grid(std::string(R"(width="300" height="192" cellwidth="100" cellheight="64" )") + kColours);
    ASSERT_TRUE(grid);
    std::vector<Probe> probes;
    // The probes hit the cell centres, the first at 240 - 100 and 135 - 64. An even sum of row and
    // column takes the first colour.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) probes.push_back({140 + 100 * c, 71 + 64 * r, (r + c) % 2 ? kCell2 : kCell1});
    ExpectProbes(DrawnFrame(), probes, "grid_checkerboard");
}

TEST_F(GridTest, TheVisiblePartOfACellLessTheGapTakesThePointer)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(width="300" height="192" cellwidth="100" cellheight="64" fixedcell="1")");
    ASSERT_TRUE(grid);
    AddItems(*grid, std::vector<int32_t>(12, 0));
    struct Case {
        int32_t scroll;
        size_t cell;
        int32_t height, centreY;
    };
    // A gap of 2 is taken off the part in view. Scrolled by 10, cell 0 shows 54 and takes 52; its
    // centre moves down by half of the lost 10. Cell 9 shows its top 10, from -32 to -22 around
    // its own centre, so it takes 8 around -27.
    const Case cases[] = {
        {0, 0, 62, 0},
        {0, 8, 62, 0},
        {0, 9, 0, 0},
        // Scrolled by 10: the first row loses 10 at the top, the fourth shows 10.
        {10, 0, 52, 5},
        {10, 4, 62, 0},
        {10, 9, 8, -27},
    };
    for (const Case& c : cases) {
        grid->SetScrollPosition(c.scroll);
        EXPECT_EQ(c.scroll, grid->GetScrollPosition());
        const GUIComponentPtr& cell = grid->GetCells()[c.cell];
        EXPECT_EQ(c.height, cell->GetHeight()) << "scroll " << c.scroll << " cell " << c.cell;
        // A cell out of view has height 0, and its centre is left unchecked.
        if (c.height > 0) {
            EXPECT_EQ(c.centreY, cell->GetYCenter()) << "scroll " << c.scroll << " cell " << c.cell;
        }
    }
    // The position is cut to the extent less the box, 256 - 192 = 64. That is one whole row, so
    // the first item in view is 3.
    grid->SetScrollPosition(500);
    EXPECT_EQ(64, grid->GetScrollPosition()) << "4 rows of 64 in 192";
    EXPECT_EQ(3, grid->GetFirstVisibleItem());
}

TEST_F(GridTest, APressOnACellSelectsItsItemWhileTheGridIsSelectable)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(width="300" height="192" cellwidth="100" cellheight="64" selectable="1")");
    ASSERT_TRUE(grid);
    AddItems(*grid, std::vector<int32_t>(9, 0));
    RecordWidgetEvents<GUIGrid, kEventBeforeSwitch, kEventChange, kEventLeftPressed>(*grid);
    // The middle cell holds item 4, the right one of the last row item 8.
    Frame({Motion(240, 135)});
    Frame({Button(true)});
    Frame({Button(false)});
    EXPECT_EQ(4, grid->GetSelectedItem());
    // The press is reported first with the item under the pointer, then the two selection events
    // follow.
    EXPECT_EQ((std::vector<WidgetEvent>{{kEventLeftPressed, 4}, {kEventBeforeSwitch, 4}, {kEventChange, 4}}),
              WidgetEvents());
    // Nothing is selected while a widget of the screen drags.
    grid->GetScrollBar()->SetDragging(true);
    // This is the centre of cell 0, so a press that counted would change the selection from 4 to
    // 0.
    Frame({Motion(140, 71)});
    Frame({Button(true)});
    Frame({Button(false)});
    // The drag has to end here, or the next press would be ignored for that reason and not because
    // the grid is no longer selectable.
    grid->GetScrollBar()->SetDragging(false);
    EXPECT_EQ(4, grid->GetSelectedItem());
    grid->SetSelectable(false);
    Frame({Motion(340, 199)});
    Frame({Button(true)});
    Frame({Button(false)});
    EXPECT_EQ(4, grid->GetSelectedItem());
}

TEST_F(GridTest, TheScrollBarCoversTheExtentBeyondTheBox)
{
    struct Case {
        int items;
        bool shown;
        int32_t maximum;
        float factor;
    };
    // Rows of 64 in 192, three items a row.
    const Case cases[] = {{9, false, 0, 0}, {12, true, 64, 0.75f}, {30, true, 448, 0.3f}};
    for (const Case& c : cases) {
        IntrusivePtr<GUIGrid> grid = Grid(R"(width="300" height="192" cellwidth="100" cellheight="64" fixedcell="1")");
        ASSERT_TRUE(grid);
        AddItems(*grid, std::vector<int32_t>(static_cast<size_t>(c.items), 0));
        const GUIScrollBarPtr& bar = grid->GetScrollBar();
        // The bar exists even when the items fit; it is then hidden, and its range is not checked.
        ASSERT_TRUE(bar);
        EXPECT_EQ("grid_scrollbar", bar->GetName());
        EXPECT_EQ(c.shown, bar->GetRootComponent()->IsOwnVisible()) << c.items;
        // (12 + 300) / 2 + 2 beside the grid, well in front.
        EXPECT_FLOAT_EQ(158.0f, bar->GetRootComponent()->GetPosition().x);
        EXPECT_FLOAT_EQ(-100.0f, bar->GetRootComponent()->GetPosition().z);
        if (!c.shown) continue;
        EXPECT_EQ(c.maximum, bar->GetMaxValue()) << c.items;
        // A page is the height of the box and an arrow step is one cell.
        EXPECT_EQ(192, bar->GetPageStep());
        EXPECT_EQ(64, bar->GetArrowStep());
        EXPECT_FLOAT_EQ(c.factor, bar->GetCursorFactor()) << c.items;
        EXPECT_FLOAT_EQ(192.0f, bar->GetSize());
    }
}

TEST_F(GridTest, TheWheelScrollsByACellHeight)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(width="300" height="192" cellwidth="100" cellheight="64" fixedcell="1")");
    ASSERT_TRUE(grid);
    // Fifteen items make 5 rows, 320 high, so scrolling ends at 320 - 192 = 128.
    AddItems(*grid, std::vector<int32_t>(15, 0));
    Frame({Motion(240, 135)});
    // A negative notch scrolls down. The third and the sixth notch push against an end and leave
    // the position there.
    const int notches[] = {-1, -1, -1, 1, 1, 1};
    const int32_t positions[] = {64, 128, 128, 64, 0, 0};
    for (size_t i = 0; i < 6; ++i) {
        Frame({Wheel(notches[i])});
        EXPECT_EQ(positions[i], grid->GetScrollPosition()) << "notch " << i;
        EXPECT_EQ(positions[i], grid->GetScrollBar()->GetValue()) << "notch " << i;
        // The integer division gives the rows scrolled away, and each holds three items: 128 / 64
        // × 3 = 6.
        EXPECT_EQ(positions[i] / 64 * 3, grid->GetFirstVisibleItem()) << "notch " << i;
    }
}

TEST_F(GridTest, TheWholeListCountsBeyondTenThousandItems)
{
    IntrusivePtr<GUIGrid> grid = Grid(R"(width="100" height="100" cellwidth="100" cellheight="50")");
    ASSERT_TRUE(grid);
    AddItems(*grid, std::vector<int32_t>(10005, 0));
    EXPECT_EQ(10005 * 50, grid->GetExtent(0, grid->GetCount() - 1));
    // The request lies far past the end and is cut to 500250 - 100 = 500150, which over 50 gives
    // item 10003 at the top.
    grid->SetScrollPosition(1000000000);
    EXPECT_EQ(10005 * 50 - 100, grid->GetScrollPosition());
    EXPECT_EQ(10003, grid->GetFirstVisibleItem()) << "the last two items in view";
    EXPECT_EQ(10005 * 50 - 100, grid->GetScrollBar()->GetMaxValue());
}

}  // namespace
}  // namespace widgettest
