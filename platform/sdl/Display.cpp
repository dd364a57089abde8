/*
 * Answers display queries through SDL, always for display 0, and builds the desktop size and the
 * video hold on the replaceable interface, so a substitute display serves both. Each successful
 * VideoInit needs one VideoQuit, because SDL counts them; a failed one needs none. A mode reaches
 * the caller only after its query succeeded.
 */
#include "platform/sdl/Display.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {
namespace {

DisplayMode FromSdl(const SDL_DisplayMode& m) { return DisplayMode{m.w, m.h, m.refresh_rate}; }

class SdlDisplay : public Display {
public:
    // The subsystem calls are counted, so a query made while the engine's
    // window is open leaves the window's video alone (SDL_VideoInit would
    // tear it down first).
    bool VideoInit() override { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    void VideoQuit() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    bool GetDesktopMode(DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
        mode = FromSdl(m);
        return true;
    }
    int32_t GetNumModes() override { return SDL_GetNumDisplayModes(0); }
    bool GetMode(int32_t index, DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
        mode = FromSdl(m);
        return true;
    }
    std::string GetError() override { return SDL_GetError(); }
};

}  // namespace

template <>
Display& Seam<Display>::Default()
{
    static SdlDisplay display;
    return display;
}

VideoHold::VideoHold() : held_(Seam<Display>::Get().VideoInit()) {}

void VideoHold::Release()
{
    if (held_) Seam<Display>::Get().VideoQuit();
    // Cleared so that a second Release, such as the destructor's after an early call, does not
    // take away another user's count.
    held_ = false;
}

std::string DisplayServersNamed()
{
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        // A variable set to nothing counts as unset and adds no joining word either.
        if (!value || !*value) continue;
        if (!named.empty()) named += " and ";
        named += std::string(variable) + "=\"" + value + "\"";
    }
    return named;
}

bool GetDesktopSize(int32_t& width, int32_t& height)
{
    Display& display = Seam<Display>::Get();
    if (!display.VideoInit()) return false;
    DisplayMode mode;
    const bool ok = display.GetDesktopMode(mode) && mode.width > 0 && mode.height > 0;
    // Balances the VideoInit above even when the mode was unusable; the size is already held in
    // mode.
    display.VideoQuit();
    if (!ok) return false;
    width = mode.width;
    height = mode.height;
    return true;
}

}  // namespace platform
