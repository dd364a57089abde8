#pragma once
// The grid widget: a scrolling set of items in cells, either a fixed grid of
// equal cells (type 0) or one column of rows as high as their items (type 1).
// Each cell shows a clone of its item's node over a quad in one of two
// alternating colours; a selector quad and a drop shadow mark the selected
// item, and the components declared inside the grid element follow its row.
// Cells are reused: scrolling moves the line root up by the part of the first
// row scrolled away and hands each cell the item it shows now.
#include <cstdint>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIScrollBar.h"

// One entry of a grid: the node its cell shows a clone of (may be absent), the
// cell's hint, whether it can be selected, and its height in a type-1 grid.
class GUIGridItem : public Counted {
public:
    GUIGridItem(const SceneNodePtr& node_, const std::string& hint_, bool selectable_, int32_t height_)
        : node(node_), hint(hint_), selectable(selectable_), height(height_)
    {
    }
    SceneNodePtr node;
    std::string hint;
    bool selectable;
    int32_t height;
};
using GUIGridItemPtr = IntrusivePtr<GUIGridItem>;

class GUIGrid;
// A program's callback: the grid and the item the event concerns (-1 = none).
using GUIGridCallback = void (*)(const IntrusivePtr<GUIGrid>& grid, int32_t item);

class GUIGrid : public GUIBaseObject {
public:
    static constexpr int32_t kObjectType = kObjectGrid;
    // Rows of a type-1 grid are at least this high.
    static constexpr int32_t kRowHeight = 16;

    // Built from a component's "grid" element; it registers itself.
    GUIGrid(GUIComponent* parent, const XMLElement& element);
    ~GUIGrid() override;

    int32_t GetType() const override { return kObjectType; }
    void Detach() override;

    // Appends an item and shows it.
    void AddItem(const SceneNodePtr& node, const std::string& hint, bool selectable, int32_t height);
    GUIGridItemPtr GetItem(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }

    void SelectItem(int32_t index);
    int32_t GetSelectedItem() const { return selectedItem_; }
    void SetSelectable(bool selectable);
    bool IsSelectable() const { return selectable_; }
    void SetScrollPosition(int32_t pixels);
    int32_t GetScrollPosition() const { return scrollPosition_; }
    int32_t GetFirstVisibleItem() const { return firstVisible_; }
    // The cursors over a cell of a selectable item and over any other cell.
    void SetCursors(int32_t itemCursor, int32_t emptyCursor);

    // The height of items a to b (clamped to the list).
    int32_t GetExtent(int32_t first, int32_t last) const;
    // The first item shown at a scroll offset and how much of it lies above.
    int32_t GetItemAt(int32_t offset, int32_t& remainder) const;
    // The height a row takes: for type 1 at least 16, the selected one taller
    // by the extra height's size; the cell height otherwise.
    int32_t GetRowHeight(int32_t item) const;

    void SetEventCallback(int32_t id, GUIGridCallback callback);

    int32_t GetGridType() const { return type_; }
    int32_t GetColumns() const { return columns_; }
    int32_t GetRows() const { return rows_; }
    float GetCellWidth() const { return cellWidth_; }
    float GetCellHeight() const { return cellHeight_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    float GetSelectedExtraHeight() const { return selectedExtraHeight_; }
    const std::vector<GUIComponentPtr>& GetCells() const { return cells_; }
    const std::vector<GUIComponentPtr>& GetFollowers() const { return followers_; }
    const GUIComponentPtr& GetSelector() const { return selector_; }
    const GUIScrollBarPtr& GetScrollBar() const { return scrollBar_; }

    // What the components forward (their user data is the grid).
    void OnComponentEvent(int32_t id, GUIComponent& component, int32_t x, int32_t y);
    // The scroll bar's change: the grid follows its value.
    void OnScrollBarChange();

private:
    void ComputeLayout(bool fixedCell);
    void Init();
    void Refresh();
    void ShowCell(int32_t index, float rowTop, float rowHeight, float remainder);
    void UpdateScrollBar();

    GUIScrollBarPtr scrollBar_;
    GUIComponentPtr clipRoot_;
    GUIComponentPtr lineRoot_;
    GUIComponentPtr selector_;
    float selectedExtraHeight_ = 0.0f;
    std::vector<GUIComponentPtr> followers_;
    std::vector<GUIGridItemPtr> items_;
    bool updating_ = false;
    int32_t type_ = 0;
    uint32_t bgColor_ = 0x55004488u;
    uint32_t cellColor1_ = 0x22000000u;
    uint32_t cellColor2_ = 0x44000000u;
    uint32_t selectorColor_ = 0x44FFFF00u;
    float scrollBarOffset_ = 2.0f;
    int32_t columns_ = 1, rows_ = 1;
    int32_t itemCursor_ = 0, emptyCursor_ = 0;
    int32_t firstVisible_ = 0;
    int32_t scrollPosition_ = 0;
    int32_t selectedItem_ = -1;
    bool selectable_ = false;
    int32_t layer_ = -1;
    GUIGridCallback callbacks_[kGUIEventCount] = {};
    float cellWidth_ = 0, cellHeight_ = 0, width_ = 0, height_ = 0;
    std::vector<GUIComponentPtr> cells_;
    // The item node each cell shows (null when none).
    std::vector<SceneNodePtr> cellNodes_;
    SceneNodePtr shadow_;
    float lastCursorFactor_ = 0.0f;
};
