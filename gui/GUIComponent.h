#pragma once
// One element of a screen's component tree: a hit box with a scene node (its
// look), an optional caption, a hint, flags, per-event visuals, callbacks and
// handler strings, and child components. Every look, the first one included,
// is an event visual whose node template is cloned in place of the current node
// when its event is raised.
//
// Its parts: the tree, the XML format and the flags (GUIComponent.cpp), the
// visuals and the caption (GUIComponentVisuals.cpp), raising events and the
// per-frame input machine (GUIComponentInput.cpp).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Counted.h"
#include "core/XMLElement.h"
#include "engine/EventData.h"
#include "engine/SceneNode.h"
#include "gui/ComponentScreen.h"
#include "gui/GUIEvents.h"
#include "gui/TextStyle.h"

class GUIComponent;
using GUIComponentPtr = IntrusivePtr<GUIComponent>;
// A program's callback: the component (the caller holds a reference) and the
// event's position in centred screen coordinates.
using GUIEventCallback = void (*)(const GUIComponentPtr& component, int32_t x, int32_t y);

class GUIComponent : public Counted, public Named {
public:
    using Children = std::vector<GUIComponentPtr>;

    // An empty component (a screen's root).
    GUIComponent();
    // Loaded from a component file under a parent on a screen.
    GUIComponent(GUIComponent* parent, const std::string& file);
    // Loaded from an element under a parent on a screen.
    GUIComponent(GUIComponent* parent, const XMLElement& element);
    // A widget's part: a clone of the template (or an empty node) as its create visual.
    GUIComponent(GUIComponent* parent, int32_t type, const SceneNodePtr& nodeTemplate);
    ~GUIComponent() override;
    GUIComponent(const GUIComponent&) = delete;
    GUIComponent& operator=(const GUIComponent&) = delete;

    // --- the format and the tree ---
    bool LoadFromXML(const XMLElement& element);
    // A visual element's name and visual; false without both.
    static bool ParseEventElement(const XMLElement& element, const std::string& screenFile, std::string& name,
                                  std::string& sound, KeyframeNodePtr& node);
    GUIComponentPtr FindChild(const std::string& name) const;
    bool RemoveChild(const GUIComponent* child);
    void RemoveAllChildren();
    void AppendChild(const GUIComponentPtr& child);
    void Detach();
    const Children& GetChildren() const { return children_; }
    GUIComponent* GetParent() const { return parent_; }
    ComponentScreen* GetScreen() const { return screen_; }
    void SetScreen(ComponentScreen* screen) { screen_ = screen; }

    // --- flags, geometry and data ---
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    bool IsOwnEnabled() const { return enabled_; }
    bool IsOwnVisible() const { return visible_; }
    bool IsEnabled() const;
    bool IsVisible() const;
    int32_t GetLayer() const;
    void SetLayer(int32_t layer);
    int32_t GetType() const { return type_; }
    void SetType(int32_t type) { type_ = type; }
    int32_t GetCursor() const { return cursor_; }
    void SetCursor(int32_t id);
    int32_t GetHotkey() const { return hotkey_; }
    void SetHotkey(int32_t key) { hotkey_ = key; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    void SetWidth(int32_t w) { width_ = w; }
    void SetHeight(int32_t h) { height_ = h; }
    void SetCenter(int32_t x, int32_t y)
    {
        xCenter_ = x;
        yCenter_ = y;
    }
    int32_t GetXCenter() const { return xCenter_; }
    int32_t GetYCenter() const { return yCenter_; }
    int64_t GetTag() const { return tag_; }
    void SetTag(int64_t tag) { tag_ = tag; }
    void* GetUserData() const { return userData_; }
    void SetUserData(void* data) { userData_ = data; }
    bool IsAutoHitArea() const { return autoHitArea_; }
    void FitHitArea();
    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& text);
    const SceneNodePtr& GetHintNode() const { return hintNode_; }
    void SetHintNode(const SceneNodePtr& node) { hintNode_ = node; }
    bool IsForceHint() const { return forceHint_; }
    void SetForceHint(bool on) { forceHint_ = on; }
    TextStyle& GetTextStyle() { return style_; }
    const std::map<std::string, std::string>& GetParameters() const { return parameters_; }
    std::string GetParameter(const std::string& name) const;
    // Where the node hangs when it is not under the parent's node (a widget's own node).
    void SetHostNode(SceneNode* host) { hostNode_ = host; }
    // A widget's node kept under this component's node whichever visual shows.
    void AttachWidgetNode(const SceneNodePtr& node);
    void DetachWidgetNode(const SceneNodePtr& node);

    // --- nodes, visuals and the caption ---
    const SceneNodePtr& GetNode() const { return node_; }
    const SceneNodePtr& GetCaptionNode() const { return captionNode_; }
    Vector3 GetPosition() const;
    void SetPosition(float x, float y, float z);
    void SetEventCallback(int32_t id, GUIEventCallback callback);
    void SetEventHandler(int32_t id, const std::string& handler);
    void SetEventData(int32_t id, const IntrusivePtr<EventData>& visual, const std::string& sound = std::string());
    bool GetEventData(const std::string& name, std::string& sound, KeyframeNodePtr& node) const;
    bool HasEventData(const std::string& name) const { return visuals_.count(name) != 0; }
    bool PlayEventVisualByName(const std::string& name);
    void SetCaption(const std::string& text);
    const std::string& GetCaption() const { return caption_; }
    // Every node of the sub-tree shown as the components' flags say.
    void RefreshNodeVisibility();

    // --- events and input ---
    void SendEvent(int32_t id, int32_t x, int32_t y);
    virtual bool HitTest(int32_t x, int32_t y) const;
    void UpdateHover();
    // The descendants hit at the point, in depth-first pre-order.
    void CollectAt(int32_t x, int32_t y, std::vector<GUIComponent*>& out) const;
    static bool IsAbove(const GUIComponent& a, const GUIComponent& b);
    void UpdateInput();
    void Reset();
    void ClearPress();
    bool IsMouseOver() const { return mouseOver_; }
    bool IsHovered() const { return hover_; }

private:
    struct Visual {
        IntrusivePtr<EventData> data;
        std::string sound;
    };
    void InitDefaults();
    void ReadElement(const std::string& name, const XMLElement& item);
    void ReadInclude(const XMLElement& item);
    void PlayEventVisual(const Visual& visual);
    // The caption built again from the stored text (no change event).
    void ApplyCaption();
    void HangNode(const SceneNodePtr& node);
    void UnhangNode(const SceneNodePtr& node);
    void ClearTouchPress();
    void MarkCursorDirty();
    void MarkHintDirty();
    bool WaitsForVisual();
    void UpdateTouch(int64_t now, bool active);
    void UpdateMouse(int64_t now, bool active);
    void UpdateHotkey();
    // The hold repeat's next interval: 600, then 200, 190, 180 ... never under 20.
    static int32_t NextHoldInterval(int32_t interval);

    GUIComponent* parent_ = nullptr;
    ComponentScreen* screen_ = nullptr;
    SceneNode* hostNode_ = nullptr;
    TextStyle style_;

    // The input machine.
    bool mouseOver_ = false, touchOver_ = false;
    bool mouseWasOver_ = false, touchWasDown_ = false, leftWasDown_ = false, rightWasDown_ = false;
    bool hover_ = false;
    bool dirty_ = false;
    bool pressActive_ = false, dragStarted_ = false;
    int32_t pressX_ = 0, pressY_ = 0;
    int64_t holdTime_ = 0;
    bool touchPressActive_ = false;
    int32_t touchPressX_ = 0, touchPressY_ = 0;
    int64_t touchHoldTime_ = 0;
    int32_t holdInterval_ = 600;
    int32_t lastReleaseX_ = -1000, lastReleaseY_ = -1000;
    int64_t lastReleaseTime_ = 0;

    void* userData_ = nullptr;
    int32_t type_ = -1;
    int32_t cursor_ = 0;
    int32_t hotkey_ = 0;
    int32_t width_ = 0, height_ = 0;
    int64_t tag_ = 0;
    bool enabled_ = true, visible_ = true;
    std::string hint_;
    SceneNodePtr hintNode_;
    std::string caption_;
    int32_t xCenter_ = 0, yCenter_ = 0;
    bool forceHint_ = false;
    bool hasLayer_ = false;
    int32_t layer_ = -1;
    bool hotkeyArmed_ = false, hotkeyDown_ = false;
    bool autoHitArea_ = false;
    SceneNodePtr node_;
    SceneNodePtr captionNode_;
    Children children_;
    std::vector<SceneNodePtr> widgetNodes_;
    std::map<std::string, Visual> visuals_;
    std::map<std::string, std::string> parameters_;
    GUIEventCallback callbacks_[kGUIEventCount] = {};
    std::string handlers_[kGUIEventCount];
};
