// How long the launcher takes from its start to its first frame and to the
// main screen's first frame, the update server answering, its one-second
// pause left out; each against the engine alone opening the same window in a
// process of the same kind, measured in the same run. Run as root, in a
// namespace of its own (the server takes the build's default port):
//   scripts/netns-run.sh build-rel/tests/launcher_e2e/startup_benchmark [rounds]
// Each round starts both, alternating which goes first; a copy of this program
// in an install folder plays the launcher (it runs the launcher's own entry
// routine there) and the anchor. What they write to standard error (the
// launcher's log among it) goes to a file in the temporary folder, removed
// after a run that gave its figures and named by one that did not. Started
// anywhere but in a loopback-only namespace of its own it ends with 1 at once.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "launcher/LauncherMain.h"
#include "launcher/MainScreen.h"
#include "launcher/StartupSettings.h"
#include "platform/Clock.h"
#include "platform/sdl/Display.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/LocalSwarm.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/benchmark_support/OwnNamespace.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

double MsSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// The real clock, with the time spent in the start-up's one-second pause kept
// aside so that it can be left out.
class PauseMeasuringClock : public platform::PerformanceClock {
public:
    int64_t Counter() override { return real_.Counter(); }
    int64_t Frequency() override { return real_.Frequency(); }
    void Sleep(uint32_t ms) override
    {
        const Clock::time_point from = Clock::now();
        real_.Sleep(ms);
        if (ms >= 1000) pausedMs += MsSince(from);
    }
    double pausedMs = 0;

private:
    platform::PerformanceClock& real_ = platform::Seam<platform::PerformanceClock>::Default();
};

PauseMeasuringClock g_clock;

// Runs on every pass of the task list, that is once a frame: notes the first
// pass after a frame was drawn and, for the launcher, the first one after the
// main screen's first frame, then ends the program.
class FrameProbe : public Task {
public:
    explicit FrameProbe(bool waitForMainScreen) : Task("FrameProbe"), waitForMainScreen_(waitForMainScreen) {}
    void Update() override
    {
        ++passes_;
        if (passes_ == 2) firstFrameMs = MsSince(g_start) - g_clock.pausedMs;
        if (waitForMainScreen_ && mainSeenAt_ == 0 && MainScreen::Find()) mainSeenAt_ = passes_;
        const bool done = waitForMainScreen_ ? mainSeenAt_ && passes_ == mainSeenAt_ + 1 : passes_ >= 2;
        if (!done) return;
        mainFrameMs = MsSince(g_start) - g_clock.pausedMs;
        Singleton<Core>::Instance()->Shutdown(0);
    }
    double firstFrameMs = 0;
    double mainFrameMs = 0;

private:
    bool waitForMainScreen_;
    int passes_ = 0;
    int mainSeenAt_ = 0;
};

int RunLauncher()
{
    platform::ScopedSeam<platform::PerformanceClock> clock(g_clock);
    IntrusivePtr<FrameProbe> probe(new FrameProbe(true));
    Singleton<Core>::Instance()->GetTaskList().Add(probe, 0);
    const int32_t code = LauncherMain();
    std::printf("RESULT %.1f %.1f\n", probe->firstFrameMs, probe->mainFrameMs);
    std::fflush(stdout);
    return code;
}

// The same window, the engine alone: settings as the launcher presets them.
int RunAnchor()
{
    Core& core = *Singleton<Core>::Instance();
    core.storagePath = GetStoragePath(Constants::kMaker, std::string(Constants::kGameTitle) + "\\Launcher");
    int32_t width = 0;
    int32_t height = 0;
    platform::GetDesktopSize(width, height);
    PresetLauncherWindow(*Singleton<Config>::Instance(), width);
    core.name = Constants::kLauncherTitle;
    IntrusivePtr<FrameProbe> probe(new FrameProbe(false));
    core.GetTaskList().Add(probe, 0);
    SceneGraph* scene = Singleton<SceneGraph>::Instance();
    if (!scene->IsStarted()) return 1;
    scene->Run();
    std::printf("RESULT %.1f %.1f\n", probe->firstFrameMs, probe->mainFrameMs);
    std::fflush(stdout);
    return 0;
}

struct Sample {
    double firstFrameMs = 0;
    double mainFrameMs = 0;
};

// Its standard error is appended to output, below a line naming the run.
bool RunChild(const std::string& exe, const char* mode, int round, const std::string& output, Sample& sample)
{
    std::ofstream(output, std::ios::app) << "---- round " << round << ", " << mode << "\n";
    qvtest::ChildProcess child({exe, mode}, output);
    std::string line;
    while (child.ReadLine(line)) {
        if (line.rfind("RESULT ", 0) == 0 &&
            std::sscanf(line.c_str() + 7, "%lf %lf", &sample.firstFrameMs, &sample.mainFrameMs) == 2) {
            child.Wait();
            return true;
        }
    }
    child.Wait();
    return false;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void PrintFigure(const char* name, const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-44s min %7.3f  median %7.3f  max %7.3f\n", name, sorted.front(), Median(sorted), sorted.back());
}

// A new file in the temporary folder for the children's standard error.
std::string MakeOutputFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/startup_benchmark-XXXXXX.log";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) return "";
    close(fd);
    return path;
}

int RunRounds(int rounds)
{
    const std::string output = MakeOutputFile();
    if (output.empty()) {
        std::fprintf(stderr, "startup_benchmark: cannot make a file in the temporary folder\n");
        return 1;
    }
    launchertest::LauncherWorld world("startup_benchmark");
    world.MakeInstall();
    // The server answers at the build's address: the feed and its images.
    qvtest::LocalSwarm::Options options;
    options.serverPort = 12180;
    options.startSeeder = false;
    options.launcherVersion = 16;
    qvtest::LocalSwarm swarm(options);
    // This program, in the install folder, plays the launcher there.
    const std::string exe = world.InstallDir() + "/startup_benchmark";
    std::filesystem::copy_file("/proc/self/exe", exe, std::filesystem::copy_options::overwrite_existing);

    std::vector<double> firstRatio, mainRatio, anchorMs, firstMs, mainMs;
    for (int round = 0; round < rounds; ++round) {
        Sample launcher, anchor;
        const bool launcherFirst = round % 2 == 0;
        bool ok = launcherFirst ? RunChild(exe, "--launcher", round, output, launcher) &&
                                      RunChild(exe, "--anchor", round, output, anchor)
                                : RunChild(exe, "--anchor", round, output, anchor) &&
                                      RunChild(exe, "--launcher", round, output, launcher);
        if (!ok || anchor.firstFrameMs <= 0) {
            std::fprintf(stderr, "startup_benchmark: round %d gave no figures; the launcher's and the anchor's "
                                 "output is in %s\n", round, output.c_str());
            return 1;
        }
        anchorMs.push_back(anchor.firstFrameMs);
        firstMs.push_back(launcher.firstFrameMs);
        mainMs.push_back(launcher.mainFrameMs);
        firstRatio.push_back(launcher.firstFrameMs / anchor.firstFrameMs);
        mainRatio.push_back(launcher.mainFrameMs / anchor.firstFrameMs);
        std::printf("round %d: anchor %.1f ms, launcher first frame %.1f ms, main screen %.1f ms\n", round,
                    anchor.firstFrameMs, launcher.firstFrameMs, launcher.mainFrameMs);
    }
    PrintFigure("first frame / anchor", firstRatio);
    PrintFigure("main screen's first frame / anchor", mainRatio);
    PrintFigure("anchor: engine alone to first frame (ms)", anchorMs);
    PrintFigure("launcher to first frame (ms)", firstMs);
    PrintFigure("launcher to main screen's first frame (ms)", mainMs);
    std::filesystem::remove(output);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The rounds start this program again as either side (RunChild).
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "--launcher") return RunLauncher();
    if (mode == "--anchor") return RunAnchor();
    int rounds = 7;
    if (!benchmark_support::ReadCounts(argc, argv, "startup_benchmark", {{"rounds", rounds}}))
        return benchmark_support::kUsageStatus;
    // The update server takes the build's fixed port.
    const std::string why = benchmark_support::WhyNotOwnNamespace();
    if (!why.empty()) {
        std::fprintf(stderr, "startup_benchmark: %s; run through scripts/netns-run.sh\n", why.c_str());
        return 1;
    }
    return RunRounds(rounds);
}
