#pragma once
// The calendar clock in the test's hands (Windows file times: 100-ns intervals
// since 1601-01-01), so that no case races a second or minute boundary.
#include <atomic>
#include <cstdint>

#include "platform/WallClock.h"

namespace qvtest {

class FakeWallClock : public platform::WallClock {
public:
    explicit FakeWallClock(uint64_t now = 0) : utc(now), local(now) {}
    FakeWallClock(uint64_t utcNow, uint64_t localNow) : utc(utcNow), local(localNow) {}

    uint64_t UtcFileTime() override { return utc; }
    uint64_t LocalFileTime() override { return local; }
    // Both readings at once (a machine whose local time is UTC).
    void Set(uint64_t now)
    {
        utc = now;
        local = now;
    }

    std::atomic<uint64_t> utc;
    std::atomic<uint64_t> local;
};

}  // namespace qvtest
