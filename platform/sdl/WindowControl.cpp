/*
 * Carries out window requests through SDL and accepts a null window in each of them. The token
 * comes from X11 when that driver is running, otherwise from the process id.
 */
#include "platform/sdl/WindowControl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

namespace platform {
namespace {

class SdlWindowControl : public WindowControl {
public:
    void RestoreAndRaise(SDL_Window* window) override
    {
        if (!window) return;
        SDL_RestoreWindow(window);
        SDL_RaiseWindow(window);
    }

    bool Flash(SDL_Window* window) override
    {
        return window && SDL_FlashWindow(window, SDL_FLASH_BRIEFLY) == 0;
    }

    uint32_t GetToken(SDL_Window* window) override
    {
        // No window yet (or any more): no token either.
        if (!window) return 0;
        SDL_SysWMinfo info;
        // SDL reads this version to judge the structure's layout, so it must be set before the
        // query.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE) {
#if defined(SDL_VIDEO_DRIVER_X11)
            // The subsystem is tested first because info.info is a union, and only the running
            // driver's member is valid.
            if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.window != 0)
                return static_cast<uint32_t>(info.info.x11.window);
#endif
        }
        return FallbackWindowToken();
    }
};

}  // namespace

// Process 4242 (0x1092) gives 0x80001092.
uint32_t FallbackWindowToken() { return 0x80000000u | static_cast<uint32_t>(getpid()); }

template <>
WindowControl& Seam<WindowControl>::Default()
{
    static SdlWindowControl control;
    return control;
}

}  // namespace platform
