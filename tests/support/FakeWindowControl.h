#pragma once
// Window control that records what was asked of it ("restore", "flash", with
// " null" when no window was passed) and hands out the token the test chose.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/WindowControl.h"

namespace qvtest {

class FakeWindowControl : public platform::WindowControl {
public:
    void RestoreAndRaise(SDL_Window* window) override { calls.push_back(window ? "restore" : "restore null"); }
    bool Flash(SDL_Window* window) override
    {
        calls.push_back(window ? "flash" : "flash null");
        return flashes;
    }
    uint32_t GetToken(SDL_Window*) override { return token; }

    std::vector<std::string> calls;
    bool flashes = true;
    uint32_t token = 0x1234;
};

}  // namespace qvtest
