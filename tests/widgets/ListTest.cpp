// The list widget on a 480 × 270 window (scene origin at pixel 240, 135): its
// rows, items and cursor, the hit boxes of its rows, pointer selection, and the
// frames it draws, checked by probes whose colours follow from the geometry.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/GUIList.h"

namespace widgettest {
namespace {

const qvtest::Rgb kBlue{0, 0, 255};
const qvtest::Rgb kGreen{0, 255, 0};

// A list 200 × 100 around the centre, rows of 20, blue with a green selection
// bar, its items left-aligned (their text is white cells of 6 × 10 from x -100).
std::string ListXml(const std::string& attributes, int items,
                    const std::string& size = R"(width="200" height="100" lineheight="20")")
{
    std::string xml = "<list name=\"list\" " + size +
                      " align=\"left\" bgcolor=\"0xFF0000FF\" selectorcolor=\"0xFF00FF00\" " + attributes + ">";
    for (int i = 0; i < items; ++i) xml += "<item>i" + std::to_string(i) + "</item>";
    return xml + "</list>";
}

class ListTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        WidgetEvents().clear();
    }
    IntrusivePtr<GUIList> List(const std::string& attributes, int items,
                               const std::string& size = R"(width="200" height="100" lineheight="20")")
    {
        screen_ = OpenWith(ListXml(attributes, items, size));
        IntrusivePtr<GUIList> list = screen_->GetObjectAs<GUIList>("list");
        EXPECT_TRUE(list);
        return list;
    }
    GUIScreenPtr screen_;
};

TEST_F(ListTest, RowsCoverTheBoxWithAPartRowAboveAndBelow)
{
    struct Case {
        const char* size;
        int rows, whole;
    };
    const Case cases[] = {
        {R"(width="200" height="100" lineheight="20")", 6, 5},
        {R"(width="200" height="100" lineheight="30")", 5, 3},
        {R"(width="200" height="110" lineheight="20")", 7, 5},
        {R"(width="200" height="95" lineheight="20")", 6, 4},
        // Sizes below 10 become 100.
        {R"(width="5" height="4" lineheight="20")", 6, 5},
    };
    for (const Case& c : cases) {
        IntrusivePtr<GUIList> list = List("", 3, c.size);
        ASSERT_TRUE(list) << c.size;
        EXPECT_EQ(c.rows, list->GetVisibleLineCount()) << c.size;
        EXPECT_EQ(static_cast<size_t>(c.rows), list->GetLines().size()) << c.size;
        EXPECT_EQ(c.whole, list->GetWholeLineCount()) << c.size;
        EXPECT_EQ(kObjectList, list->GetType());
    }
}

TEST_F(ListTest, TheCursorTakesOnlyIndexesOfItems)
{
    IntrusivePtr<GUIList> list = List("", 5);
    ASSERT_TRUE(list);
    struct Step {
        int32_t set, cursor;
    };
    const Step steps[] = {{7, -1}, {2, 2}, {4, 4}, {5, -1}, {0, 0}, {-3, -1}};
    for (const Step& s : steps) {
        list->SetCursor(s.set);
        EXPECT_EQ(s.cursor, list->GetCursor()) << "SetCursor(" << s.set << ")";
    }
    IntrusivePtr<GUIList> fromXml = List(R"(cursorindex="3")", 5);
    EXPECT_EQ(3, fromXml->GetCursor());
}

TEST_F(ListTest, ItemsAreInsertedInFrontBeforeAnIndexOrAtTheEnd)
{
    IntrusivePtr<GUIList> list = List("", 0);
    ASSERT_TRUE(list);
    list->AddItem("b");
    struct Step {
        int32_t index;
        const char* text;
        std::vector<std::string> items;
    };
    const Step steps[] = {
        {0, "a", {"a", "b"}},
        {9, "d", {"a", "b", "d"}},
        {2, "c", {"a", "b", "c", "d"}},
        {-5, "z", {"z", "a", "b", "c", "d"}},
    };
    for (const Step& s : steps) {
        list->InsertItem(s.index, s.text);
        std::vector<std::string> items;
        for (int32_t i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItem(i));
        EXPECT_EQ(s.items, items) << "InsertItem(" << s.index << ")";
    }
    EXPECT_EQ("", list->GetItem(-1));
    EXPECT_EQ("", list->GetItem(5));
    EXPECT_FALSE(list->IsValidIndex(5));
    EXPECT_TRUE(list->IsValidIndex(4));
}

TEST_F(ListTest, RowsShowTheItemsFromTheScrollPositionOn)
{
    IntrusivePtr<GUIList> list = List("", 10);
    ASSERT_TRUE(list);
    struct Case {
        int32_t set, position, first;
        float lineRootY;
    };
    // Clamped to 0 .. 10 × 20 - 100.
    const Case cases[] = {{30, 30, 1, -10}, {-5, 0, 0, 0}, {95, 95, 4, -15}, {400, 100, 5, 0}};
    for (const Case& c : cases) {
        list->SetScrollPosition(c.set);
        EXPECT_EQ(c.position, list->GetScrollPosition()) << c.set;
        EXPECT_EQ(c.first, list->GetFirstVisibleItem()) << c.set;
        for (int32_t row = 0; row < 6; ++row)
            EXPECT_EQ(list->GetItem(c.first + row), list->GetLines()[row]->GetCaption()) << c.set << " row " << row;
    }
    list->ScrollToLine(2);
    EXPECT_EQ(40, list->GetScrollPosition());
}

TEST_F(ListTest, OnlyTheRowsPartInsideTheBoxTakesThePointer)
{
    IntrusivePtr<GUIList> list = List(R"(selectable="1")", 10);
    ASSERT_TRUE(list);
    struct Case {
        int32_t scroll, row, height, centreY;
    };
    // Row r's middle lies at 20 r - 40 - (scroll mod 20); its box is 19 high.
    const Case cases[] = {
        {0, 0, 19, 0}, {0, 4, 19, 0}, {0, 5, 0, 0}, {10, 0, 9, 5}, {10, 5, 9, -5}, {10, 3, 19, 0},
    };
    for (const Case& c : cases) {
        list->SetScrollPosition(c.scroll);
        const GUIComponentPtr& line = list->GetLines()[c.row];
        EXPECT_EQ(c.height, line->GetHeight()) << "scroll " << c.scroll << " row " << c.row;
        if (c.height > 0) {
            EXPECT_EQ(200, line->GetWidth());
            EXPECT_EQ(c.centreY, line->GetYCenter()) << "scroll " << c.scroll << " row " << c.row;
            EXPECT_EQ(100, line->GetXCenter()) << "left-aligned text at -100: the box stays on the list";
        }
    }
}

TEST_F(ListTest, WithoutScrollBarOrSelectionNothingTakesThePointer)
{
    IntrusivePtr<GUIList> list = List("", 10);
    ASSERT_TRUE(list);
    list->SetScrollBar(false);
    EXPECT_EQ(0, list->GetRootComponent()->GetWidth());
    for (const GUIComponentPtr& line : list->GetLines()) EXPECT_EQ(0, line->GetHeight());
    list->SetSelectable(true);
    EXPECT_EQ(200, list->GetRootComponent()->GetWidth());
    EXPECT_EQ(100, list->GetRootComponent()->GetHeight());
}

TEST_F(ListTest, PressMoveAndReleaseSelect)
{
    IntrusivePtr<GUIList> list = List(R"(selectable="1")", 10);
    ASSERT_TRUE(list);
    RecordWidgetEvents<GUIList, kEventLeftPressed, kEventLeftReleased>(*list);
    // The items read from the element left the end in view.
    EXPECT_EQ(100, list->GetScrollPosition());
    list->SetScrollPosition(0);
    // Row r covers window rows 85 + 20 r to 105 + 20 r.
    struct Step {
        SDL_Event event;
        int32_t cursor;
    };
    const Step steps[] = {
        {Motion(240, 115), -1}, {Button(true), 1}, {Motion(240, 135), 2}, {Motion(240, 155), 3}, {Button(false), 3},
    };
    for (const Step& s : steps) {
        Frame({s.event});
        EXPECT_EQ(s.cursor, list->GetCursor());
    }
    EXPECT_EQ((std::vector<WidgetEvent>{{kEventLeftPressed, 1}, {kEventLeftReleased, 3}}), WidgetEvents());
    // Not selectable: a press leaves the cursor.
    list->SetSelectable(false);
    Frame({Motion(240, 95)});
    Frame({Button(true)});
    Frame({Button(false)});
    EXPECT_EQ(3, list->GetCursor());
}

TEST_F(ListTest, EveryRefreshReportsTheFirstVisibleItem)
{
    IntrusivePtr<GUIList> list = List("", 10);
    ASSERT_TRUE(list);
    RecordWidgetEvents<GUIList, kEventChange>(*list);
    list->SetScrollPosition(45);
    list->SetCursor(4);
    EXPECT_EQ((std::vector<WidgetEvent>{{kEventChange, 2}, {kEventChange, 2}}), WidgetEvents());
}

TEST_F(ListTest, TheScrollBarShowsWhileTheItemsDoNotFit)
{
    struct Case {
        const char* attributes;
        int items;
        bool shown;
        int32_t maximum, page, arrow;
        float factor;
        int height = 100;
    };
    const Case cases[] = {
        {"", 3, false, 0, 0, 0, 0},
        {"", 5, false, 0, 0, 0, 0},
        {"", 10, true, 100, 100, 20, 0.5f},
        {"", 40, true, 700, 100, 20, 0.125f},
        {"", 10, true, 105, 95, 20, 95.0f / 200, 95},
        // By line the last whole rows end the list: 10 - 5, and 6 items of 5 rows need the bar.
        {R"(scrollbyline="1")", 10, true, 5, 1, 1, 0.5f},
        {R"(scrollbyline="1")", 6, true, 1, 1, 1, 5.0f / 6},
        {R"(scrollbyline="1")", 5, false, 0, 0, 0, 0},
        // Heights that are not whole rows: the last step reaches the end, 105 and 90 pixels down.
        {R"(scrollbyline="1")", 10, true, 6, 1, 1, 0.4f, 95},
        {R"(scrollbyline="1")", 10, true, 5, 1, 1, 0.5f, 110},
    };
    for (const Case& c : cases) {
        IntrusivePtr<GUIList> list =
            List(c.attributes, c.items, R"(width="200" lineheight="20" height=")" + std::to_string(c.height) + "\"");
        ASSERT_TRUE(list);
        const GUIScrollBarPtr& bar = list->GetScrollBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ("list_scrollbar", bar->GetName());
        EXPECT_EQ(c.shown, bar->GetRootComponent()->IsOwnVisible()) << c.attributes << " " << c.items;
        if (!c.shown) continue;
        EXPECT_EQ(c.maximum, bar->GetMaxValue()) << c.attributes << " " << c.items;
        EXPECT_EQ(c.maximum, bar->GetValue()) << "the items read in left the end in view";
        EXPECT_EQ(c.page, bar->GetPageStep()) << c.attributes << " " << c.items;
        EXPECT_EQ(c.arrow, bar->GetArrowStep()) << c.attributes << " " << c.items;
        EXPECT_FLOAT_EQ(c.factor, bar->GetCursorFactor()) << c.attributes << " " << c.items;
        EXPECT_FLOAT_EQ(static_cast<float>(c.height), bar->GetSize());
        // 2 pixels right of the box: (200 + 12) / 2 + 2.
        EXPECT_FLOAT_EQ(108.0f, bar->GetRootComponent()->GetPosition().x);
    }
}

TEST_F(ListTest, AddingKeepsTheEndInViewOnlyWhenItWasShown)
{
    IntrusivePtr<GUIList> list = List("", 10);
    ASSERT_TRUE(list);
    struct Step {
        int32_t scrollFirst;  // -1: leave it
        int32_t position;
    };
    // 10 items end at 100; each added item moves the end by 20 while it is shown.
    const Step steps[] = {{-1, 120}, {-1, 140}, {40, 40}, {-1, 40}, {180, 200}};
    for (const Step& s : steps) {
        if (s.scrollFirst >= 0) list->SetScrollPosition(s.scrollFirst);
        list->AddItem("more");
        EXPECT_EQ(s.position, list->GetScrollPosition()) << list->GetCount() << " items";
        EXPECT_EQ(s.position, list->GetScrollBar()->GetValue());
    }
    // While the bar's cursor is dragged the view stays.
    list->ScrollToEnd();
    list->GetScrollBar()->SetDragging(true);
    list->AddItem("during the drag");
    list->GetScrollBar()->SetDragging(false);
    EXPECT_EQ(200, list->GetScrollPosition());
    EXPECT_EQ(16, list->GetCount());

    // By line, in heights that are not whole rows: the end is where the last
    // item's bottom meets the box's, between two steps of the bar.
    struct Follow {
        int height;
        int32_t end, value;  // after 10 items, then after each of two more
    };
    for (const Follow& f : {Follow{95, 105, 6}, Follow{110, 90, 5}}) {
        IntrusivePtr<GUIList> byLine =
            List(R"(scrollbyline="1")", 10, R"(width="200" lineheight="20" height=")" + std::to_string(f.height) + "\"");
        ASSERT_TRUE(byLine);
        for (int32_t added = 0; added <= 2; ++added) {
            if (added > 0) byLine->AddItem("more");
            EXPECT_EQ(f.end + 20 * added, byLine->GetScrollPosition()) << f.height << " +" << added;
            EXPECT_EQ(f.value + added, byLine->GetScrollBar()->GetValue()) << f.height << " +" << added;
            EXPECT_EQ(byLine->GetScrollBar()->GetMaxValue(), byLine->GetScrollBar()->GetValue());
        }
    }
}

TEST_F(ListTest, TheWheelScrollsByOneLine)
{
    struct Case {
        const char* attributes;
        std::vector<int> notches;  // SDL wheel steps, one per frame
        std::vector<int32_t> positions;
        int height = 100;
    };
    const Case cases[] = {
        {"", {1, 1, 1, -1, -1, -1, -1, -1, -1}, {80, 60, 40, 60, 80, 100, 100, 100, 100}},
        // By line the bar steps by 1 and the list by a line; the last item stays reachable.
        {R"(scrollbyline="1")", {1, 1, -1, -1, -1}, {80, 60, 80, 100, 100}},
        // 95 high the end lies 5 pixels past line 5: the bar's last step goes there.
        {R"(scrollbyline="1")", {1, -1, -1}, {100, 105, 105}, 95},
    };
    for (const Case& c : cases) {
        IntrusivePtr<GUIList> list =
            List(c.attributes, 10, R"(width="200" lineheight="20" height=")" + std::to_string(c.height) + "\"");
        ASSERT_TRUE(list);
        Frame({Motion(240, 135)});
        for (size_t i = 0; i < c.notches.size(); ++i) {
            Frame({Wheel(c.notches[i])});
            EXPECT_EQ(c.positions[i], list->GetScrollPosition()) << c.attributes << " notch " << i;
        }
        EXPECT_EQ("i9", list->GetLines()[4]->GetCaption()) << "the last item on the last whole row";
    }
    // Neither selectable nor with a bar: the wheel does nothing.
    IntrusivePtr<GUIList> list = List("", 10);
    list->SetScrollBar(false);
    EXPECT_FALSE(list->GetScrollBar());
    Frame({Motion(240, 135)});
    Frame({Wheel(1)});
    EXPECT_EQ(100, list->GetScrollPosition());
}

TEST_F(ListTest, TheListFollowsItsBar)
{
    for (const char* attributes : {"", R"(scrollbyline="1")"}) {
        IntrusivePtr<GUIList> list = List(attributes, 10);
        ASSERT_TRUE(list);
        list->SetScrollPosition(0);
        // The lower arrow: the bar at x 108, its arrows of 12 at the ends of its 100.
        Frame({Motion(348, 179)});
        Frame({Button(true)});
        Frame({Button(false)});
        EXPECT_EQ(20, list->GetScrollPosition()) << attributes;
        EXPECT_EQ(1, list->GetFirstVisibleItem()) << attributes;
        Frame({Motion(240, 135)});
    }
}

TEST_F(ListTest, TheSelectionBarSitsOnTheCursorsRowInsideTheBox)
{
    IntrusivePtr<GUIList> list = List(R"(cursorindex="2")", 10);
    ASSERT_TRUE(list);
    // Probes at x 50, away from the text; the box spans window rows 85 to 185.
    struct Case {
        int32_t scroll;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Item 2 at rows 40 to 60 of the box.
        {0, {{290, 135, kGreen, "item 2"}, {290, 115, kBlue, "item 1"}, {290, 155, kBlue, "item 3"}}},
        // Scrolled by 30: item 2 at 10 to 30.
        {30, {{290, 105, kGreen, "item 2"}, {290, 88, kBlue, "item 1"}, {290, 125, kBlue, "item 3"}}},
        // Scrolled by 55: item 2 cut by the top at 0 to 5.
        {55,
         {{290, 87, kGreen, "item 2's last rows"},
          {290, 95, kBlue, "item 3"},
          {290, 80, qvtest::kBlack, "above the box"}}},
        // Item 2 out of view: no bar anywhere.
        {90, {{290, 87, kBlue, "item 4"}, {290, 165, kBlue, "item 8"}, {290, 190, qvtest::kBlack, "below the box"}}},
    };
    for (const Case& c : cases) {
        list->SetScrollPosition(c.scroll);
        ExpectProbes(DrawnFrame(), c.probes, "list_scroll_" + std::to_string(c.scroll));
    }
}

TEST_F(ListTest, AListWithoutColoursIsTransparent)
{
    screen_ = OpenWith(
        R"(<list name="list" width="200" height="100" lineheight="20" cursorindex="1"><item>a</item><item>b</item></list>)");
    IntrusivePtr<GUIList> list = screen_->GetObjectAs<GUIList>("list");
    ASSERT_TRUE(list);
    EXPECT_EQ(0u, list->GetBackgroundColor());
    EXPECT_EQ(0u, list->GetSelectorColor());
    EXPECT_EQ(1, list->GetCursor());
    ExpectProbes(DrawnFrame(), {{290, 115, qvtest::kBlack, "the cursor's row"}, {290, 165, qvtest::kBlack, "the box"}},
                 "list_transparent");
}

TEST_F(ListTest, APanelDrawsTheBackgroundBehindTheRows)
{
    // The default theme's framed box, its centre in the panel's background colour.
    screen_ = OpenWith(R"(<list name="list" width="200" height="100" lineheight="20">
                            <panel name="frame0" bgcolor="0xFF0000FF"/><item>a</item></list>)");
    IntrusivePtr<GUIList> list = screen_->GetObjectAs<GUIList>("list");
    ASSERT_TRUE(list);
    ExpectProbes(DrawnFrame(),
                 {{290, 135, kBlue, "inside the frame"},
                  {240, 100, kBlue, "above the text"},
                  {240, 200, qvtest::kBlack, "below the box"}},
                 "list_panel");
}

TEST_F(ListTest, RowsAreAlignedAndTheCursorsRowIsShadowed)
{
    struct Case {
        const char* attributes;
        float x;
        int32_t otherShadow;
        uint32_t otherShadowColour;
    };
    const Case cases[] = {
        {R"(align="left")", -100, -1, 0},
        {R"(align="right")", 100, -1, 0},
        {R"(align="center" textshadowcolor="0xFF102030")", 0, 0, 0xFF102030u},
    };
    for (const Case& c : cases) {
        screen_ =
            OpenWith(std::string(R"(<list name="list" width="200" height="100" lineheight="20" cursorindex="1" )") +
                     c.attributes + "><item>a</item><item>b</item><item>c</item></list>");
        IntrusivePtr<GUIList> list = screen_->GetObjectAs<GUIList>("list");
        ASSERT_TRUE(list);
        for (int32_t row = 0; row < 6; ++row) {
            const GUIComponentPtr& line = list->GetLines()[row];
            EXPECT_FLOAT_EQ(c.x, line->GetPosition().x) << c.attributes;
            EXPECT_FLOAT_EQ(20.0f * row - 40, line->GetPosition().y) << c.attributes;
            EXPECT_EQ(static_cast<int32_t>(-c.x), line->GetXCenter()) << c.attributes;
            const TextStyle& style = line->GetTextStyle();
            EXPECT_EQ(row == 1 ? 0 : c.otherShadow, style.shadowType) << c.attributes << " row " << row;
            EXPECT_EQ(row == 1 ? 0xFF000000u : c.otherShadowColour, style.shadowColor) << c.attributes;
        }
    }
}

}  // namespace
}  // namespace widgettest
