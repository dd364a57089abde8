#include "platform/WallClock.h"

#include <time.h>

namespace platform {
namespace {

constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600LL;

uint64_t ToFileTime(int64_t seconds, long nanoseconds)
{
    const int64_t milliseconds = nanoseconds / 1000000;  // SYSTEMTIME stops at milliseconds
    return static_cast<uint64_t>((seconds + kUnixEpochInFileTimeSeconds) * 10000000LL + milliseconds * 10000LL);
}

class SystemWallClock : public WallClock {
public:
    uint64_t UtcFileTime() override
    {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        return ToFileTime(now.tv_sec, now.tv_nsec);
    }

    uint64_t LocalFileTime() override
    {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm local;
        ::localtime_r(&now.tv_sec, &local);
        return ToFileTime(static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff, now.tv_nsec);
    }
};

}  // namespace

template <>
WallClock& Seam<WallClock>::Default()
{
    // Never destroyed: log targets still write files at exit, after function
    // statics made later than the log are gone.
    static SystemWallClock* clock = new SystemWallClock();
    return *clock;
}

}  // namespace platform
