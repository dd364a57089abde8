#pragma once
// The display modes the launcher's window may take: landscape, at least
// 800 × 600, no larger than the desktop, one per size, ascending.
#include <cstdint>
#include <vector>

#include "platform/sdl/Display.h"

class ScreenResolution {
public:
    using Mode = platform::DisplayMode;

    // Builds the list once, from the display as it is now.
    ScreenResolution();
    ScreenResolution(const ScreenResolution&) = delete;
    ScreenResolution& operator=(const ScreenResolution&) = delete;

    const std::vector<Mode>& GetModes() const { return modes_; }
    bool HasMode(int32_t width, int32_t height) const;
    int32_t GetDesktopWidth() const { return desktopWidth_; }
    int32_t GetDesktopHeight() const { return desktopHeight_; }

private:
    std::vector<Mode> modes_;
    int32_t desktopWidth_ = 800;
    int32_t desktopHeight_ = 600;
};
