#include "core/protocol/NetClock.h"

#include "core/Clock.h"

// Read straight from the performance counter, as the core's system timer is,
// rather than from the timer itself, which belongs to the main thread.
int64_t GetNetClockMs() { return TicksToMs(GetPerformanceCounter()); }
