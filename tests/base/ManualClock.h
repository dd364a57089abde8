#pragma once
// A performance clock that moves only when the test says so, so that task
// intervals and timer readings are exact. Frequency 1000: one tick is 1 ms.
#include <cstdint>

#include "platform/Clock.h"

class ManualClock : public platform::PerformanceClock {
public:
    explicit ManualClock(int64_t frequency = 1000) : frequency_(frequency) {}

    int64_t Counter() override { return counter_; }
    int64_t Frequency() override { return frequency_; }
    void Sleep(uint32_t milliseconds) override
    {
        ++sleeps_;
        if (sleepAdvances_) counter_ += milliseconds * frequency_ / 1000;
    }

    void AdvanceTicks(int64_t ticks) { counter_ += ticks; }
    void AdvanceMs(int64_t ms) { counter_ += ms * frequency_ / 1000; }
    void SetCounter(int64_t ticks) { counter_ = ticks; }
    // Whether each Sleep moves the clock on by its milliseconds.
    void SetSleepAdvances(bool advances) { sleepAdvances_ = advances; }
    int Sleeps() const { return sleeps_; }

private:
    int64_t frequency_;
    int64_t counter_ = 0;
    bool sleepAdvances_ = false;
    int sleeps_ = 0;
};

// Installs a ManualClock for one scope.
class ManualClockScope {
public:
    explicit ManualClockScope(int64_t frequency = 1000) : clock(frequency), seam_(clock) {}
    ManualClock clock;

private:
    platform::ScopedSeam<platform::PerformanceClock> seam_;
};
