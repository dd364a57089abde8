#pragma once
// The scroll-area widget: a clipped viewport over components laid out freely
// by the screen file. It measures the content's bounding box, scrolls it by the
// wheel, by dragging the content, by its own scroll bars and by autoscroll
// while the mouse rests near an edge, and aligns content smaller than itself.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "gui/FrameStyle.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIScrollBar.h"

class GUIScrollArea;
using GUIScrollAreaPtr = IntrusivePtr<GUIScrollArea>;
using GUIScrollAreaCallback = void (*)(const GUIScrollAreaPtr& area);

class GUIScrollArea : public GUIBaseObject {
public:
    static constexpr int32_t kObjectType = kObjectScrollArea;

    struct Point {
        int32_t x = 0, y = 0;
    };
    // Scrolling by the mouse resting near an edge, along one axis.
    struct Autoscroll {
        bool enabled = false;
        float hitArea = 50.0f;
        float speed = 80.0f;
    };

    // Built from a component's "scrollarea" element; it registers itself.
    GUIScrollArea(GUIComponent* parent, const XMLElement& element);
    ~GUIScrollArea() override;

    void Init(GUIComponent* parent);
    void SetSize(int32_t width, int32_t height, bool force);
    // Removes every content component and scrolls back to 0.
    void Clear();
    void ScrollHorizontal(int32_t x);
    void ScrollVertical(int32_t y);
    // Measures the content again, widened by the margins.
    void UpdateContentBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void UpdateContentOrigin();
    void UpdateScrollBars();
    void SetHorizontalScrollBar(bool wanted);
    void SetVerticalScrollBar(bool wanted);
    void SetVisible(bool visible);
    Point GetLeftTop() const;
    Point GetRightBottom() const;
    // Where the root's parent lies on the screen: what the root's position is relative to.
    Point ParentOffset() const;
    // A program's callback for a GUI event of the area's root (11: the scroll changed).
    void SetEventCallback(int32_t id, GUIScrollAreaCallback callback);
    // The content is measured again at the next update.
    void MarkContentChanged() { contentChanged_ = true; }

    int32_t GetScrollX() const { return scrollX_; }
    int32_t GetScrollY() const { return scrollY_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetContentWidth() const { return contentWidth_; }
    int32_t GetContentHeight() const { return contentHeight_; }
    int32_t GetWheelStep() const { return wheelStep_; }
    uint32_t GetBackgroundColor() const { return backgroundColor_; }
    int32_t GetHorizontalAlign() const { return horizontalAlign_; }
    int32_t GetVerticalAlign() const { return verticalAlign_; }
    const Autoscroll& GetHorizontalAutoscroll() const { return autoscrollH_; }
    const Autoscroll& GetVerticalAutoscroll() const { return autoscrollV_; }
    void SetDragToScroll(bool on) { dragToScroll_ = on; }
    const GUIScrollBarPtr& GetHorizontalBar() const { return barH_; }
    const GUIScrollBarPtr& GetVerticalBar() const { return barV_; }
    // The parent of the content components.
    const GUIComponentPtr& GetContentRoot() const { return lineRoot_; }

    void SetDragging(bool dragging) override;
    bool IsDragging() const override { return dragging_; }
    int32_t GetType() const override { return kObjectType; }
    void Detach() override;
    void Update() override;

private:
    static GUIScrollArea* Of(const GUIComponentPtr& component);
    template <int32_t Id>
    static void OnRootEvent(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnLayerMove(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnLayerReleased(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnBarChange(const GUIScrollBarPtr& bar);

    void ReadElement(const XMLElement& element, Vector3& centre);
    // The scroll along one axis: clamped, aligned when the content is shorter.
    int32_t Scroll(int32_t to, int32_t size, int32_t contentSize, int32_t align, int32_t alignEnd, int32_t& offset) const;
    void NotifyChange();
    Point PointerPosition() const;
    void RebuildBackground();
    void RebuildPanel();
    void UpdateBar(const GUIScrollBarPtr& bar, bool vertical);
    GUIScrollBarPtr CreateBar(bool vertical);

    GUIScrollBarPtr barV_;
    GUIScrollBarPtr barH_;
    GUIComponentPtr clipRoot_;
    GUIComponentPtr lineRoot_;
    GUIComponentPtr layer_;
    Point lastDrag_;
    Autoscroll autoscrollH_;
    Autoscroll autoscrollV_;
    int32_t horizontalAlign_ = -1;
    int32_t verticalAlign_ = -1;
    bool dragToScroll_ = true;
    bool dragging_ = false;
    bool wantH_ = true;
    bool wantV_ = true;
    float lastFactorV_ = 0.0f;
    float lastFactorH_ = 0.0f;
    uint32_t backgroundColor_ = 0x55004488u;
    float barOffsetH_ = 2.0f;
    float barOffsetV_ = 2.0f;
    int32_t scrollX_ = 0, scrollY_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t contentWidth_ = 0, contentHeight_ = 0;
    Point origin_;
    Point contentLeftTop_, contentRightBottom_;
    int32_t wheelStep_ = 10;
    GUIScrollAreaCallback callbacks_[kGUIEventCount] = {};
    FrameStyle frameStyle_;
    SceneNodePtr panelNode_;
    SceneNodePtr backgroundNode_;
    bool contentChanged_ = false;
    int64_t lastUpdate_ = 0;
    float remainderX_ = 0.0f, remainderY_ = 0.0f;
};
