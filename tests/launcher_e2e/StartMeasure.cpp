/*
 * Times a launcher start until its log tells of the posts, and keeps the highest resident memory
 * seen on the way. The log must be cleared before the launch, so StartUntilPostsShown prepares,
 * starts and waits in that order.
 */
#include "tests/launcher_e2e/StartMeasure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/Constants.h"
#include "launcher/RegistryKey.h"

namespace launchertest {

long PeakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The kernel's own high-water mark, in kB, so a spike between two polls still counts.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void PrepareMeasuredStart(LauncherWorld& world)
{
    std::remove(world.LauncherLog().c_str());
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).WriteDword("crash_jpeg", 0);
}

StartFigures WaitUntilPostsShown(LauncherWorld& world, LauncherProcess& launcher, long peakLimitKb)
{
    using Clock = std::chrono::steady_clock;
    StartFigures figures;
    figures.pid = launcher.Pid();
    const Clock::time_point start = Clock::now();
    agenttest::WaitFor(
        [&] {
            world.ShootNewStates();
            // Once the process is gone the reading is -1, and the maximum keeps the last real one.
            figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher.Pid()));
            figures.shown = world.CountInLog(kPostsShown) > 0;
            // A limit of 0 or less means none.
            return figures.shown || !launcher.Running() || (peakLimitKb > 0 && figures.peakKb > peakLimitKb);
        },
        kMainScreenSeconds);
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher.Pid()));
    figures.lines = world.LogLines();
    return figures;
}

StartFigures StartUntilPostsShown(LauncherWorld& world, long peakLimitKb)
{
    PrepareMeasuredStart(world);
    auto launcher = world.StartLauncher();
    return WaitUntilPostsShown(world, *launcher, peakLimitKb);
}

}  // namespace launchertest
