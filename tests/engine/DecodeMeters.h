#pragma once
// Counts of what a decode does, read around one call: the bytes zlib's
// inflate hands out (in any library of the process) and the heap's live bytes
// at their peak. Both count from Start to Stop, on one thread.
#include <cstdint>

namespace enginetest {

class DecodeMeters {
public:
    // Past this many inflated bytes every further inflate call fails, so a
    // decoder that would inflate gigabytes ends at once (and the count shows it).
    static constexpr uint64_t kInflateCap = uint64_t{256} << 20;

    static void Start();
    static void Stop();
    static uint64_t InflatedBytes();
    // The heap peak, from the live bytes at Start; -1 where the allocator
    // does not report blocks (builds without the address sanitizer).
    static int64_t HeapPeakBytes();
};

}  // namespace enginetest
