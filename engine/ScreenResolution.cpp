/*
 * Asks the display for its modes once, filters them and keeps the rest sorted by width, then
 * height. The desktop size is read first because it is the upper limit for the filter.
 */
#include "engine/ScreenResolution.h"

#include <algorithm>

#include "core/Log.h"

ScreenResolution::ScreenResolution()
{
    platform::Display& display = platform::Seam<platform::Display>::Get();
    const bool videoUp = display.VideoInit();
    Mode desktop;
    // If this fails, the desktop size stays at 800 by 600, and that is then the one size that
    // passes the filter.
    if (display.GetDesktopMode(desktop)) {
        desktopWidth_ = desktop.width;
        desktopHeight_ = desktop.height;
        LOG_INFO << "ScreenResolution::ScreenResolution" << ": Desktop: " << desktop.width << "x" << desktop.height
                 << " " << desktop.refreshRate << "Hz";
    }
    const int32_t count = display.GetNumModes();
    if (count <= 0) LOG_ERROR << "ScreenResolution::ScreenResolution" << " " << display.GetError();
    for (int32_t i = 0; i < count; ++i) {
        Mode mode;
        if (!display.GetMode(i, mode)) continue;
        if (mode.width <= mode.height) continue;  // portrait
        if (mode.width < 800 || mode.width > desktopWidth_) continue;
        if (mode.height < 600 || mode.height > desktopHeight_) continue;
        // HasMode searches the modes kept so far, so this check has to run before the mode is
        // added.
        if (HasMode(mode.width, mode.height)) continue;  // the first refresh rate stays
        modes_.push_back(mode);
    }
    // Video is shut down only if the call above started it.
    if (videoUp) display.VideoQuit();
    std::sort(modes_.begin(), modes_.end(), [](const Mode& a, const Mode& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
}

bool ScreenResolution::HasMode(int32_t width, int32_t height) const
{
    return std::any_of(modes_.begin(), modes_.end(),
                       [&](const Mode& m) { return m.width == width && m.height == height; });
}
