#include "platform/ThreadCpuClock.h"

#include <time.h>

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

class ThreadCpuTime : public ThreadCpuClock {
public:
    int64_t ThreadNanoseconds() override
    {
        timespec used{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
        return static_cast<int64_t>(used.tv_sec) * kNanosecondsPerSecond + used.tv_nsec;
    }
};

}  // namespace

template <>
ThreadCpuClock& Seam<ThreadCpuClock>::Default()
{
    // Never destroyed, as the other clocks: pictures may be decoded late in exit.
    static ThreadCpuTime* clock = new ThreadCpuTime();
    return *clock;
}

}  // namespace platform
