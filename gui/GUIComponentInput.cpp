// Raising events and the per-frame input machine of a component. Every event
// may take the component off its screen (a callback may detach it): the
// machine stops for this component as soon as it has no screen after one.
#include <cstdlib>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/InputManager.h"
#include "engine/SceneGraph.h"
#include "gui/GUIComponent.h"

namespace {

// The hold, double click and input block checks below all compare against this one clock.
int64_t SystemNow() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

Keyboard& TheKeyboard() { return Singleton<InputManager>::Instance()->GetKeyboard(); }

}  // namespace

void GUIComponent::MarkCursorDirty()
{
    // Only a screen that receives the pointer is marked; without a screen the call does nothing.
    if (screen_ && screen_->Input().receivesPointer) screen_->Input().cursorDirty = true;
}

void GUIComponent::MarkHintDirty()
{
    if (screen_ && screen_->Input().hintsEnabled && screen_->Input().receivesPointer) screen_->Input().hintDirty = true;
}

// The state is read on entry, then the event's own effects run, then its visual plays, and last
// come the callback and the script. Each stage may detach the component, so screen_ is tested
// again before the next one uses it.
void GUIComponent::SendEvent(int32_t id, int32_t x, int32_t y)
{
    if (!screen_) return;
    // The component may be released by what the event sets off. One still being
    // constructed has no reference yet and must not be deleted by this one.
    const GUIComponentPtr self(GetRefCount() > 0 ? this : nullptr);
    const bool under = mouseOver_ || touchOver_;
    if (id == kEventMouseOut || id == kEventCreate || id == kEventDestroy ||
        ((id == kEventDisable || id == kEventHide) && under)) {
        MarkCursorDirty();
        MarkHintDirty();
    }

    const std::string name = GUIEventName(id);
    auto found = visuals_.find(name);
    const Visual* visual = found == visuals_.end() ? nullptr : &found->second;
    // Taken before the switch, because a destroy clears enabled_ on the way and its callback must
    // still run.
    const bool visible = IsVisible(), enabled = IsEnabled(), active = visible && enabled;

    switch (id) {
    case kEventMouseIn:
        if (active) {
            const ScreenInput& input = screen_->Input();
            if (input.receivesPointer && (cursor_ != 0 || !input.cursorDirty)) screen_->Input().cursorDirty = true;
            // Entering with a button or finger already down shows the pressed look, if there is
            // one, in place of the mouse-in look.
            if (input.left || input.touchDown) {
                auto pressed = visuals_.find(GUIEventNames[kEventLeftPressed]);
                if (pressed != visuals_.end()) visual = &pressed->second;
            }
            hover_ = true;
        }
        // forceHint_ lets a visible but disabled component count as hovered so that its hint can
        // show. Its callback still does not run, as that needs enabled.
        if (screen_->Input().hintsEnabled && screen_->Input().receivesPointer && visible && (enabled || forceHint_)) {
            if (!hint_.empty() || hintNode_) screen_->Input().hintDirty = true;
            hover_ = true;
        }
        break;
    case kEventMouseOut:
        // A hold time of 0 stops the mouse hold repeat until the next press sets it again.
        holdTime_ = 0;
        if (visible && (enabled || forceHint_)) hover_ = false;
        break;
    case kEventCreate:
        // With dirty_ set, WaitsForVisual holds back this component's own input until the visual's
        // keyframes have passed.
        if (visual) dirty_ = true;
        break;
    case kEventDestroy: {
        // The children first: each takes its own values while this one is
        // still enabled, so that every destroy callback of the tree runs.
        const Children children = children_;
        // The loop runs over a copy, because a child's callback may change children_ while it is
        // being walked.
        for (const GUIComponentPtr& child : children) child->SendEvent(kEventDestroy, kNoEventPosition, kNoEventPosition);
        enabled_ = false;
        if (!screen_) return;
        // The visual below is looked up again: a child's callback may have changed the map.
        found = visuals_.find(name);
        visual = found == visuals_.end() ? nullptr : &found->second;
        break;
    }
    case kEventEnable:
        dirty_ = true;
        // The caption is built differently for a disabled component, so it is rebuilt here even
        // when the event has no visual.
        ApplyCaption();
        break;
    case kEventDisable:
        hover_ = false;
        dirty_ = true;
        ApplyCaption();
        break;
    default:
        break;
    }
    if (!screen_) return;

    // The four listed events play their visual even on an inactive component: a disable, for
    // instance, arrives after SetEnabled has already cleared enabled_.
    if (visual && (active || id == kEventCreate || id == kEventDestroy || id == kEventEnable || id == kEventDisable)) {
        // Played from a copy, so that nothing depends on the map entry while the nodes are being
        // exchanged.
        const Visual copy = *visual;
        PlayEventVisual(copy);
        if (!screen_) return;
        if (autoHitArea_) FitHitArea();
    }

    // The values from before the event: a destroy has disabled the component by now.
    if (visible && enabled) {
        // Without a reference of its own the component cannot be handed to a callback, so none
        // runs during construction. The script after it needs a fresh screen test, since the
        // callback may have detached the component.
        if (callbacks_[id] && self) callbacks_[id](self, x, y);
        if (!handlers_[id].empty() && screen_) screen_->ExecuteScript(handlers_[id]);
    }

    // A click whose callback hid the component leaves it hovered: it shows its mouse-out look.
    if (id == kEventClick && hover_ && !IsVisible() && screen_) {
        if (IsEnabled()) PlayEventVisualByName(GUIEventNames[kEventMouseOut]);
        hover_ = false;
    }
}

// The flag changes before the event, so whatever the event runs sees the new state. Setting the
// value it already has raises nothing.
void GUIComponent::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Reset();
    SendEvent(enabled ? kEventEnable : kEventDisable, kNoEventPosition, kNoEventPosition);
    // Forgets the finger's press, so that lifting it later raises no click.
    if (screen_ && !enabled) ClearTouchPress();
}

void GUIComponent::SetVisible(bool visible)
{
    if (visible == visible_) return;
    // visible_ is only this component's own flag. The answer of IsVisible before and after tells
    // whether anything changed on screen, and only then is the cursor marked, provided the area is
    // not empty.
    const bool wasShown = IsVisible();
    visible_ = visible;
    Reset();
    SendEvent(visible ? kEventShow : kEventHide, kNoEventPosition, kNoEventPosition);
    if (!screen_) return;
    if (!visible_) {
        // Plays the look alone, by name: no mouse-out event is raised and no callback runs.
        if (hover_ && IsEnabled()) PlayEventVisualByName(GUIEventNames[kEventMouseOut]);
        hover_ = false;
        ClearTouchPress();
    }
    RefreshNodeVisibility();
    if (wasShown != IsVisible() && width_ > 0 && height_ > 0) MarkCursorDirty();
}

void GUIComponent::ClearTouchPress()
{
    touchPressActive_ = false;
    touchHoldTime_ = 0;
}

// The edges are outside and the halves are whole numbers: with a width of 100 centred on x = 200,
// 151 to 249 hit while 150 and 250 miss. A width or height of 1 halves to 0 and is never hit.
bool GUIComponent::HitTest(int32_t x, int32_t y) const
{
    if (width_ == 0 || height_ == 0) return false;
    const Vector3 world = node_ ? node_->GetWorldPosition() : Vector3();
    const float cx = world.x + static_cast<float>(xCenter_), cy = world.y + static_cast<float>(yCenter_);
    if (!(std::abs(static_cast<float>(x) - cx) < static_cast<float>(width_ / 2) &&
          std::abs(static_cast<float>(y) - cy) < static_cast<float>(height_ / 2)))
        return false;
    if (!node_) return true;
    // The clip of the node and its ancestors: what a viewport cut away takes no pointer.
    float x1, y1, x2, y2;
    node_->GetClipRect(x1, y1, x2, y2);
    // A clip no larger than 1 in both directions counts as no clip. The rectangle is relative to
    // the node's world position, hence the subtraction before comparing.
    if (x2 - x1 > 1.0f || y2 - y1 > 1.0f) {
        const float px = static_cast<float>(x) - world.x, py = static_cast<float>(y) - world.y;
        if (px < x1 || px > x2 || py < y1 || py > y2) return false;
    }
    return true;
}

// Must run before UpdateInput, which reads mouseOver_ and touchOver_. Overlapping components can
// all be under the pointer at once; only topUnderMouse and topUnderTouch single one out, and only
// visible components with a node compete for them. Children are visited even when the parent is
// missed, as they may reach beyond it.
void GUIComponent::UpdateHover()
{
    if (!screen_) return;
    ScreenInput& input = screen_->Input();
    mouseOver_ = HitTest(input.mouseX, input.mouseY);
    touchOver_ = input.touchDown && HitTest(input.touchX, input.touchY);
    if (IsVisible() && node_) {
        auto above = [this](GUIComponent* top) { return !top || !top->node_ || NodeDrawOrder(top->node_.get(), node_.get()); };
        if (mouseOver_ && above(input.topUnderMouse)) input.topUnderMouse = this;
        if (touchOver_ && above(input.topUnderTouch)) input.topUnderTouch = this;
    }
    for (const GUIComponentPtr& child : children_) child->UpdateHover();
}

// Tests the descendants but not the component itself, each parent before its own children, whether
// visible or not. The pointers hold no reference, so they last only as long as the tree keeps
// those children.
void GUIComponent::CollectAt(int32_t x, int32_t y, std::vector<GUIComponent*>& out) const
{
    for (const GUIComponentPtr& child : children_) {
        if (child->HitTest(x, y)) out.push_back(child.get());
        child->CollectAt(x, y, out);
    }
}

// The higher layer wins, and within a layer the smaller z is in front. Equal components are above
// neither way, as a sort's comparison needs.
bool GUIComponent::IsAbove(const GUIComponent& a, const GUIComponent& b)
{
    if (a.GetLayer() != b.GetLayer()) return a.GetLayer() > b.GetLayer();
    const float za = a.node_ ? a.node_->GetWorldPosition().z : 0.0f;
    const float zb = b.node_ ? b.node_->GetWorldPosition().z : 0.0f;
    return za < zb;
}

// Disarms the hotkey, so a key held at this moment must be seen up before it can click, and
// forgets a held right button, so its release raises no right click. Does nothing until the screen
// has started.
void GUIComponent::Reset()
{
    if (!screen_ || !screen_->Input().started) return;
    hotkeyArmed_ = false;
    rightWasDown_ = false;
    for (const GUIComponentPtr& child : children_) child->Reset();
}

// Drops a mouse press through the whole subtree: the coming release then raises no click, and no
// drag starts from it.
void GUIComponent::ClearPress()
{
    if (!screen_ || !screen_->Input().started) return;
    pressActive_ = false;
    dragStarted_ = false;
    for (const GUIComponentPtr& child : children_) child->ClearPress();
}

// The repeat speeds up: 600 after the press, then 200, 190, 180 and so on down to 20, where it
// stays.
int32_t GUIComponent::NextHoldInterval(int32_t interval)
{
    if (interval == 600) return 200;
    return interval - 10 < 20 ? 20 : interval - 10;
}

// Stays true while the node has a keyframe later than its current time, then clears dirty_ so that
// the keyframes are not searched again every frame. Without a node it clears at once.
bool GUIComponent::WaitsForVisual()
{
    if (!dirty_) return false;
    bool running = false;
    if (node_) {
        const int64_t now = node_->Now();
        for (const KeyframePtr& key : node_->GetKeyframes())
            if (key->GetTime() > now) running = true;
    }
    if (!running) dirty_ = false;
    return dirty_;
}

void GUIComponent::UpdateInput()
{
    if (!screen_) return;
    // Keeps the component alive to the end of the pass, even if a callback drops the last other
    // reference.
    const GUIComponentPtr self(this);
    const Children children = children_;
    for (const GUIComponentPtr& child : children) child->UpdateInput();
    // The wait stops only this component's own input; its children have already had theirs.
    if (!screen_ || WaitsForVisual()) return;

    const ScreenInput& input = screen_->Input();
    const int64_t now = SystemNow();
    if (mouseOver_ && input.wheel != 0) {
        SendEvent(input.wheel > 0 ? kEventWheelForward : kEventWheelBack, input.mouseX, input.mouseY);
        if (!screen_) return;
    }
    // Fixed here for the rest of the frame: a mouse-in callback that disables the component does
    // not change what UpdateTouch and UpdateMouse are given.
    const bool active = (mouseOver_ || touchOver_) && IsVisible() && IsEnabled();
    // touchWasDown_ means the finger was down on this component in its last pass, so it serves as
    // the former value of touchOver_ too.
    if (touchOver_ && !touchWasDown_) {
        SendEvent(kEventMouseIn, input.touchX, input.touchY);
    } else if (!touchOver_ && touchWasDown_) {
        SendEvent(kEventMouseOut, input.touchX, input.touchY);
        // SendEvent leaves hover_ set on a hidden or disabled component, so it is cleared here in
        // any case.
        hover_ = false;
    }
    if (!screen_) return;
    if (mouseOver_ && !mouseWasOver_) {
        SendEvent(kEventMouseIn, input.mouseX, input.mouseY);
    } else if (!mouseOver_ && mouseWasOver_) {
        SendEvent(kEventMouseOut, input.mouseX, input.mouseY);
        hover_ = false;
    }
    if (!screen_) return;

    UpdateTouch(now, active);
    if (!screen_) return;
    // A finger on the component takes precedence: the mouse pass is skipped, so the two do not
    // both raise presses in one frame.
    if (!touchOver_) {
        UpdateMouse(now, active);
        if (!screen_) return;
    }
    // UpdateMouse returns early when the mouse is elsewhere, so its memory is cleared here and a
    // release outside raises nothing. pressActive_ is kept: a press dragged out, brought back and
    // released near its start still clicks.
    if (!mouseOver_) leftWasDown_ = rightWasDown_ = mouseWasOver_ = false;
    // Only after UpdateTouch, which needs the old value to notice that the finger was lifted.
    if (!touchOver_) touchWasDown_ = false;
    UpdateHotkey();
}

void GUIComponent::UpdateTouch(int64_t now, bool active)
{
    const ScreenInput& input = screen_->Input();
    const int32_t tx = input.touchX, ty = input.touchY;
    // Stands before the touchOver_ test because a lifted finger is over nothing.
    if (touchWasDown_ && !input.touchDown) {
        SendEvent(kEventLeftReleased, tx, ty);
        if (!screen_) return;
        SendEvent(kEventPointerReleased, tx, ty);
        if (!screen_) return;
        touchHoldTime_ = 0;
        if (touchPressActive_) {
            // A finger may drift 30 and still click, although a drag starts beyond 20: a move of
            // 25 raises both a drag start and a click.
            if (now > GUIInputBlockUntil && std::abs(touchPressX_ - tx) <= 30 && std::abs(touchPressY_ - ty) <= 30) {
                SendEvent(kEventClick, tx, ty);
                if (!screen_) return;
            } else {
                touchPressActive_ = false;
                dragStarted_ = false;
            }
        }
    }
    if (!touchOver_) return;
    if (active && now > GUIInputBlockUntil) {
        // Only a finger that came down this frame presses; one that slides in from elsewhere does
        // not.
        if (!input.previousTouchDown && !touchWasDown_) {
            SendEvent(kEventLeftPressed, tx, ty);
            if (!screen_) return;
            SendEvent(kEventPointerPressed, tx, ty);
            if (!screen_) return;
            touchHoldTime_ = now;
            touchPressActive_ = true;
            dragStarted_ = false;
            touchPressX_ = tx;
            touchPressY_ = ty;
            holdInterval_ = 600;
        }
        // Pressed at 1000, the first repeat comes once the clock is past 1600. If that is at 1610,
        // the next one follows after 1810.
        if (input.touchDown && touchWasDown_ && touchHoldTime_ != 0 && touchHoldTime_ + holdInterval_ < now) {
            holdInterval_ = NextHoldInterval(holdInterval_);
            SendEvent(kEventHoldRepeat, tx, ty);
            if (!screen_) return;
            touchHoldTime_ = now;
        }
    }
    if (tx != input.previousTouchX || ty != input.previousTouchY) {
        SendEvent(kEventMouseMove, tx, ty);
        if (!screen_) return;
    }
    if (touchPressActive_ && !dragStarted_ && (std::abs(touchPressX_ - tx) > 20 || std::abs(touchPressY_ - ty) > 20)) {
        dragStarted_ = true;
        SendEvent(kEventDragStart, tx, ty);
        if (!screen_) return;
    }
    touchWasDown_ = input.touchDown;
}

void GUIComponent::UpdateMouse(int64_t now, bool active)
{
    if (!mouseOver_) return;
    const ScreenInput& input = screen_->Input();
    const int32_t mx = input.mouseX, my = input.mouseY;
    // The right button acts on release, and only if it was seen down over this component.
    if (!input.right && rightWasDown_) {
        SendEvent(kEventRightClick, mx, my);
        if (!screen_) return;
    }
    if (!input.left && leftWasDown_) {
        SendEvent(kEventLeftReleased, mx, my);
        if (!screen_) return;
        holdTime_ = 0;
        if (pressActive_) {
            if (now > GUIInputBlockUntil && std::abs(pressX_ - mx) <= 5 && std::abs(pressY_ - my) <= 5) {
                SendEvent(kEventClick, mx, my);
                if (!screen_) return;
            } else {
                pressActive_ = false;
                dragStarted_ = false;
            }
        }
        // A last release time of 0 means none: no double click against it.
        if (lastReleaseTime_ != 0 && std::abs(lastReleaseX_ - mx) < 2 && std::abs(lastReleaseY_ - my) < 2 &&
            now - lastReleaseTime_ < 350) {
            lastReleaseTime_ = 0;
            SendEvent(kEventDoubleClick, mx, my);
            if (!screen_) return;
        } else {
            lastReleaseTime_ = now;
        }
        // A release on an inactive component stores a far-off position, so that the next one does
        // not pair with it.
        lastReleaseX_ = active ? mx : -1000;
        lastReleaseY_ = active ? my : -1000;
    }
    if (active && now > GUIInputBlockUntil && input.left) {
        // The button must have gone down this frame over the component; dragging in with it held
        // is no press.
        if (!input.previousLeft && !leftWasDown_) {
            SendEvent(kEventLeftPressed, mx, my);
            if (!screen_) return;
            holdTime_ = now;
            pressActive_ = true;
            dragStarted_ = false;
            pressX_ = mx;
            pressY_ = my;
            holdInterval_ = 600;
        }
        if (leftWasDown_ && holdTime_ != 0 && holdTime_ + holdInterval_ < now) {
            holdInterval_ = NextHoldInterval(holdInterval_);
            SendEvent(kEventHoldRepeat, mx, my);
            if (!screen_) return;
            holdTime_ = now;
        }
    }
    if (mx != input.previousMouseX || my != input.previousMouseY) {
        SendEvent(kEventMouseMove, mx, my);
        if (!screen_) return;
    }
    if (pressActive_ && !dragStarted_ && (std::abs(pressX_ - mx) > 5 || std::abs(pressY_ - my) > 5)) {
        dragStarted_ = true;
        SendEvent(kEventDragStart, mx, my);
        if (!screen_) return;
    }
    // Stored last, since the tests above compare against the previous frame's values.
    leftWasDown_ = input.left;
    rightWasDown_ = input.right;
    mouseWasOver_ = true;
}

void GUIComponent::UpdateHotkey()
{
    if (!screen_ || hotkey_ == 0) return;
    const ScreenInput& input = screen_->Input();
    // With Ctrl or Shift held the key is not looked at, and its remembered state stays as it was.
    if (input.ctrl || input.shift) return;
    const bool down = TheKeyboard().IsKeyDown(hotkey_);
    // A key held since Reset only sets hotkeyDown_. Its release arms the hotkey and the next press
    // clicks, once, however long it is held.
    if (!hotkeyArmed_) {
        if (!down) hotkeyArmed_ = true;
    } else if (down && !hotkeyDown_) {
        SendEvent(kEventClick, input.mouseX, input.mouseY);
        if (!screen_) return;
    }
    hotkeyDown_ = down;
}
