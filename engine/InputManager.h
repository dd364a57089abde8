#pragma once
// The polled input state as the GUI and the cursor read it: what the frame
// loop's last event drain left in the engine.
#include <cstdint>

class Mouse {
public:
    // The engine's mouse position; both readers remember it.
    int32_t GetX();
    int32_t GetY();
    // Vertical wheel movement of the current frame.
    int32_t GetWheel() const;
    bool IsLeftButtonDown() const;
    bool IsRightButtonDown() const;
    int32_t GetLastX() const { return lastX_; }
    int32_t GetLastY() const { return lastY_; }

private:
    void Remember();
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

class Pointer {
public:
    // The tracked finger's position in window pixels; remembered.
    int32_t GetX();
    int32_t GetY();
    // A finger is down.
    bool IsPressed() const;
    int32_t GetLastX() const { return lastX_; }
    int32_t GetLastY() const { return lastY_; }

private:
    void Remember();
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

class Keyboard {
public:
    // The oldest typed character (a code page 1251 byte as a signed value, or 8
    // for Backspace), taken from the queue; 0 when none.
    int32_t GetChar();
    // The key code of the first key pressed this frame; 0 when none.
    int32_t GetPressedKey() const;
    bool IsKeyDown(int32_t code) const;
};

class InputManager {
public:
    InputManager();
    ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    Mouse& GetMouse() { return mouse_; }
    Pointer& GetPointer() { return pointer_; }
    Keyboard& GetKeyboard() { return keyboard_; }

private:
    Mouse mouse_;
    Pointer pointer_;
    Keyboard keyboard_;
};
