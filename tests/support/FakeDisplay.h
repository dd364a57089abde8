#pragma once
// A display with the modes the test lists: headless video drivers offer one
// mode or none, too few to check the filtering against.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/Display.h"

namespace qvtest {

class FakeDisplay : public platform::Display {
public:
    bool VideoInit() override
    {
        ++inits;
        return videoUp;
    }
    void VideoQuit() override { ++quits; }
    bool GetDesktopMode(platform::DisplayMode& mode) override
    {
        if (!hasDesktop) return false;
        mode = desktop;
        return true;
    }
    int32_t GetNumModes() override { return numModes >= 0 ? numModes : static_cast<int32_t>(modes.size()); }
    bool GetMode(int32_t index, platform::DisplayMode& mode) override
    {
        if (index < 0 || index >= static_cast<int32_t>(modes.size())) return false;
        mode = modes[index];
        return true;
    }
    std::string GetError() override { return error; }

    bool videoUp = true;
    bool hasDesktop = true;
    platform::DisplayMode desktop{1920, 1080, 60};
    std::vector<platform::DisplayMode> modes;
    int32_t numModes = -1;  // -1: the list's size
    std::string error = "no display here";
    int inits = 0, quits = 0;
};

}  // namespace qvtest
