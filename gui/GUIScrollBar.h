#pragma once
// The scroll-bar widget: a track with an arrow at each end, a cursor (thumb)
// dragged along it and an optional indicator filling the track up to the
// cursor. It holds a value from 0 to its maximum and tells one callback of
// every change the user makes. A bar is built vertically; a horizontal one is
// the same tree turned by -90 degrees, so lengths are measured along the track
// and its start is the top, or the left end.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIScrollbarStyle.h"

class GUIScrollBar;
using GUIScrollBarPtr = IntrusivePtr<GUIScrollBar>;
using GUIScrollBarCallback = void (*)(const GUIScrollBarPtr& bar);

class GUIScrollBar : public GUIBaseObject {
public:
    static constexpr int32_t kObjectType = kObjectScrollBar;
    static constexpr float kHorizontalRotation = -1.5707964f;

    // Built from a component's "scrollbar" element; it registers itself.
    GUIScrollBar(GUIComponent* parent, const XMLElement& element);
    // Built by a widget from a style of the current theme.
    GUIScrollBar(GUIComponent* parent, const std::string& styleName, bool vertical, float size,
                 GUIScrollBarCallback callback);
    ~GUIScrollBar() override;

    bool Create(GUIComponent* parent, const IntrusivePtr<GUIScrollbarStyle>& style, bool vertical, float size);

    void SetValue(int32_t value, bool force = false);
    int32_t GetValue() const { return value_; }
    void SetMaxValue(int32_t maximum);
    int32_t GetMaxValue() const { return maximum_; }
    void SetPageStep(int32_t step);
    int32_t GetPageStep() const { return pageStep_; }
    void SetArrowStep(int32_t step);
    int32_t GetArrowStep() const { return arrowStep_; }
    void SetClickAsPageStep(bool on) { clickAsPageStep_ = on; }
    bool IsClickAsPageStep() const { return clickAsPageStep_; }
    void SetCursorFactor(float factor);
    float GetCursorFactor() const { return cursorFactor_; }
    void SetSize(float size);
    float GetSize() const { return size_; }
    void SetIndicator(bool on);
    // The bar's thickness across the track.
    float GetThickness() const { return arrowWidth_; }
    float GetTrackLength() const { return trackLength_; }
    float GetCursorLength() const { return cursorLength_; }
    bool IsVertical() const { return vertical_; }
    void SetCallback(GUIScrollBarCallback callback) { callback_ = callback; }
    // The widget that embeds the bar, for its callback.
    void SetOwner(void* owner) { owner_ = owner; }
    // The bar and its parts named after it ("_root", "_layer", "_arrow1", ...).
    void Rename(const std::string& name);
    const IntrusivePtr<GUIScrollbarStyle>& GetStyle() const { return style_; }
    const GUIComponentPtr& GetCursorComponent() const { return cursor_; }
    const GUIComponentPtr& GetArrow(int32_t which) const { return which == 1 ? arrow1_ : arrow2_; }
    const GUIComponentPtr& GetLayerComponent() const { return layer_; }
    const SceneNodePtr& GetIndicatorNode() const { return indicatorNode_; }

    void SetDragging(bool dragging) override;
    bool IsDragging() const override { return dragging_; }
    void SetHint(const std::string& hint) override;
    int32_t GetType() const override { return kObjectType; }

private:
    static GUIScrollBar* Of(const GUIComponentPtr& component);
    static void OnArrow(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnTrackClick(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnCursorPressed(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnCursorOut(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnLayerMove(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnLayerReleased(const GUIComponentPtr& component, int32_t x, int32_t y);

    void Rebuild();
    void MoveCursor(int32_t x, int32_t y, bool byPage);
    // The cursor's centre along the track; its looks shown later take the same place.
    void PlaceCursor(float along);
    float CursorAlong() const;
    void UpdateIndicator();
    void ReleaseParts();
    void NotifyChange();
    float Along(float x, float y) const { return vertical_ ? y : x; }

    GUIScrollBarCallback callback_ = nullptr;
    int32_t pageStep_ = 6;
    int32_t arrowStep_ = 1;
    bool clickAsPageStep_ = true;
    IntrusivePtr<GUIScrollbarStyle> style_;
    GUIComponentPtr arrow1_;
    GUIComponentPtr arrow2_;
    GUIComponentPtr cursor_;
    GUIComponentPtr layer_;
    SceneNodePtr backgroundNode_;
    SceneNodePtr indicatorNode_;
    bool indicator_ = true;
    bool vertical_ = true;
    int32_t maximum_ = 1;
    int32_t value_ = 0;
    float cursorFactor_ = 0.0f;
    float arrowWidth_ = 0.0f;
    float arrowHeight_ = 0.0f;
    float cursorThickness_ = 0.0f;
    float cursorLength_ = 0.0f;
    float size_ = 0.0f;
    float trackLength_ = 0.0f;
    float grabOffset_ = 0.0f;
    bool dragging_ = false;
};
