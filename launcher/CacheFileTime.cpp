/*
 * Converts between the platform's file times, 100-nanosecond units counted from 1601, and whole
 * seconds since 1970.
 */
#include "launcher/CacheFileTime.h"

#include "platform/FileSystem.h"

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600LL;

}  // namespace

long GetCacheFileTime(const std::string& path)
{
    platform::FileTimes times;
    if (platform::Files().GetTimes(path, &times) != 0) return -1;
    // The division drops fractions of a second: a lastWrite of 116444736015000000 gives
    // 11644473601, then 1.
    return static_cast<long>(static_cast<int64_t>(times.lastWrite / kFileTimeUnitsPerSecond) -
                             kUnixEpochInFileTimeSeconds);
}

bool SetCacheFileTime(const std::string& path, long secondsSince1970)
{
    return platform::Files().SetWriteTime(path, platform::FileTimeFromUnix(secondsSince1970, 0)) == 0;
}
