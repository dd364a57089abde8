#pragma once
// Tab strips on fixture screens: the strip's own callbacks recorded with their
// ids and tab indexes, and the geometry of the default theme's tab style.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DefaultThemeWindow.h"
#include "gui/GUITab.h"

namespace widgettest {

struct TabCall {
    int32_t id;
    int32_t index;
    bool operator==(const TabCall& other) const { return id == other.id && index == other.index; }
};
inline std::ostream& operator<<(std::ostream& out, const TabCall& call)
{
    return out << "{" << call.id << ", " << call.index << "}";
}

inline std::vector<TabCall>& TabCalls()
{
    static std::vector<TabCall> calls;
    return calls;
}

template <int32_t Id>
void RecordTab(const GUITabPtr&, int32_t index)
{
    TabCalls().push_back(TabCall{Id, index});
}

template <int32_t... Ids>
void RecordTabCalls(GUITab& tab, std::integer_sequence<int32_t, Ids...>)
{
    (tab.SetEventCallback(Ids, &RecordTab<Ids>), ...);
}

// The ids a program watches: change, close, before and after a switch.
inline void RecordTabCalls(GUITab& tab)
{
    RecordTabCalls(tab, std::integer_sequence<int32_t, kEventChange, kEventTabClose, kEventBeforeSwitch,
                                              kEventAfterSwitch>());
    TabCalls().clear();
}

// The default theme's tab style: side pieces 6 wide (the frame), caption bound
// 6, so a tab is its caption's width w plus 23; pieces 22 high, the strip 18
// thick; a caption starts 12 in.
constexpr float kFrame = 6, kCaptionBound = 6, kCaptionStart = 12, kThickness = 18;
constexpr float TabWidthOf(float w) { return 2 * kFrame + 2 * kCaptionBound + w - 1; }

// Opaque theme colours.
const qvtest::Rgb kTabFill{50, 50, 50}, kTabHover{60, 90, 130}, kTabSelected{100, 100, 100};
const qvtest::Rgb kLine{230, 230, 230}, kMark{255, 150, 0}, kClose{120, 120, 120}, kCloseOver{200, 60, 40};
const qvtest::Rgb kScroll{40, 40, 40}, kScrollOver{80, 80, 80}, kCaptionText{232, 232, 232};

// An "item" element.
inline std::string Item(const std::string& caption, const std::string& attributes = std::string())
{
    return "<item caption=\"" + caption + "\" " + attributes + "/>";
}

// n items of a fixed width, selected too unless the attributes say otherwise;
// captions "t0", "t1", ...
inline std::string Items(int n, int width, const std::string& attributes = std::string())
{
    const std::string w = std::to_string(width);
    std::string fixed = "width=\"" + w + "\" ";
    if (attributes.find("selectedwidth") == std::string::npos) fixed += "selectedwidth=\"" + w + "\" ";
    std::string items;
    for (int i = 0; i < n; ++i) items += Item("t" + std::to_string(i), fixed + attributes);
    return items;
}

// A strip named "tabs" of the default style centred at (0, y).
inline std::string Strip(float length, const std::string& items, const std::string& attributes = std::string(),
                         int y = -60)
{
    return "<tabsheets name=\"tabs\" style=\"tabsheets\" width=\"" + std::to_string(static_cast<int>(length)) + "\" " +
           attributes + "><position><x>0</x><y>" + std::to_string(y) + "</y></position>" + items + "</tabsheets>";
}

class TabTest : public ThemedWindowTest {
protected:
    void TearDown() override
    {
        tabs_.reset();
        screen_.reset();
        ThemedWindowTest::TearDown();
        TabCalls().clear();
    }
    GUITab& OpenStrip(const std::string& strip)
    {
        // A file name of its own: the repository keeps each file's first text.
        static int opened = 0;
        screen_ = OpenWith("tabs" + std::to_string(++opened) + ".xml", strip);
        tabs_ = screen_->GetObjectAs<GUITab>("tabs");
        EXPECT_TRUE(tabs_) << "no tab strip";
        if (tabs_) RecordTabCalls(*tabs_);
        return *tabs_;
    }
    // The tab indexes the 30 slots show, -1 for a hidden slot, up to the last shown one.
    std::vector<int> ShownIndexes() const
    {
        std::vector<int> shown;
        for (int32_t k = 0; k < GUITab::kSlotCount; ++k)
            shown.push_back(tabs_->GetSlot(k)->IsOwnVisible() ? static_cast<int>(tabs_->GetSlot(k)->GetTag()) : -1);
        while (!shown.empty() && shown.back() == -1) shown.pop_back();
        return shown;
    }
    // The slot node's x in the strip.
    float SlotX(int32_t k) const { return tabs_->GetSlot(k)->GetNode()->GetPosition().x; }

    GUIScreenPtr screen_;
    GUITabPtr tabs_;
};

}  // namespace widgettest
