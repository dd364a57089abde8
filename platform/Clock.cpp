#include "platform/Clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

class MonotonicClock : public PerformanceClock {
public:
    int64_t Counter() override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    }

    int64_t Frequency() override { return kNanosecondsPerSecond; }

    void Sleep(uint32_t milliseconds) override
    {
        timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal cuts a sleep short; the rest is slept.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

}  // namespace

uint32_t PerformanceClock::TicksMs()
{
    const int64_t frequency = Frequency();
    if (frequency <= 0) return 0;
    const int64_t ticks = Counter();
    const int64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    return static_cast<uint32_t>(ms);
}

template <>
PerformanceClock& Seam<PerformanceClock>::Default()
{
    // Never destroyed: the log writes its closing lines at exit, after function
    // statics constructed later than it are gone.
    static MonotonicClock* clock = new MonotonicClock();
    return *clock;
}

}  // namespace platform
