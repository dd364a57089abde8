#pragma once
// The core's clock: milliseconds derived from the platform's performance counter.
#include <cstdint>

// The performance counter's current reading and its ticks per second.
int64_t GetPerformanceCounter();
int64_t GetPerformanceFrequency();

// Counter ticks as whole milliseconds, truncated. Exact integer arithmetic: a
// single-precision factor would lose milliseconds after a day of uptime.
int64_t TicksToMs(int64_t ticks);

// A plain millisecond tick count (what the sound code calls SDL's ticks).
uint32_t GetTicks();

// Gives up the thread for about this many milliseconds.
void SleepMs(uint32_t milliseconds);
