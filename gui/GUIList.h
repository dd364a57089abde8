#pragma once
// The list widget: text items in a clipped box, one text line per visible row,
// an optional selection bar (the cursor), an optional background panel and a
// vertical scroll bar shown while the items do not fit. Rows are reused: the
// list scrolls by moving its line root up by the part of a row scrolled away
// and giving each row the text of the item it shows now.
#include <cstdint>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "core/sigslot.h"
#include "gui/FrameStyle.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIScrollBar.h"

class GUIList;
// A program's callback: the list and the item the event concerns (-1 = none).
using GUIListCallback = void (*)(const IntrusivePtr<GUIList>& list, int32_t item);

class GUIList : public GUIBaseObject, public sigslot::has_slots {
public:
    static constexpr int32_t kObjectType = kObjectList;

    // Built from a component's "list" element; it registers itself.
    GUIList(GUIComponent* parent, const XMLElement& element);
    ~GUIList() override;

    int32_t GetType() const override { return kObjectType; }
    void Detach() override;

    bool Create(GUIComponent* parent, float width, float height, float lineHeight, int32_t font, int32_t align);
    void SetSize(float width, float height);

    void AddItem(const std::string& text);
    void InsertItem(int32_t index, const std::string& text);
    std::string GetItem(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetCount(); }
    void BeginUpdate() { updating_ = false; }
    void EndUpdate();

    void SetCursor(int32_t index);
    int32_t GetCursor() const { return cursor_; }
    void SetSelectable(bool selectable);
    bool IsSelectable() const { return selectable_; }
    void SetScrollByLine(bool byLine);
    bool IsScrollByLine() const { return scrollByLine_; }
    void SetScrollBar(bool on);
    const GUIScrollBarPtr& GetScrollBar() const { return scrollBar_; }

    void SetScrollPosition(int32_t pixels);
    int32_t GetScrollPosition() const { return scrollPosition_; }
    void ScrollToLine(int32_t line);
    void ScrollToEnd();
    int32_t GetFirstVisibleItem() const { return firstVisible_; }

    // The rows built: every row that can show at once, a partly visible one
    // above and below included.
    int32_t GetVisibleLineCount() const;
    // The rows that fit whole into the box.
    int32_t GetWholeLineCount() const;
    float GetTotalHeight() const { return static_cast<float>(items_.size()) * lineHeight_; }
    float GetLineHeight() const { return lineHeight_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }

    void SetEventCallback(int32_t id, GUIListCallback callback);

    const std::vector<GUIComponentPtr>& GetLines() const { return lines_; }
    const GUIComponentPtr& GetSelector() const { return selector_; }
    uint32_t GetBackgroundColor() const { return bgColor_; }
    uint32_t GetSelectorColor() const { return selectorColor_; }

    // What the components forward (their user data is the list).
    void OnComponentEvent(int32_t id, GUIComponent& component, int32_t x, int32_t y);
    // The scroll bar's change: the list follows its value.
    void OnScrollBarChange();

private:
    void Refresh();
    void RefreshLine(int32_t row);
    void BuildLines();
    void UpdateScrollBar();
    void RebuildBackground();
    bool ShowsEnd() const;
    // The scroll position that shows the last item at the bottom of the box.
    int32_t GetEndPosition() const;
    bool IsInteractive() const;
    void OnLinksChanged(int32_t);

    float width_ = 100.0f, height_ = 100.0f;
    bool scrollByLine_ = false;
    GUIListCallback callbacks_[kGUIEventCount] = {};
    FrameStyle frameStyle_;
    SceneNodePtr background_;
    int32_t textShadowType_ = -1;
    uint32_t textShadowColor_ = 0;
    int32_t align_ = 0;
    // Lists without these colours are transparent: no box, no selection bar.
    uint32_t bgColor_ = 0;
    uint32_t selectorColor_ = 0;
    bool updating_ = true;
    int32_t font_ = 1;
    GUIComponentPtr clipRoot_;
    GUIComponentPtr lineRoot_;
    GUIComponentPtr selector_;
    GUIScrollBarPtr scrollBar_;
    int32_t firstVisible_ = 0;
    int32_t scrollPosition_ = 0;
    int32_t cursor_ = -1;
    bool selectable_ = false;
    std::vector<std::string> items_;
    float lineHeight_ = 20.0f;
    float lastCursorFactor_ = 0.0f;
    std::vector<GUIComponentPtr> lines_;
};
