// Run on demand, as root, inside a network namespace of its own (it shapes
// that namespace's loopback):
//     scripts/netns-run.sh build-rel/tests/torrent/torrent_benchmark [options]
// The real agent process, driven as the launcher drives it, against anchors
// measured in the same run, anchor and subject taking turns:
//   - a download over a 100 Mbit/s link (a token bucket on loopback), against
//     the link rate and against aria2c fetching from the same seeder;
//   - a full recheck of a warm data set, against sha1sum with one worker per
//     core this process may run on (its affinity, as under taskset);
//   - the agent's peak resident memory while it checks;
//   - the agent's CPU time while idle with a launcher registered and one
//     finished torrent, against a bare loop sleeping 1 ms.
// Each figure is printed as min / median / max over the rounds.
//
// An unknown option or a value that is not a whole number of 1 or more ends
// it with 64. SIGINT and SIGTERM end it with its work folder removed.
//
// Sections: options and figures; the namespace's link; the recheck; the
// downloads; idle; main.
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Core.h"
#include "core/protocol/NetClient.h"
#include "core/Singleton.h"
#include "launcher/AgentClient.h"
#include "platform/Paths.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/LocalSwarm.h"
#include "tests/support/TempDir.h"
#include "tests/torrent/BenchmarkAgent.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/benchmark_support/OwnNamespace.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace torrentbench;

namespace {

// ---------------------------------------------------------------- options and figures

struct Options {
    int rounds = 3;
    int64_t recheckMiB = 1024;
    int recheckFiles = 320;  // packs; the data set adds an empty file and one in a sub-folder
    int64_t downloadMiB = 256;
    int linkMbit = 100;
    int idleSeconds = 30;
};

struct Figure {
    std::string name;
    std::string goal;
    std::vector<double> values;
};

void PrintFigures(const std::vector<Figure>& figures)
{
    std::printf("\n%-62s %8s %8s %8s   %s\n", "figure", "min", "median", "max", "goal");
    for (const Figure& f : figures) {
        std::vector<double> v = f.values;
        std::sort(v.begin(), v.end());
        if (v.empty()) {
            std::printf("%-62s %8s %8s %8s   %s\n", f.name.c_str(), "-", "-", "-", f.goal.c_str());
            continue;
        }
        const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        std::printf("%-62s %8.2f %8.2f %8.2f   %s\n", f.name.c_str(), v.front(), median, v.back(), f.goal.c_str());
    }
    std::fflush(stdout);
}

double MBps(int64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

void Run(const std::string& command)
{
    const int rc = std::system(command.c_str());
    ThrowIfStopped();
    // A Ctrl+C reaches the command too.
    if (rc != -1 && WIFSIGNALED(rc) && (WTERMSIG(rc) == SIGINT || WTERMSIG(rc) == SIGTERM)) throw Stopped(WTERMSIG(rc));
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + command);
}

double TimeCommand(const std::string& command)
{
    const Clock::time_point start = Clock::now();
    Run(command);
    return SecondsSince(start);
}

// Starts a program and keeps the core loop (the launcher's connection) going
// until it ends; its run time.
double TimeWhilePumping(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    bool ended = false;
    try {
        ended = PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    } catch (const Stopped&) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw std::runtime_error(argv[0] + " did not finish");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
    return SecondsSince(start);
}

std::string MarkerOf(const std::string& nativeTarget, const qvtest::SwarmTorrent& t)
{
    return nativeTarget + "/" + t.name + "/complete.sign";
}

// Asks the agent for the torrent into the folder and waits for its marker.
void CheckUntilMarked(LauncherDriver& launcher, const qvtest::SwarmTorrent& t, const std::string& nativeTarget,
                      bool download)
{
    fs::create_directories(nativeTarget);
    fs::remove(MarkerOf(nativeTarget, t));
    launcher.Request(t.url, platform::FromNative(nativeTarget), download);
    if (!PumpUntil([&] { return fs::exists(MarkerOf(nativeTarget, t)); }))
        throw std::runtime_error("the agent never finished " + t.url + " into " + nativeTarget);
}

// Asks the agent for the torrent into the folder in upload mode and waits for
// the status that shows it checked.
void CheckUntilChecked(LauncherDriver& launcher, const qvtest::SwarmTorrent& t, const std::string& nativeTarget)
{
    fs::create_directories(nativeTarget);
    launcher.Request(t.url, platform::FromNative(nativeTarget), false);
    if (!PumpUntil([&] { return launcher.Checked(); }))
        throw std::runtime_error("the agent never checked " + t.url + " into " + nativeTarget);
}

// ---------------------------------------------------------------- the namespace's link

// The link settings change loopback: only ever in a namespace of our own.
void RequireOwnNamespace()
{
    const std::string why = benchmark_support::WhyNotOwnNamespace();
    if (!why.empty()) throw std::runtime_error(why + "; run through scripts/netns-run.sh");
}

// A token bucket on loopback; at loopback's own 64 KiB MTU one frame would be
// larger than the bucket, so the MTU is an Ethernet link's.
void ShapeLink(int mbit)
{
    Run("ip link set lo mtu 1500");
    Run("tc qdisc replace dev lo root tbf rate " + std::to_string(mbit) + "mbit burst 64kb latency 100ms");
}

void UnshapeLink() { std::system("tc qdisc del dev lo root 2>/dev/null"); }

// The launcher notices at once that the agent it spoke to has gone.
void ForgetConnection()
{
    const SocketClientPtr& socket = Singleton<AgentClient>::Instance()->GetSocket();
    if (socket && socket->GetNetClient()) socket->GetNetClient()->SetState(NetClient::kStateClosed);
}

qvtest::LocalSwarm::Options SwarmOptions(int64_t mib, int files)
{
    qvtest::LocalSwarm::Options options;
    options.serverPort = 12180;  // the agent's built-in update server
    options.dataSize = mib << 20;
    options.dataFiles = files;
    options.pieceSize = 1 << 20;
    options.startSeeder = false;
    options.extraContentArgs = {"--skip", "launcher", "--skip", "game"};
    return options;
}

// ---------------------------------------------------------------- the recheck

// The cores this process may run on (its affinity, which the agent it starts
// inherits), not the machine's: the anchor does the same work on the same cores.
unsigned AllowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}

void MeasureRecheck(const Options& o, agenttest::AgentSandbox& sandbox, Figure& ratio, Figure& memory)
{
    std::printf("generating %lld MiB in %d packs...\n", static_cast<long long>(o.recheckMiB), o.recheckFiles);
    std::fflush(stdout);
    qvtest::LocalSwarm swarm(SwarmOptions(o.recheckMiB, o.recheckFiles));
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const std::string content = data.seedSavePath + "/" + data.name;
    std::printf("recheck: %lld bytes in %zu files, %d pieces\n", static_cast<long long>(data.totalSize),
                data.files.size(), data.numPieces);
    const unsigned cores = AllowedCores();
    const std::string sha1 = "find '" + content + "' -type f ! -name complete.sign -print0 | xargs -0 -P " +
                             std::to_string(cores) + " -n 4 sha1sum > /dev/null";
    TimeCommand("cat $(find '" + content + "' -type f) > /dev/null");  // warm the page cache

    AgentProcess agent(sandbox);
    agent.Start();
    LauncherDriver launcher;
    for (int round = 0; round < o.rounds; ++round) {
        double anchor = round % 2 ? 0 : TimeCommand(sha1);
        // Counting restarts here: the peak of this check alone.
        std::ofstream("/proc/" + std::to_string(agent.Pid()) + "/clear_refs") << "5";
        CheckUntilMarked(launcher, data, data.seedSavePath, false);
        const double seconds = SecondsSince(launcher.CheckAskedAt());
        const int64_t peak = PeakResidentBytes(agent.Pid());
        if (round % 2) anchor = TimeCommand(sha1);
        ratio.values.push_back(anchor / seconds);
        memory.values.push_back(peak / 1048576.0);
        std::printf("  round %d: agent %.0f MB/s, sha1sum x%u %.0f MB/s, peak %.1f MiB\n", round + 1,
                    MBps(data.totalSize, seconds), cores, MBps(data.totalSize, anchor), peak / 1048576.0);
        std::fflush(stdout);
    }
    agent.Stop();
    ForgetConnection();
}

// ---------------------------------------------------------------- the downloads

void MeasureDownloadsAndIdle(const Options& o, agenttest::AgentSandbox& sandbox, Figure& link, Figure& aria,
                             Figure& idle)
{
    std::printf("generating %lld MiB...\n", static_cast<long long>(o.downloadMiB));
    std::fflush(stdout);
    qvtest::LocalSwarm swarm(SwarmOptions(o.downloadMiB, 64));
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const std::string work = sandbox.Root() + "/downloads";
    const double linkBytesPerSecond = o.linkMbit * 1e6 / 8;

    AgentProcess agent(sandbox);
    agent.Start();
    LauncherDriver launcher;
    swarm.StartSeeder();
    ShapeLink(o.linkMbit);
    std::printf("download: %lld bytes over %d Mbit/s\n", static_cast<long long>(data.totalSize), o.linkMbit);
    std::fflush(stdout);

    std::string lastComplete;
    for (int round = 0; round < o.rounds; ++round) {
        const std::string folder = work + "/round" + std::to_string(round + 1);
        // aria2c must find only the seeder: first the agent's item moves to
        // an empty folder, where it has nothing to give.
        auto runAria = [&] {
            CheckUntilChecked(launcher, data, folder + "/parked");
            return TimeWhilePumping({"aria2c", "--quiet=true", "--dir=" + folder + "/aria2", "--seed-time=0",
                                     "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
                                     "--enable-peer-exchange=false", "--file-allocation=none",
                                     "--bt-hash-check-seed=false", data.torrentFile});
        };
        double ariaSeconds = round % 2 ? 0 : runAria();
        CheckUntilMarked(launcher, data, folder + "/agent", true);
        const double seconds = SecondsSince(launcher.DownloadAskedAt());
        lastComplete = folder + "/agent";
        if (round % 2) ariaSeconds = runAria();
        link.values.push_back(data.totalSize / seconds / linkBytesPerSecond);
        aria.values.push_back(ariaSeconds / seconds);
        std::printf("  round %d: agent %.2f MB/s, aria2c %.2f MB/s, link %.2f MB/s\n", round + 1,
                    MBps(data.totalSize, seconds), MBps(data.totalSize, ariaSeconds), linkBytesPerSecond / 1e6);
        std::fflush(stdout);
    }

    // ---------------------------------------------------------------- idle
    swarm.StopSeeder();
    UnshapeLink();
    CheckUntilMarked(launcher, data, lastComplete, false);
    std::printf("idle: one launcher registered, one finished torrent, %d s per round (agent %d)\n", o.idleSeconds,
                static_cast<int>(agent.Pid()));
    std::fflush(stdout);
    for (int round = 0; round < o.rounds; ++round) {
        BareSleepLoop bare;
        const std::map<pid_t, int64_t> threadsBefore = ThreadCpu(agent.Pid());
        const std::map<pid_t, int64_t> bareBefore = ThreadCpu(bare.Pid());
        const Clock::time_point start = Clock::now();
        PumpUntil([&] { return SecondsSince(start) >= o.idleSeconds; });
        const int64_t agentNs = CpuSince(threadsBefore, ThreadCpu(agent.Pid()));
        const int64_t bareNs = CpuSince(bareBefore, ThreadCpu(bare.Pid()));
        idle.values.push_back(bareNs > 0 ? static_cast<double>(agentNs) / bareNs : 0);
        std::printf("  round %d: agent %.0f ms, bare loop %.0f ms; by thread (ms):", round + 1, agentNs / 1e6,
                    bareNs / 1e6);
        for (const auto& [thread, ns] : ThreadCpu(agent.Pid())) {
            auto before = threadsBefore.find(thread);
            const int64_t used = ns - (before == threadsBefore.end() ? 0 : before->second);
            if (used >= 1000000) std::printf(" %s %.0f", thread == agent.Pid() ? "main" : "other", used / 1e6);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (!launcher.IsConnected() || launcher.RefusedCount() > 0)
        std::printf("  (the launcher lost its connection or had a request refused: idle figures are suspect)\n");
    agent.Stop();
}

}  // namespace

// ---------------------------------------------------------------- main

namespace {

int Usage(const std::string& why)
{
    std::fprintf(stderr, "torrent_benchmark: %s\n", why.c_str());
    std::fprintf(stderr, "usage: torrent_benchmark [--rounds N] [--recheck-mib M] [--download-mib M] "
                         "[--link-mbit R] [--idle-seconds S]   (whole numbers, 1 or more)\n");
    return benchmark_support::kUsageStatus;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        int64_t* wide = name == "--recheck-mib" ? &o.recheckMiB : name == "--download-mib" ? &o.downloadMiB : nullptr;
        int* narrow = name == "--rounds" ? &o.rounds : name == "--link-mbit" ? &o.linkMbit
                    : name == "--idle-seconds" ? &o.idleSeconds : nullptr;
        if (!wide && !narrow) return Usage("unknown option \"" + name + "\"");
        if (i + 1 >= argc) return Usage(name + " needs a value");
        const int64_t value = benchmark_support::WholeNumber(argv[i + 1]);
        if (value < 0) return Usage(name + " takes a whole number of 1 or more, not \"" + argv[i + 1] + "\"");
        if (wide) *wide = value;
        else *narrow = static_cast<int>(value);
    }
    Figure link{"download " + std::to_string(o.downloadMiB) + " MiB at " + std::to_string(o.linkMbit) +
                    " Mbit/s / link rate",
                ">= 0.9", {}};
    Figure aria{"the same download / aria2c from the same seeder", ">= 1.0", {}};
    Figure recheck{"full recheck of " + std::to_string(o.recheckMiB) + " MiB, warm / sha1sum on " +
                       std::to_string(AllowedCores()) + " allowed cores",
                   ">= 0.9", {}};
    Figure memory{"peak resident memory (VmHWM) while checking, MiB", "<= 61 (64 MB)", {}};
    Figure idle{"CPU " + std::to_string(o.idleSeconds) + " s idle, 1 launcher, 1 finished / bare 1 ms loop",
                "<= 1.2", {}};
    CatchStopSignals();
    try {
        RequireOwnNamespace();
        // Everything the run makes lies below one folder (the agent's, the
        // swarms', what aria2c fetches), removed whatever ends the run.
        qvtest::TempDir work("qv-torrent-benchmark");
        setenv("TMPDIR", work.path().c_str(), 1);
        agenttest::AgentSandbox sandbox;
        sandbox.InstallAgent();
        Singleton<Core>::Instance();
        MeasureRecheck(o, sandbox, recheck, memory);
        MeasureDownloadsAndIdle(o, sandbox, link, aria, idle);
    } catch (const Stopped& stop) {
        UnshapeLink();
        std::fprintf(stderr, "torrent_benchmark: %s; its work folder is removed\n", stop.what());
        PrintFigures({link, aria, recheck, memory, idle});
        // Ended as the signal ends a program, for the caller to see.
        signal(stop.signal, SIG_DFL);
        raise(stop.signal);
        return 128 + stop.signal;
    } catch (const std::exception& e) {
        UnshapeLink();
        std::fprintf(stderr, "torrent_benchmark: %s\n", e.what());
        PrintFigures({link, aria, recheck, memory, idle});
        return 1;
    }
    PrintFigures({link, aria, recheck, memory, idle});
    return 0;
}
