#pragma once
// The high-resolution performance counter and the thread sleep behind the core's
// clock. Tests put a clock of their own in place so that intervals are exact.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

class PerformanceClock {
public:
    virtual ~PerformanceClock() = default;
    // Ticks of a steadily increasing counter.
    virtual int64_t Counter() = 0;
    // Counter ticks per second.
    virtual int64_t Frequency() = 0;
    // Gives up the thread for about this many milliseconds.
    virtual void Sleep(uint32_t milliseconds) = 0;
    // A plain millisecond tick count from the same counter (the launcher's sound
    // code uses it); wraps after 49 days like the 32-bit tick counts it stands for.
    virtual uint32_t TicksMs();
};

template <>
PerformanceClock& Seam<PerformanceClock>::Default();

inline PerformanceClock& CurrentClock() { return Seam<PerformanceClock>::Get(); }

}  // namespace platform
