// The screen's per-frame input pass: sample the input, mark the components
// under the pointer, run the component machines and the widgets, then choose
// the cursor and the hint.
#include <algorithm>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Config.h"
#include "engine/InputManager.h"
#include "engine/KeyCodes.h"
#include "engine/SceneGraph.h"
#include "engine/VexaTexture.h"
#include "gui/GUIManager.h"
#include "gui/GUIScreen.h"

namespace {

InputManager& Devices() { return *Singleton<InputManager>::Instance(); }

}  // namespace

// Screen coordinates here have their origin at the centre: on a screen 1024 wide, a device x of
// 612 becomes 612 - 512 = 100. The components and the hit areas are tested against these centred
// values, so raw device positions must not be mixed in.
void GUIScreen::SampleInput()
{
    Keyboard& keyboard = Devices().GetKeyboard();
    Mouse& mouse = Devices().GetMouse();
    Pointer& pointer = Devices().GetPointer();
    input_.ctrl = keyboard.IsKeyDown(KEY_LCONTROL) || keyboard.IsKeyDown(KEY_RCONTROL);
    input_.shift = keyboard.IsKeyDown(KEY_LSHIFT) || keyboard.IsKeyDown(KEY_RSHIFT);
    input_.pressedKey = keyboard.GetPressedKey();
    input_.wheel = mouse.GetWheel();
    input_.left = mouse.IsLeftButtonDown();
    input_.right = mouse.IsRightButtonDown();
    input_.touchDown = pointer.IsPressed();
    // The position is read once more on the pass where the touch ends, because previousTouchDown
    // is still set then. After that touchX and touchY keep their last values.
    if (input_.touchDown || input_.previousTouchDown) {
        input_.touchX = pointer.GetX() - static_cast<int32_t>(ScreenWidth / 2);
        input_.touchY = pointer.GetY() - static_cast<int32_t>(ScreenHeight / 2);
    }
}

void GUIScreen::DebugKeys()
{
    // Both mouse buttons and Ctrl must be held. Under that chord D steps through three states:
    // debug info off, info on, info with the extended overlay, then off again.
    if (!(input_.left && input_.right && input_.ctrl)) return;
    Config& config = *Singleton<Config>::Instance();
    if (input_.pressedKey == KEY_D) {
        if (!config.debugInfo) {
            config.debugInfo = true;
        } else if (!DebugOverlayExtended) {
            DebugOverlayExtended = true;
        } else {
            config.debugInfo = false;
            DebugOverlayExtended = false;
        }
    } else if (input_.pressedKey == KEY_O) {
        TextureIdleUnloading = true;
    }
}

void GUIScreen::CollectUnderPointer(std::vector<GUIComponent*>& out, bool touchToo) const
{
    // The list is emptied first, so a caller can pass the same vector again without mixing two
    // points.
    out.clear();
    if (touchToo) root_->CollectAt(input_.touchX, input_.touchY, out);
    else root_->CollectAt(input_.mouseX, input_.mouseY, out);
}

void GUIScreen::ChooseCursor(std::vector<GUIComponent*>& under, bool& collected)
{
    // A request of 0 or more wins over the components and is used up by setting -1. cursorDirty is
    // left as it is, so a pending choice by components still happens on a later pass.
    if (input_.pendingCursor >= 0) {
        SetCursor(input_.pendingCursor);
        input_.pendingCursor = -1;
        return;
    }
    if (!input_.cursorDirty) return;
    input_.cursorDirty = false;
    CollectUnderPointer(under, input_.touchDown);
    // Tells ChooseHint that the list is already filled for the point selected by touchDown.
    collected = true;
    GUIComponent* top = nullptr;
    for (GUIComponent* c : under)
        if (c->GetCursor() != 0 && c->IsVisible() && c->IsEnabled() && (!top || GUIComponent::IsAbove(*c, *top)))
            top = c;
    // With no candidate the cursor goes back to 0 only if this screen owns it or nobody does, so
    // another screen's cursor is not overwritten.
    if (top) SetCursor(top->GetCursor());
    else if (CursorOwnerScreenId == GetId() || CursorOwnerScreenId == 0) SetCursor(0);
}

void GUIScreen::ChooseHint(std::vector<GUIComponent*>& under, bool collected)
{
    if (!input_.hintsEnabled || !input_.hintDirty) return;
    input_.hintDirty = false;
    const bool touch = input_.touchDown || input_.previousTouchDown;
    // On the pass where a touch ends, touch is true but touchDown is false: the cursor's list was
    // taken at the mouse, while the hint needs the touch point, so it is collected again.
    if (!collected || touch != input_.touchDown) CollectUnderPointer(under, touch);
    GUIComponent* top = nullptr;
    for (GUIComponent* c : under)
        if (c->IsVisible() && (c->IsEnabled() || c->IsForceHint()) && (!top || GUIComponent::IsAbove(*c, *top)))
            top = c;
    GUIManager& manager = *Singleton<GUIManager>::Instance();
    // A hint node takes precedence over hint text. With no component on top, an empty text and a
    // null node are passed.
    if (top && top->GetHintNode()) manager.ShowHint(std::string(), top->GetHintNode());
    else manager.ShowHint(top ? top->GetHint() : std::string(), SceneNodePtr());
}

void GUIScreen::ProcessInput()
{
    // Handlers run below may release the screen, so this reference holds it until the pass
    // returns.
    const GUIScreenPtr self(this);
    Core& core = *Singleton<Core>::Instance();
    if (!input_.started || !core.IsActive() || !root_->GetNode() || !root_->GetNode()->IsAlive()) return;
    const int64_t now = core.GetSystemTimer()->GetNow();
    // Runs at most once for each timer value, so a second call within the same tick does nothing.
    if (lastInput_ >= now) return;
    lastInput_ = now;

    GUIManager& manager = *Singleton<GUIManager>::Instance();
    ScreenPtr exclusive = manager.FindScreenByMode(kModeExclusive);
    // An exclusive screen takes the pointer from all others; without one, the top screen and
    // background screens receive it.
    input_.receivesPointer = exclusive ? exclusive->GetId() == GetId() : IsTop() || GetMode() == kModeBackground;

    Mouse& mouse = Devices().GetMouse();
    input_.mouseX = mouse.GetX() - static_cast<int32_t>(ScreenWidth / 2);
    input_.mouseY = mouse.GetY() - static_cast<int32_t>(ScreenHeight / 2);
    if (!IsInHitArea(Vector2(static_cast<float>(input_.mouseX), static_cast<float>(input_.mouseY)))) {
        // Marks both choices as due, so they are made afresh when the mouse returns. Leaving
        // before SampleInput also keeps the button and touch states of the last full pass.
        input_.cursorDirty = true;
        input_.hintDirty = true;
        return;
    }
    SampleInput();

    if (input_.pressedKey == KEY_TAB && !input_.ctrl) MoveFocus(true, !input_.shift);
    // Typed characters go to the focused edit box; without one they are dropped.
    if (!AttachedEditBoxes().empty() && !GetFocusedEditBox()) {
        Keyboard& keyboard = Devices().GetKeyboard();
        while (keyboard.GetChar() != 0) {
        }
    }
    DebugKeys();

    input_.topUnderMouse = nullptr;
    input_.topUnderTouch = nullptr;
    root_->UpdateHover();
    root_->UpdateInput();
    // A widget's Update may register or unregister widgets. Iterating over a copy keeps the loop
    // valid, and its counted pointers keep each widget alive.
    const std::vector<GUIBaseObjectPtr> objects = objects_;
    for (const GUIBaseObjectPtr& object : objects) object->Update();

    input_.previousMouseX = input_.mouseX;
    input_.previousMouseY = input_.mouseY;
    input_.previousTouchX = input_.touchX;
    input_.previousTouchY = input_.touchY;

    if (input_.receivesPointer) {
        std::vector<GUIComponent*> under;
        bool collected = false;
        ChooseCursor(under, collected);
        ChooseHint(under, collected);
    }
    // Releases are found by comparing with the previous pass, so this must come before the
    // previous states are overwritten. The press is cleared last, after components and widgets
    // have had their turn with it.
    const bool leftWentUp = !input_.left && input_.previousLeft;
    const bool touchEnded = !input_.touchDown && input_.previousTouchDown;
    if (leftWentUp || touchEnded) root_->ClearPress();
    input_.previousLeft = input_.left;
    input_.previousRight = input_.right;
    input_.previousTouchDown = input_.touchDown;
}
