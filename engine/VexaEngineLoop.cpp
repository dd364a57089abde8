// The frame loop and its event drain.
#include <SDL.h>

#include "engine/TextInput.h"
#include "engine/VexaEngine.h"
#include "platform/sdl/FrameClock.h"

namespace {

// HandleEvent drops the key-down of a key that is already held, unless its scancode is listed
// here; these keys then act again on each repeat.
bool IsRepeatingKey(int32_t scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Keypad Enter becomes Return whatever the Num Lock state. The other mapped keys turn into
// navigation keys only while Num Lock is off, so 7 then gives Home; KP_5 has no case and passes
// through unchanged.
int32_t VexaEngine::NormalizeKeypad(int32_t s)
{
    if (s == SDL_SCANCODE_KP_ENTER) return SDL_SCANCODE_RETURN;
    if (SDL_GetModState() & KMOD_NUM) return s;
    switch (s) {
    case SDL_SCANCODE_KP_1: return SDL_SCANCODE_END;
    case SDL_SCANCODE_KP_2: return SDL_SCANCODE_DOWN;
    case SDL_SCANCODE_KP_3: return SDL_SCANCODE_PAGEDOWN;
    case SDL_SCANCODE_KP_4: return SDL_SCANCODE_LEFT;
    case SDL_SCANCODE_KP_6: return SDL_SCANCODE_RIGHT;
    case SDL_SCANCODE_KP_7: return SDL_SCANCODE_HOME;
    case SDL_SCANCODE_KP_8: return SDL_SCANCODE_UP;
    case SDL_SCANCODE_KP_9: return SDL_SCANCODE_PAGEUP;
    case SDL_SCANCODE_KP_0: return SDL_SCANCODE_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return SDL_SCANCODE_DELETE;
    default: return s;
    }
}

// SDL gives finger positions as shares of the window; ours are its pixels, truncated.
void VexaEngine::TrackFinger(float x, float y)
{
    fingerX_ = static_cast<int32_t>(static_cast<float>(width_) * x);
    fingerY_ = static_cast<int32_t>(static_cast<float>(height_) * y);
}

// False is returned only for a quit or a window close, and it makes Run return at once; events of
// other types give true, handled or not.
bool VexaEngine::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (focusGained_) focusGained_();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (focusLost_) focusLost_();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // The window itself is destroyed by Stop; only the loop ends here.
            return false;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        const int32_t s = NormalizeKeypad(event.key.keysym.scancode);
        if (s < 0 || s >= kKeyStateSize) break;
        if (keyState_[s] && !IsRepeatingKey(s)) break;  // a held key's repeat
        pressedKeys_.push_back(s);
        // SDL sends no text input for Backspace, so its code is queued here and keeps its place
        // among the typed characters. Held repeats get this far too, and each one queues another
        // 8.
        if (s == SDL_SCANCODE_BACKSPACE) typedChars_.push_back(8);
        keyState_[s] = 1;
        break;
    }
    case SDL_KEYUP: {
        const int32_t s = NormalizeKeypad(event.key.keysym.scancode);
        if (s >= 0 && s < kKeyStateSize) keyState_[s] = 0;
        break;
    }
    case SDL_TEXTINPUT:
        if (SDL_GetModState() & KMOD_GUI) break;
        // The bytes are queued as signed values, so one of 0x80 or above comes out negative: 0xC0
        // is stored as -64.
        for (char c : TextInputToCodePage1251(event.text.text))
            typedChars_.push_back(static_cast<int32_t>(static_cast<signed char>(c)));
        break;
    case SDL_MOUSEMOTION:
        mouseX_ = event.motion.x;
        mouseY_ = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL can report a touch as a mouse button as well; without this test one tap would count
        // both as a click and as a finger.
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        const uint8_t b = event.button.button;
        if (b != SDL_BUTTON_LEFT && b != SDL_BUTTON_MIDDLE && b != SDL_BUTTON_RIGHT) break;
        const int i = b - SDL_BUTTON_LEFT;
        if (event.button.state == SDL_PRESSED) {
            ButtonState(b) = true;
            pressedThisFrame_[i] = true;
            releaseDeferred_[i] = false;
        } else if (pressedThisFrame_[i]) {
            // A click that begins and ends before a frame has run would go unseen by code that
            // reads the button state. The button stays down for that frame and EndFrameInput
            // releases it; a new press in between cancels the pending release.
            releaseDeferred_[i] = true;
        } else {
            ButtonState(b) = false;
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        wheelX_ = event.wheel.x;
        wheelY_ = event.wheel.y;
        break;
    case SDL_FINGERDOWN:
        // One finger is followed at a time. Others are ignored until it is let go, and fingerId_
        // tells its events from theirs.
        if (fingerTracked_) break;
        fingerTracked_ = true;
        fingerDownThisFrame_ = true;
        fingerLiftDeferred_ = false;
        fingerId_ = event.tfinger.fingerId;
        TrackFinger(event.tfinger.x, event.tfinger.y);
        break;
    case SDL_FINGERMOTION:
        if (fingerTracked_ && event.tfinger.fingerId == fingerId_) TrackFinger(event.tfinger.x, event.tfinger.y);
        break;
    case SDL_FINGERUP:
        if (fingerTracked_ && event.tfinger.fingerId == fingerId_) {
            if (fingerDownThisFrame_) {
                fingerLiftDeferred_ = true;
                break;
            }
            fingerTracked_ = false;
            fingerId_ = 0;
        }
        break;
    default:
        break;
    }
    return true;
}

// Callers write through the reference. Anything but left or middle means right, so the button
// number must be checked beforehand.
bool& VexaEngine::ButtonState(uint8_t button)
{
    return button == SDL_BUTTON_LEFT ? left_ : button == SDL_BUTTON_MIDDLE ? middle_ : right_;
}

// Runs before the first drain that follows a frame, not before every drain. While Run waits for
// the period it may drain several times, and a click caught in one of them must last until a frame
// has seen it.
void VexaEngine::EndFrameInput()
{
    frameSinceDrain_ = false;
    for (int i = 0; i < 3; ++i) {
        if (releaseDeferred_[i]) ButtonState(static_cast<uint8_t>(SDL_BUTTON_LEFT + i)) = false;
        releaseDeferred_[i] = false;
        pressedThisFrame_[i] = false;
    }
    if (fingerLiftDeferred_) {
        fingerTracked_ = false;
        fingerId_ = 0;
    }
    fingerLiftDeferred_ = false;
    fingerDownThisFrame_ = false;
}

void VexaEngine::Run()
{
    if (!clocks_.started) {
        clocks_.started = true;
        clocks_.lastFrameStart = platform::GetFrameTicks();
        clocks_.fpsIntervalStart = clocks_.lastFrameStart;
        clocks_.lastTextureTick = clocks_.lastFrameStart;
    }
    // Keeps the engine alive while a hook drops the last other reference.
    IntrusivePtr<VexaEngine> self(this);
    for (;;) {
        if (frameSinceDrain_) EndFrameInput();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (!HandleEvent(event)) return;
        }

        // A negative cap (the settings file limits nothing) gives a negative
        // period: frames then only wait for the next millisecond.
        const int32_t period = maxFps_ != 0 ? static_cast<int32_t>(1000.0 / maxFps_) : 0;
        // A cap of 60 gives a period of 16 ms, the fraction dropped. Without a cap both values
        // stay 0 and each pass of the loop runs a frame.
        int64_t elapsed = 0;
        if (period != 0) {
            uint32_t now = platform::GetFrameTicks();
            while (now - clocks_.lastFrameStart < 1) now = platform::GetFrameTicks();
            // The unsigned difference stays right when the tick counter wraps.
            elapsed = static_cast<int64_t>(now - clocks_.lastFrameStart);
        }

        if (elapsed >= period) {
            const uint32_t now = platform::GetFrameTicks();
            clocks_.lastFrameStart = now;
            if (now - clocks_.fpsIntervalStart >= 1000) {
                fps_ = clocks_.frameCounter;
                clocks_.frameCounter = 0;
                clocks_.fpsIntervalStart = now;
            } else {
                ++clocks_.frameCounter;
            }
            // Set ahead of the hooks because update_ can end Run; the next call then still closes
            // this frame's input.
            frameSinceDrain_ = true;
            if (update_ && update_()) return;
            if (render_) render_();
            if (clocks_.lastTextureTick + 1000 < clocks_.lastFrameStart) {
                clocks_.lastTextureTick = clocks_.lastFrameStart;
                resources_.TickTextures();
            }
            // Presses and wheel movement last for one frame, while typedChars_ is kept until
            // PopChar takes it.
            pressedKeys_.clear();
            wheelX_ = 0;
            wheelY_ = 0;
        } else if (elapsed + 3 < period) {
            // With a period of 16 ms this sleeps up to an elapsed 12; from 13 on the loop only
            // polls, since a sleep that overran would delay the frame.
            platform::DelayFrame(1);
        }
    }
}

// Characters come out in the order typed, and 0 means that the queue is empty.
int32_t VexaEngine::PopChar()
{
    if (typedChars_.empty()) return 0;
    const int32_t c = typedChars_.front();
    typedChars_.pop_front();
    return c;
}

int32_t VexaEngine::GetFirstPressedKey() const { return pressedKeys_.empty() ? 0 : pressedKeys_.front(); }

bool VexaEngine::IsKeyDown(int32_t scancode) const
{
    return scancode >= 0 && scancode < kKeyStateSize && keyState_[scancode] != 0;
}

// The position is written even when no finger is tracked; it is then the last known one, and only
// the result tells the two cases apart.
bool VexaEngine::GetTouch(int32_t& x, int32_t& y) const
{
    x = fingerX_;
    y = fingerY_;
    return fingerTracked_;
}
