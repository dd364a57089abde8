#pragma once
// A performance counter that moves only when the test says so, so that task
// intervals, timers and time-outs are exact. Safe to read from other threads
// (the command server's threads read it while the test moves it).
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"

namespace qvtest {

class FakePerformanceClock : public platform::PerformanceClock {
public:
    // Frequency 1000 by default: one tick is one millisecond.
    explicit FakePerformanceClock(int64_t frequency = 1000, int64_t startTicks = 0)
        : frequency_(frequency), ticks_(startTicks)
    {
    }
    // Reads the real counter's frequency and position, so that a singleton timer
    // that already read the real clock never sees time run backwards.
    static FakePerformanceClock StartingAtTheRealCounter()
    {
        platform::PerformanceClock& real = platform::Seam<platform::PerformanceClock>::Default();
        return FakePerformanceClock(real.Frequency(), real.Counter());
    }
    // One for the whole process at nanosecond frequency, starting where the real
    // counter stood, so that a singleton timer never sees time run backwards from
    // one test to the next.
    static FakePerformanceClock& Shared()
    {
        static FakePerformanceClock clock(1000000000, platform::Seam<platform::PerformanceClock>::Default().Counter());
        return clock;
    }

    int64_t Counter() override { return ticks_.load(); }
    int64_t Frequency() override { return frequency_; }
    // Gives the thread up; moves the clock on only when told to.
    void Sleep(uint32_t milliseconds) override
    {
        ++sleeps_;
        if (sleepAdvances_) AdvanceMs(milliseconds);
        std::this_thread::yield();
    }

    void AdvanceTicks(int64_t ticks) { ticks_ += ticks; }
    void AdvanceMs(int64_t ms) { ticks_ += ms * frequency_ / 1000; }
    void SetCounter(int64_t ticks) { ticks_ = ticks; }
    // The counter in milliseconds.
    int64_t NowMs() const
    {
        // Divided first at high frequencies: a nanosecond counter times 1000 overflows.
        return frequency_ >= 1000 ? ticks_.load() / (frequency_ / 1000) : ticks_.load() * 1000 / frequency_;
    }
    // Whether each Sleep moves the clock on by its milliseconds.
    void SetSleepAdvances(bool advances) { sleepAdvances_ = advances; }
    int Sleeps() const { return sleeps_.load(); }

    FakePerformanceClock(const FakePerformanceClock&) = delete;
    FakePerformanceClock& operator=(const FakePerformanceClock&) = delete;

private:
    const int64_t frequency_;
    std::atomic<int64_t> ticks_;
    std::atomic<bool> sleepAdvances_{false};
    std::atomic<int> sleeps_{0};
};

// A FakePerformanceClock in place for one scope.
class ScopedFakePerformanceClock {
public:
    explicit ScopedFakePerformanceClock(int64_t frequency = 1000) : clock(frequency), seam_(clock) {}
    FakePerformanceClock clock;

private:
    platform::ScopedSeam<platform::PerformanceClock> seam_;
};

}  // namespace qvtest
