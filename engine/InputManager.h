#pragma once
// The polled input state as the GUI and the cursor read it: what the frame
// loop's last event drain left in the engine.
#include <cstdint>

// A position read from the engine's input state; every read remembers it.
class RememberedPosition {
public:
    virtual ~RememberedPosition() = default;
    int32_t GetX();
    int32_t GetY();
    int32_t GetLastX() const { return lastX_; }
    int32_t GetLastY() const { return lastY_; }

protected:
    virtual void Read(int32_t& x, int32_t& y) const = 0;

private:
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

// The engine's mouse position (window pixels), wheel and buttons.
class Mouse : public RememberedPosition {
public:
    // Vertical wheel movement of the current frame.
    int32_t GetWheel() const;
    bool IsLeftButtonDown() const;
    bool IsRightButtonDown() const;

protected:
    void Read(int32_t& x, int32_t& y) const override;
};

// The tracked finger's position in window pixels.
class Pointer : public RememberedPosition {
public:
    // A finger is down.
    bool IsPressed() const;

protected:
    void Read(int32_t& x, int32_t& y) const override;
};

class Keyboard {
public:
    // The oldest typed character (a code page 1251 byte as a signed value, or 8
    // for Backspace), taken from the queue; 0 when none.
    int32_t GetChar();
    // Puts a character taken with GetChar back in front of the queue.
    void UngetChar(int32_t c);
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
