/*
 * Sums counter ticks while running; each reading moves lastReading_, paused or not, so paused time
 * is not added.
 */
#include "core/Timer.h"

#include "core/Clock.h"

Timer::Timer() : lastReading_(GetPerformanceCounter()) { SetPaused(false); }

void Timer::Update()
{
    const int64_t reading = GetPerformanceCounter();
    if (!IsPaused()) {
        const int64_t difference = reading - lastReading_;
        accumulatedTicks_ += difference;
        // Converting the total keeps rounding from piling up.
        if (difference != 0) now_ = TicksToMs(accumulatedTicks_);
    }
    lastReading_ = reading;
}

void Timer::SetRunning(bool run)
{
    lastReading_ = GetPerformanceCounter();
    SetPaused(!run);
}
