#pragma once
// The benchmark's side of the agent: it plays the launcher (register, check,
// ask for the download when pieces are missing, as the main screen does) on the
// real agent process, and reads what the system knows of a process (its CPU
// time, its peak resident memory).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "core/protocol/AgentRecords.h"
#include "core/sigslot.h"
#include "tests/agent_e2e/AgentSandbox.h"

namespace torrentbench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point since);

// SIGINT or SIGTERM ends the run: the next check throws Stopped, so that on
// the way out every object stops its processes and removes its folders.
struct Stopped : std::runtime_error {
    explicit Stopped(int signal);
    int signal;
};
void CatchStopSignals();
// Throws Stopped once a stop signal came (never while an exception is on its way).
void ThrowIfStopped();

// Runs passes of the core loop (the client's task among them) until the
// condition holds; false after the safety limit. Throws Stopped.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 600);

class LauncherDriver : public sigslot::has_slots {
public:
    LauncherDriver();
    ~LauncherDriver() override;

    // Asks for the torrent into the folder once connected (at once when the
    // connection is already up); with download, asks for the download as soon
    // as a status shows missing pieces.
    void Request(const std::string& url, const std::string& target, bool download);
    bool IsConnected() const { return connected_; }
    // When the check, and the download, were asked for.
    Clock::time_point CheckAskedAt() const { return checkAt_; }
    Clock::time_point DownloadAskedAt() const { return downloadAt_; }
    bool DownloadAsked() const { return downloadAsked_; }
    // A status of the asked torrent in its folder came that is past checking.
    bool Checked() const { return checked_; }
    int RefusedCount() const { return refused_; }

private:
    void OnConnection(bool connected);
    void OnResult(const Agent::cmdRequestResult& result);
    void OnStatus(const Agent::TaskStatus& status);
    void SendCheck();

    std::string url_;
    std::string target_;
    bool download_ = false;
    bool pending_ = false;
    bool connected_ = false;
    bool downloadAsked_ = false;
    bool checked_ = false;
    int refused_ = 0;
    Clock::time_point checkAt_;
    Clock::time_point downloadAt_;
};

// The installed agent of the sandbox, started and stopped by the benchmark.
class AgentProcess {
public:
    explicit AgentProcess(agenttest::AgentSandbox& sandbox);
    ~AgentProcess();
    // Starts a fresh agent (no saved task list) and waits until it serves.
    void Start();
    // SIGTERM, then waits until it is gone.
    void Stop();
    pid_t Pid() const { return pid_; }

private:
    agenttest::AgentSandbox& sandbox_;
    pid_t pid_ = -1;
    int served_ = 0;
};

// CPU time (ns) of each of the process's threads, by thread id (the
// process's own id is its main thread).
std::map<pid_t, int64_t> ThreadCpu(pid_t pid);
// The CPU time the threads used between two samples; a thread that ended in
// between is not counted (the system keeps no time of a thread once gone).
int64_t CpuSince(const std::map<pid_t, int64_t>& before, const std::map<pid_t, int64_t>& after);
// The process's peak resident memory ("VmHWM") in bytes, -1 when unknown.
int64_t PeakResidentBytes(pid_t pid);

// A process that does nothing but sleep 1 ms in a loop, the cost of a bare
// loop's waking; stopped with the object.
class BareSleepLoop {
public:
    BareSleepLoop();
    ~BareSleepLoop();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace torrentbench
