/*
 * Builds a private folder tree, points this process's environment at it and manages real agent
 * processes running from it. The constructor makes the folders and sets the variables, and agents
 * started afterwards inherit them. Stopping and killing both find their targets by scanning /proc
 * for the installed executable's path, then poll the same scan until it is empty. The environment
 * belongs to the whole process, so the sandbox constructed last decides what later agents see.
 */
#include "tests/agent_e2e/AgentSandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/protocol/AgentProtocol.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace agenttest {

namespace {
void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

// Resolves links in the part of the path that exists and keeps the rest, so it also works before
// the agent is installed. /proc shows executables by their resolved path, which a path through a
// link would not match.
std::string Canonical(const std::string& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved.string();
}
}  // namespace

AgentSandbox::AgentSandbox(const std::string& storageBelow) : storageBelow_(storageBelow)
{
    for (const char* sub : {"data", "state", "config", "run", "common", "firewall"}) fs::create_directories(Root() + "/" + sub);
    chmod((Root() + "/run").c_str(), 0700);
    SetEnv("XDG_DATA_HOME", Root() + "/data");
    SetEnv("XDG_STATE_HOME", Root() + "/state");
    SetEnv("XDG_CONFIG_HOME", Root() + "/config");
    SetEnv("XDG_RUNTIME_DIR", Root() + "/run");
    SetEnv("QV_COMMON_APPDATA", Root() + "/common");
    SetEnv("QV_FIREWALL_LIST", FirewallList());
    SetEnv("HOME", Root());
    // A helper inherited from outside would change how agents start; tests that want one set it
    // after constructing the sandbox.
    unsetenv("QV_ELEVATION_HELPER");
}

AgentSandbox::~AgentSandbox() { KillInstalledAgents(); }

std::string AgentSandbox::BuiltAgent() { return BuiltTool("Quarvel Update Agent.exe"); }

std::string AgentSandbox::BuiltTool(const std::string& name)
{
    return std::string(QV_BUILD_BIN_DIR) + "/" + name;
}

void AgentSandbox::InstallAgent()
{
    fs::create_directories(StorageDir());
    fs::copy_file(BuiltAgent(), InstalledExe(), fs::copy_options::overwrite_existing);
}

std::string AgentSandbox::CopyAgentElsewhere(const std::string& folder)
{
    const std::string dir = Root() + "/" + folder;
    fs::create_directories(dir);
    const std::string path = dir + "/Quarvel Update Agent.exe";
    fs::copy_file(BuiltAgent(), path, fs::copy_options::overwrite_existing);
    return path;
}

void AgentSandbox::GiveTo(uid_t uid, gid_t gid)
{
    // The iterator below does not visit the root itself. Only entries that exist now change hands,
    // so call this after installing and writing files.
    chown(Root().c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        if (entry.path().string().rfind(Root() + "/firewall", 0) == 0) continue;  // root's alone
        lchown(entry.path().c_str(), uid, gid);
    }
}

std::string AgentSandbox::ReadLog() const
{
    return qvtest::FileExists(LogPath()) ? qvtest::ReadFile(LogPath()) : std::string();
}

int AgentSandbox::CountInLog(const std::string& text) const
{
    const std::string log = ReadLog();
    int count = 0;
    // Resumes behind each match, so matches do not overlap: "aa" counts twice in "aaaa". The text
    // must not be empty, or the search would never advance.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

std::vector<pid_t> AgentSandbox::InstalledAgents() const
{
    const std::string wanted = Canonical(InstalledExe());
    return ProcessesRunning([&](const std::string& exe) { return exe == wanted; });
}

std::vector<pid_t> ProcessesRunning(const std::function<bool(const std::string&)>& matches)
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps entries that are numbers throughout: "self" parses as 0, "12x" stops at the x.
        if (pid <= 0 || *end) continue;
        char target[4096];
        std::string link = std::string("/proc/") + entry->d_name + "/exe";
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0) continue;
        target[n] = 0;
        std::string exe = target;
        // A replaced executable reads as "... (deleted)".
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        if (!matches(exe)) continue;
        // A zombie is gone already.
        std::string stat = qvtest::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        // The name in parentheses may itself hold a parenthesis, so the last one counts: in "7 (a)
        // b) Z 1" the state lies two characters after it.
        size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
        pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

void AgentSandbox::StopInstalledAgents()
{
    for (pid_t pid : InstalledAgents()) kill(pid, SIGTERM);
    WaitFor([&] { return InstalledAgents().empty(); }, 60);
}

void AgentSandbox::KillInstalledAgents()
{
    for (pid_t pid : InstalledAgents()) kill(pid, SIGKILL);
    // A killed child remains a zombie until its parent reaps it; the scan leaves zombies out, so
    // this need not wait for that.
    WaitFor([&] { return InstalledAgents().empty(); }, 30);
}

bool AgentPortOpen()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Agent::kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A real connection, dropped at once. It shows that something listens on the port, not which
    // process.
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(s);
    return ok;
}

bool WaitFor(const std::function<bool()>& condition, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the limit, so one that already holds succeeds even with zero
    // seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool RunLoopUntil(const std::function<bool()>& condition, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        Singleton<Core>::Instance()->GetTaskList().Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int RunToEnd(const std::vector<std::string>& argv)
{
    qvtest::ChildProcess child(argv);
    child.CloseOutput();
    int status = child.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> AsOrdinaryUser(const std::vector<std::string>& argv)
{
    // The caller must be root to change accounts. setpriv replaces itself with the program, so the
    // process id and signals are the program's own; "--" ends setpriv's options.
    std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kOrdinaryUid),
                                        "--regid=" + std::to_string(kOrdinaryGid), "--clear-groups", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

}  // namespace agenttest
