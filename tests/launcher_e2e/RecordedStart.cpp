/*
 * Launches with a frame recorder preloaded, then measures the start and the frames after it.
 * MeasureStart holds a RecordedStart just for the launch, waits for the posts and for any settling
 * lines, and reads the frame file while the launcher is still owned here.
 */
#include "tests/launcher_e2e/RecordedStart.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace launchertest {

RecordedStart::RecordedStart(const std::string& timesFile)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    asanBefore_ = asan ? asan : "";
    hadAsan_ = asan != nullptr;
    // In a sanitizer build the preloaded library comes ahead of the sanitizer's runtime, which
    // would otherwise refuse to start.
    setenv("ASAN_OPTIONS", (asanBefore_ + ":verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", qvtest::PresentRecorderLibrary().c_str(), 1);
    setenv(qvtest::kFrameTimesVariable, timesFile.c_str(), 1);
}

RecordedStart::~RecordedStart()
{
    unsetenv("LD_PRELOAD");
    unsetenv(qvtest::kFrameTimesVariable);
    // An unset variable and an empty one are told apart.
    if (hadAsan_)
        setenv("ASAN_OPTIONS", asanBefore_.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

Measured MeasureStart(LauncherWorld& world, const std::string& timesFile, long peakLimitKb, double endSeconds,
                      const SettledWhen& settled)
{
    Measured measured;
    PrepareMeasuredStart(world);
    std::unique_ptr<LauncherProcess> launcher;
    {
        const RecordedStart recorded(timesFile);
        launcher = world.StartLauncher();
    }
    measured.start = WaitUntilPostsShown(world, *launcher, peakLimitKb);
    if (measured.start.shown) {
        if (settled.count > 0)
            agenttest::WaitFor(
                [&] { return !launcher->Running() || CountIn(world.LogLines(), settled.line) >= settled.count; },
                kMainScreenSeconds);
        const int64_t settledAt = qvtest::MonotonicNowNs();
        agenttest::WaitFor(
            [&] {
                const std::vector<int64_t> presents = qvtest::ReadPresentTimes(timesFile);
                // With endSeconds 2, the last present must lie 2e9 ns past settledAt; a launcher
                // that stops drawing runs into the 30 second bound.
                return !launcher->Running() ||
                       (!presents.empty() && presents.back() - settledAt >= static_cast<int64_t>(endSeconds * 1e9));
            },
            30);
        measured.start.peakKb = std::max(measured.start.peakKb, PeakResidentKb(launcher->Pid()));
    }
    measured.frames = qvtest::FiguresOf(qvtest::ReadPresents(timesFile), endSeconds, qvtest::MonotonicNowNs());
    return measured;
}

}  // namespace launchertest
