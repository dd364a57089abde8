#pragma once
// The tab-strip widget: a row (or column) of tabs switched by pressing them,
// with close buttons, scroll buttons when the tabs do not fit, a line filling
// the rest of the strip and attention marks. It owns a tree of components under
// its parent component (a root, two scroll buttons and their marks, 30 tab
// slots with a caption and two close buttons each) and rebuilds their nodes
// whenever the tabs, the selection or the scroll position change.
//
// Its parts: construction, the tabs and the selection, input (GUITab.cpp); the
// rebuild that lays the tabs out (GUITabLayout.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUITabItem.h"
#include "gui/GUITabStyle.h"

class GUITab;
// A program's callback: the strip and a tab index.
using GUITabCallback = void (*)(const IntrusivePtr<GUITab>& tab, int32_t index);

class GUITab : public GUIBaseObject {
public:
    static constexpr int32_t kObjectType = kObjectTab;
    static constexpr int32_t kSlotCount = 30;
    enum Orientation : int32_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

    // Built from a component's "tabsheets" element; it registers itself.
    GUITab(GUIComponent* parent, const XMLElement& element);
    GUITab(GUIComponent* parent, const std::string& name);
    ~GUITab() override;

    int32_t GetType() const override { return kObjectType; }
    // Off its screen for good: its parts forget the screen too, so that a strip
    // held longer than its screen never reaches back into it.
    void Detach() override;

    bool Create(GUIComponent* parent, const IntrusivePtr<GUITabStyle>& style, float length, int32_t orientation);

    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();
    void InsertTab(const GUITabItemPtr& item, int32_t position);
    void DeleteTab(int32_t index);
    void SetSelected(int32_t index);
    void SetFirstVisible(int32_t index);
    GUITabItemPtr GetItem(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetCount(); }
    void SetEventCallback(int32_t id, GUITabCallback callback);

    int32_t GetSelected() const { return selected_; }
    int32_t GetFirstVisible() const { return firstVisible_; }
    int32_t GetLastVisible() const { return lastVisible_; }
    float GetLength() const { return length_; }
    float GetHeight() const { return height_; }
    float GetTotal() const { return total_; }
    float GetFrameBound() const { return frameBound_; }
    float GetCaptionStart() const { return captionStart_; }
    int32_t GetOrientation() const { return orientation_; }
    bool IsOverflowing() const { return overflowing_; }
    const IntrusivePtr<GUITabStyle>& GetStyle() const { return style_; }
    void SetAutoClose(bool on) { autoclose_ = on; }
    void SetAutoSwitch(bool on) { autoswitch_ = on; }
    void SetScrollEnabled(bool on) { enableScroll_ = on; }
    void SetTitleHorizontal(bool on) { titleHorizontal_ = on; }
    void SetExtraLineWidth(float width) { extraLineWidth_ = width; }
    void SetBackgroundColor(uint32_t argb) { backgroundColor_ = argb; }
    // The tab slot k (0 to 29) and the scroll buttons with their marks.
    const GUIComponentPtr& GetSlot(int32_t k) const { return slots_[k]; }
    const GUIComponentPtr& GetScrollButton(bool right) const { return right ? scrollRight_ : scrollLeft_; }
    const GUIComponentPtr& GetScrollMark(bool right) const { return right ? markRight_ : markLeft_; }
    const SceneNodePtr& GetLineNode() const { return line_; }

    // A component of the strip raised an event.
    void OnEvent(int32_t id, GUIComponent& component, int32_t x, int32_t y);

private:
    struct TabLook;
    // GUITab.cpp
    // A reference for the length of a call that may end the strip's life; none
    // while it is constructed (nobody holds it yet).
    IntrusivePtr<GUITab> Hold() { return IntrusivePtr<GUITab>(GetRefCount() > 0 ? this : nullptr); }
    void ReadElement(const XMLElement& element, float& length, Vector3& centre);
    GUIComponentPtr MakePart(GUIComponent& parent, const std::string& name, const SceneNodePtr& look, int64_t tag);
    void ReleaseParts();
    void Fire(int32_t id, int32_t index);
    void FireChange();
    // GUITabLayout.cpp
    void Rebuild();
    void ClampIndexes();
    bool PassSelectionOn();
    void ScrollBackIntoFill();
    void LayOut();
    void ShowTab(int32_t slot, int32_t index, float x, int32_t state);
    void PlaceCloseButtons(const GUIComponentPtr& slot, int32_t index, int32_t state, float w);
    void ShiftRightAligned(int32_t firstRight, int32_t lastSlot, float xEnd);
    void PlaceLine(float leftSum);
    void ShowScrollButtons(int32_t stop);
    bool ComputeOverflow() const;
    int32_t StateOf(int32_t index) const;
    // w of the width rule: the caption (or fixed) width plus the close button.
    float CaptionWidth(int32_t index, int32_t state) const;
    float TabWidth(int32_t index, int32_t state) const;
    float LeftStart() const;
    float LeftPart() const;
    float RightPart() const;
    SceneNodePtr BuildImage(int32_t part, int32_t index, float w, float x) const;

    int32_t updateDepth_ = 0;
    bool autoclose_ = false;
    bool autoswitch_ = true;
    bool enableScroll_ = true;
    std::vector<GUITabItemPtr> items_;
    IntrusivePtr<GUITabStyle> style_;
    uint32_t backgroundColor_ = 0;
    float length_ = 0;
    float height_ = 0;
    float total_ = 0;
    float extraLineWidth_ = 0;
    int32_t firstVisible_ = 0;
    int32_t selected_ = -1;
    int32_t lastVisible_ = -1;
    GUITabCallback callbacks_[kGUIEventCount] = {};
    GUIComponentPtr scrollLeft_, scrollRight_, markLeft_, markRight_;
    float frameBound_ = 0;
    float captionStart_ = 0;
    float scrollWidth_ = 0, scrollHeight_ = 0;
    int32_t orientation_ = kTop;
    bool titleHorizontal_ = true;
    bool overflowing_ = false;
    SceneNodePtr line_;
    GUIComponentPtr slots_[kSlotCount];
};

using GUITabPtr = IntrusivePtr<GUITab>;
