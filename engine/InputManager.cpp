/*
 * Passes polled input requests on to the engine singleton; the only state kept here is the last
 * position each RememberedPosition has read. GetX and GetY read anew through the subclass's Read,
 * while GetLastX and GetLastY return what the latest read left. Key codes are translated to and
 * from the engine's scancodes on the way.
 */
#include "engine/InputManager.h"

#include "core/Log.h"
#include "engine/KeyCodes.h"
#include "engine/VexaEngine.h"

InputManager::InputManager() { LOG_INFO << "InputManager::InputManager"; }
InputManager::~InputManager() { LOG_INFO << "InputManager::~InputManager"; }

// Reads both axes, so a GetX also renews what GetLastY returns.
int32_t RememberedPosition::GetX()
{
    Read(lastX_, lastY_);
    return lastX_;
}

int32_t RememberedPosition::GetY()
{
    Read(lastX_, lastY_);
    return lastY_;
}

void Mouse::Read(int32_t& x, int32_t& y) const { VexaEngine::GetInstance()->GetMousePosition(x, y); }
int32_t Mouse::GetWheel() const { return VexaEngine::GetInstance()->GetWheel(); }
bool Mouse::IsLeftButtonDown() const { return VexaEngine::GetInstance()->IsLeftButtonDown(); }
bool Mouse::IsRightButtonDown() const { return VexaEngine::GetInstance()->IsRightButtonDown(); }

void Pointer::Read(int32_t& x, int32_t& y) const { VexaEngine::GetInstance()->GetTouch(x, y); }

// Only the result counts; the position goes into locals, so asking leaves the remembered one
// alone.
bool Pointer::IsPressed() const
{
    int32_t x = 0, y = 0;
    return VexaEngine::GetInstance()->GetTouch(x, y);
}

int32_t Keyboard::GetChar() { return VexaEngine::GetInstance()->PopChar(); }

void Keyboard::UngetChar(int32_t c) { VexaEngine::GetInstance()->UngetChar(c); }

int32_t Keyboard::GetPressedKey() const { return ScancodeToKey(VexaEngine::GetInstance()->GetFirstPressedKey()); }

bool Keyboard::IsKeyDown(int32_t code) const
{
    const int32_t scancode = KeyToScancode(code);
    // Codes without a scancode are never down (scancode 0 is no key).
    return scancode != 0 && VexaEngine::GetInstance()->IsKeyDown(scancode);
}
