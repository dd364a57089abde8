#pragma once
// The calendar clock as Windows file times (100-ns intervals since 1601-01-01),
// at the millisecond resolution of SYSTEMTIME. Tests put their own clock in place.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

class WallClock {
public:
    virtual ~WallClock() = default;
    // GetSystemTime + SystemTimeToFileTime.
    virtual uint64_t UtcFileTime() = 0;
    // GetLocalTime + SystemTimeToFileTime: the local wall time read as if it were UTC.
    virtual uint64_t LocalFileTime() = 0;
};

template <>
WallClock& Seam<WallClock>::Default();

}  // namespace platform
