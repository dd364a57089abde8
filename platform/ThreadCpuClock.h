#pragma once
// The processor time the calling thread has used (GetThreadTimes' kernel and
// user times together): what a piece of work has cost whatever else the
// machine runs. Tests put a clock of their own in place.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

class ThreadCpuClock {
public:
    virtual ~ThreadCpuClock() = default;
    // Nanoseconds of processor time of the calling thread, from an arbitrary start.
    virtual int64_t ThreadNanoseconds() = 0;
};

template <>
ThreadCpuClock& Seam<ThreadCpuClock>::Default();

inline ThreadCpuClock& CurrentThreadCpuClock() { return Seam<ThreadCpuClock>::Get(); }

}  // namespace platform
