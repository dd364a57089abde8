#include "tests/launcher_e2e/StartMeasure.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace launchertest {

long PeakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

StartFigures WaitUntilPostsShown(LauncherWorld& world, LauncherProcess& launcher, int shownBefore,
                                 long peakLimitKb)
{
    using Clock = std::chrono::steady_clock;
    StartFigures figures;
    const Clock::time_point start = Clock::now();
    agenttest::WaitFor(
        [&] {
            world.ShootNewStates();
            figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher.Pid()));
            figures.shown = world.CountInLog(kPostsShown) > shownBefore;
            return figures.shown || !launcher.Running() || (peakLimitKb > 0 && figures.peakKb > peakLimitKb);
        },
        kMainScreenSeconds);
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher.Pid()));
    return figures;
}

StartFigures StartUntilPostsShown(LauncherWorld& world, long peakLimitKb)
{
    const int before = world.CountInLog(kPostsShown);
    auto launcher = world.StartLauncher();
    return WaitUntilPostsShown(world, *launcher, before, peakLimitKb);
}

}  // namespace launchertest
