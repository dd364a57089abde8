#pragma once
// What a component sees of the screen it lives on: the screen's layer and
// language, this frame's sampled input, the cursor and hint marks, the widgets
// registered on it and its script hook. GUIScreen is the one implementation;
// components reach it through this so that the two modules include each other
// in one direction only.
#include <cstdint>
#include <string>

#include "core/Counted.h"

class GUIBaseObject;
class GUIComponent;
class XMLElement;

// The screen's input of this frame and the previous one, in centred screen coordinates.
struct ScreenInput {
    int32_t mouseX = -1000, mouseY = -1000;
    int32_t previousMouseX = -10000, previousMouseY = -10000;
    int32_t touchX = -1000, touchY = -1000;
    int32_t previousTouchX = -10000, previousTouchY = -10000;
    int32_t pressedKey = 0;
    bool ctrl = false, shift = false;
    bool left = false, right = false, touchDown = false;
    bool previousLeft = false, previousRight = false, previousTouchDown = false;
    int32_t wheel = 0;
    // Set by the screen's first update after it loaded.
    bool started = false;
    bool receivesPointer = false;
    bool hintsEnabled = true;
    bool cursorDirty = true;
    bool hintDirty = true;
    int32_t pendingCursor = -1;
    // The top components under the mouse and the touch this frame.
    GUIComponent* topUnderMouse = nullptr;
    GUIComponent* topUnderTouch = nullptr;
};

class ComponentScreen {
public:
    virtual ~ComponentScreen() = default;

    virtual int32_t GetScreenLayer() const = 0;
    // The language is Chinese, Korean or Japanese (captions keep scale 1).
    virtual bool IsCJK() const = 0;
    virtual void ExecuteScript(const std::string& handler) = 0;
    // Builds the widget an element of that name declares under the component;
    // it registers itself.
    virtual void CreateWidget(const std::string& kind, GUIComponent& parent,
                                                     const XMLElement& element) = 0;
    virtual void RegisterObject(const IntrusivePtr<GUIBaseObject>& widget) = 0;
    virtual void UnregisterObject(GUIBaseObject* widget) = 0;
    // Detaches the widgets the component declared.
    virtual void DetachObjectsOf(GUIComponent* component) = 0;
    // A widget of the screen runs a pointer drag.
    virtual bool IsAnyDragging() const = 0;

    ScreenInput& Input() { return input_; }
    const ScreenInput& Input() const { return input_; }

protected:
    ScreenInput input_;
};
