/*
 * Passes each reading and the sleep to the platform's current clock, fetched anew on every call.
 */
#include "core/Clock.h"

#include "platform/Clock.h"

int64_t GetPerformanceCounter() { return platform::CurrentClock().Counter(); }

int64_t GetPerformanceFrequency() { return platform::CurrentClock().Frequency(); }

int64_t TicksToMs(int64_t ticks)
{
    const int64_t frequency = GetPerformanceFrequency();
    // An unusable frequency gives 0 instead of a division by zero. At 3000 ticks a second, 7000
    // ticks give 2000 + 333 = 2333 ms.
    if (frequency <= 0) return 0;
    // Split so that ticks * 1000 cannot overflow for counters of any uptime.
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

uint32_t GetTicks() { return platform::CurrentClock().TicksMs(); }

void SleepMs(uint32_t milliseconds) { platform::CurrentClock().Sleep(milliseconds); }
