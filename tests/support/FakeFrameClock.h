#pragma once
// A frame clock that moves only when read (one step per read) or delayed, so
// the frame loop's pacing can be followed exactly.
#include <cstdint>
#include <vector>

#include "platform/sdl/FrameClock.h"

namespace qvtest {

class FakeFrameClock : public platform::FrameClock {
public:
    uint32_t Ticks() override
    {
        const uint32_t t = now;
        now += stepPerRead;
        return t;
    }
    void Delay(uint32_t ms) override
    {
        delays.push_back(ms);
        now += ms;
    }
    uint32_t now = 1000;
    uint32_t stepPerRead = 1;
    std::vector<uint32_t> delays;
};

}  // namespace qvtest
