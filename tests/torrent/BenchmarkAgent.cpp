/*
 * Drives a real agent process from the benchmark and measures what it costs. LauncherDriver sends
 * the requests and follows the answers through the client's signals, which arrive while PumpUntil
 * runs the core's tasks. AgentProcess starts and stops the agent, and the /proc readers sample its
 * processor time and memory by process id. Stop signals merely set a flag, which PumpUntil turns
 * into an exception on its next pass.
 */
#include "tests/torrent/BenchmarkAgent.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/Core.h"
#include "core/Singleton.h"
#include "launcher/AgentClient.h"
#include "tests/support/ChildProcess.h"

namespace torrentbench {

double SecondsSince(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// ---------------------------------------------------------------- stop signals

namespace {

// A handler may interrupt the program at any point, so it does no more than store into this type,
// which the language allows there.
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

Stopped::Stopped(int signal_) : std::runtime_error("stopped by signal " + std::to_string(signal_)), signal(signal_) {}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, restartable system calls that a signal interrupts carry on instead of
    // failing with EINTR; the stop is noticed at the next ThrowIfStopped.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ThrowIfStopped()
{
    // A second exception leaving a destructor during unwinding would end the program, so cleanup
    // code may still pump. The flag is never reset: once a signal came, each later check outside
    // unwinding throws again.
    if (g_stopSignal != 0 && std::uncaught_exceptions() == 0) throw Stopped(g_stopSignal);
}

bool PumpUntil(const std::function<bool()>& condition, int seconds)
{
    // The clock is read between passes, so one long pass can overrun the limit. A condition that
    // already holds returns true without running a pass.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(seconds);
    TaskList& tasks = Singleton<Core>::Instance()->GetTaskList();
    while (!condition()) {
        ThrowIfStopped();
        if (Clock::now() > limit) return false;
        tasks.Run();  // sleeps 1 ms per pass
    }
    return true;
}

// ---------------------------------------------------------------- launcher

LauncherDriver::LauncherDriver()
{
    AgentClient* client = Singleton<AgentClient>::Instance();
    client->ConnectionChanged.connect(this, &LauncherDriver::OnConnection);
    client->RequestResultReceived.connect(this, &LauncherDriver::OnResult);
    client->TaskStatusReceived.connect(this, &LauncherDriver::OnStatus);
    // If the connection came up before this object subscribed, no change would be reported for it,
    // so the present state is read here.
    connected_ = client->IsConnected();
}

LauncherDriver::~LauncherDriver()
{
    AgentClient* client = Singleton<AgentClient>::Instance();
    client->ConnectionChanged.disconnect(this);
    client->RequestResultReceived.disconnect(this);
    client->TaskStatusReceived.disconnect(this);
}

void LauncherDriver::Request(const std::string& url, const std::string& target, bool download)
{
    url_ = url;
    target_ = target;
    download_ = download;
    downloadAsked_ = false;
    checked_ = false;
    // Stays set until the check is sent, now or from OnConnection. Meanwhile OnStatus ignores
    // statuses, which could still belong to an earlier request for the same folder.
    pending_ = true;
    if (connected_) SendCheck();
}

void LauncherDriver::SendCheck()
{
    // Cleared so that a later reconnect does not send the same check twice.
    pending_ = false;
    checkAt_ = Clock::now();
    Singleton<AgentClient>::Instance()->DoUpdateCheck(url_, target_);
}

void LauncherDriver::OnConnection(bool connected)
{
    connected_ = connected;
    if (connected && pending_) SendCheck();
}

void LauncherDriver::OnResult(const Agent::cmdRequestResult& result)
{
    if (result.err_code != 0) {
        ++refused_;
        std::fprintf(stderr, "the agent refused request %d: %s\n", static_cast<int>(result.command),
                     result.err_message.c_str());
    }
}

void LauncherDriver::OnStatus(const Agent::TaskStatus& status)
{
    if (pending_ || status.targetpath != target_) return;
    if (status.status != 0 && status.bytes_total > 0) checked_ = true;
    // The download is asked for once per request: with status 1, upload mode and 300 of 1000 bytes
    // done it goes out, with 1000 of 1000 it does not.
    if (!download_ || downloadAsked_ || status.status != 1 || !status.is_upload_mode ||
        status.bytes_done >= status.bytes_total)
        return;
    downloadAsked_ = true;
    downloadAt_ = Clock::now();
    Singleton<AgentClient>::Instance()->DoUpdateDownload(url_);
}

// ---------------------------------------------------------------- agent

AgentProcess::AgentProcess(agenttest::AgentSandbox& sandbox) : sandbox_(sandbox) {}

AgentProcess::~AgentProcess() { Stop(); }

// The shell receives the agent's path as $0, so blanks in it need no quoting, and exec puts the
// agent in the shell's place.
void AgentProcess::Start()
{
    std::remove(sandbox_.TaskListPath().c_str());
    // Its console lines would fill the benchmark's table.
    qvtest::ChildProcess starter({"/bin/sh", "-c", "exec \"$0\" 2>/dev/null", sandbox_.InstalledExe()});
    starter.CloseOutput();
    // It may update itself from the server and restart first.
    const bool up = agenttest::WaitFor(
        [&] {
            // The log keeps the lines of earlier runs, so a start counts when there are more of
            // them than served_: after a first run that logged one, the next must bring a second.
            return sandbox_.InstalledAgents().size() == 1 && agenttest::AgentPortOpen() &&
                   sandbox_.CountInLog("CommandServer started") > served_;
        },
        120);
    if (!up) throw std::runtime_error("the agent did not start:\n" + sandbox_.ReadLog());
    // Counted afresh, not incremented, since a restart after an update can add more than one line.
    served_ = sandbox_.CountInLog("CommandServer started");
    // Taken from the running agents and not from the starter, whose process may have been replaced
    // by that restart.
    pid_ = sandbox_.InstalledAgents().front();
    starter.Wait();
}

void AgentProcess::Stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit Stop.
    if (pid_ <= 0) return;
    sandbox_.StopInstalledAgents();
    pid_ = -1;
}

// ---------------------------------------------------------------- /proc

namespace {

// Gives an empty string when the file cannot be opened, for example because the process has ended.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

std::vector<std::string> ThreadFolders(pid_t pid)
{
    std::vector<std::string> folders;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(base.c_str());
    if (!dir) return folders;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') folders.push_back(base + "/" + entry->d_name);
    closedir(dir);
    return folders;
}

// The first field of schedstat: time spent on a processor, in nanoseconds.
int64_t ThreadCpuNs(const std::string& folder) { return std::atoll(ReadText(folder + "/schedstat").c_str()); }

}  // namespace

// Example: before {10: 500, 11: 200} and after {10: 800, 12: 50} give 300 + 50 = 350. Thread 12 is
// new and counts in full.
int64_t CpuSince(const std::map<pid_t, int64_t>& before, const std::map<pid_t, int64_t>& after)
{
    int64_t total = 0;
    for (const auto& [thread, ns] : after) {
        auto earlier = before.find(thread);
        total += ns - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

std::map<pid_t, int64_t> ThreadCpu(pid_t pid)
{
    std::map<pid_t, int64_t> byThread;
    for (const std::string& folder : ThreadFolders(pid))
        byThread[static_cast<pid_t>(std::atoi(folder.c_str() + folder.rfind('/') + 1))] = ThreadCpuNs(folder);
    return byThread;
}

int64_t PeakResidentBytes(pid_t pid)
{
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // The value follows the six characters of "VmHWM:" and is in kB: atoll skips the blanks and
    // stops at the unit, so 2048 kB becomes 2097152 bytes.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// ---------------------------------------------------------------- bare loop

BareSleepLoop::BareSleepLoop()
{
    // The child stays in the endless loop below, so it never returns into the benchmark's code or
    // runs its destructors.
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // What the agent's loop does between its passes (nanosleep, as the
        // platform's sleep), and nothing else: only calls safe after a fork.
        for (;;) {
            timespec pause{0, 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
}

BareSleepLoop::~BareSleepLoop()
{
    if (pid_ <= 0) return;
    // SIGKILL ends the loop at once, and waitpid then collects the child so that no zombie
    // remains.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace torrentbench
