#pragma once
// What the programs do to their own window through the window manager:
// restore and raise it, flash it for attention, and the token that the
// single-instance guard publishes as the owner's window.
#include <cstdint>

#include "platform/Seam.h"

struct SDL_Window;

namespace platform {

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Un-minimises the window, brings it to the front and gives it the focus.
    virtual void RestoreAndRaise(SDL_Window* window) = 0;
    // Asks for the user's attention without taking the focus; false when the
    // video driver cannot.
    virtual bool Flash(SDL_Window* window) = 0;
    // The window's id with the window system (the X11 window); where the video
    // driver has none (offscreen), a non-zero value of this process instead,
    // so that a published token is never mistaken for "no window"; 0 without
    // a window.
    virtual uint32_t GetToken(SDL_Window* window) = 0;
};

template <>
WindowControl& Seam<WindowControl>::Default();

inline void RestoreAndRaiseWindow(SDL_Window* window) { Seam<WindowControl>::Get().RestoreAndRaise(window); }
inline bool FlashWindow(SDL_Window* window) { return Seam<WindowControl>::Get().Flash(window); }
inline uint32_t GetWindowToken(SDL_Window* window) { return Seam<WindowControl>::Get().GetToken(window); }

// The token used where the window system gives none: the process id with the
// top bit set, which no X11 window id carries (they fit in 29 bits).
uint32_t FallbackWindowToken();

}  // namespace platform
