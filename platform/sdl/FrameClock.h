#pragma once
// The millisecond tick count and the short sleep the engine's frame loop paces
// itself with (SDL's ticks and delay), replaceable so pacing can be checked
// without real time passing.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Milliseconds since the library was initialised.
    virtual uint32_t Ticks() = 0;
    virtual void Delay(uint32_t ms) = 0;
};

template <>
FrameClock& Seam<FrameClock>::Default();

inline uint32_t GetFrameTicks() { return Seam<FrameClock>::Get().Ticks(); }
inline void DelayFrame(uint32_t ms) { Seam<FrameClock>::Get().Delay(ms); }

}  // namespace platform
