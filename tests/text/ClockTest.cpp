#include <gtest/gtest.h>

#include <time.h>

#include <ctime>

#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/WallClock.h"
#include "tests/support/FakeWallClock.h"

namespace {

TEST(FileTimeNow, ComesFromTheWallClockSeam)
{
    qvtest::FakeWallClock clock(132000000000000000ULL, 132000036000000000ULL);
    platform::ScopedSeam<platform::WallClock> seam(clock);
    EXPECT_EQ(GetUtcFileTime(), 132000000000000000ULL);
    EXPECT_EQ(GetFileTimeNow(false), 132000000000000000ULL);
    EXPECT_EQ(GetFileTimeNow(true), 132000036000000000ULL);
}

TEST(FileTimeNow, CountsHundredNanosecondsSince1601AtMillisecondResolution)
{
    // The Unix epoch is 11644473600 seconds after 1601-01-01.
    EXPECT_EQ(platform::FileTimeFromUnix(0, 0), 116444736000000000ULL);
    EXPECT_EQ(platform::FileTimeFromUnix(1, 500), 116444736010000005ULL);

    // Read against the same clock before and after: the reading lies between.
    timespec t0, t1;
    ::clock_gettime(CLOCK_REALTIME, &t0);
    const uint64_t now = GetUtcFileTime();
    ::clock_gettime(CLOCK_REALTIME, &t1);
    EXPECT_GE(now, platform::FileTimeFromUnix(t0.tv_sec, t0.tv_nsec / 1000000 * 1000000));
    EXPECT_LE(now, platform::FileTimeFromUnix(t1.tv_sec, t1.tv_nsec));
    EXPECT_EQ(now % 10000, 0u) << "SYSTEMTIME carries milliseconds, no finer";
}

TEST(FileTimeNow, LocalTimeDiffersFromUtcByTheZoneOffset)
{
    const std::time_t t = std::time(nullptr);
    std::tm local;
    ::localtime_r(&t, &local);
    const int64_t offset = static_cast<int64_t>(GetFileTimeNow(true)) - static_cast<int64_t>(GetFileTimeNow(false));
    // Whole seconds of offset; a second boundary between the two reads moves it by at most one second.
    EXPECT_NEAR(static_cast<double>(offset) / 1e7, static_cast<double>(local.tm_gmtoff), 1.0);
}

}  // namespace
