#pragma once
// One agent's world for a test: private XDG folders, common data folder,
// firewall list and guard folder, set in this process's environment so the
// agents it starts (and the client it runs) share them; plus helpers to start,
// find and stop agent processes and to wait for what they do.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace agenttest {

class AgentSandbox {
public:
    // The agent's storage folder lies below the common folder unless the test
    // moves it below another of the sandbox's folders ("data", "state").
    explicit AgentSandbox(const std::string& storageBelow = "common");
    ~AgentSandbox();
    AgentSandbox(const AgentSandbox&) = delete;
    AgentSandbox& operator=(const AgentSandbox&) = delete;

    const std::string& Root() const { return root_.path(); }
    std::string StorageDir() const { return Root() + "/" + storageBelow_ + "/Quarvel/Update"; }
    std::string InstalledExe() const { return StorageDir() + "/quarvel update agent.exe"; }
    std::string LogPath() const { return StorageDir() + "/log.txt"; }
    std::string TaskListPath() const { return StorageDir() + "/.tasks"; }
    std::string FirewallList() const { return Root() + "/firewall/authorized"; }
    std::string RegistryRoot() const { return Root() + "/config"; }

    // The agent this build made.
    static std::string BuiltAgent();
    static std::string BuiltTool(const std::string& name);
    // Copies the built agent into the storage folder, as an earlier start would have.
    void InstallAgent();
    // Copies the built agent into a folder of its own below the root; its path.
    std::string CopyAgentElsewhere(const std::string& folder = "elsewhere");
    // Gives every folder of the sandbox to the account, for agents run as it.
    void GiveTo(uid_t uid, gid_t gid);

    std::string ReadLog() const;
    int CountInLog(const std::string& text) const;
    bool LogHas(const std::string& text) const { return CountInLog(text) > 0; }

    // Agent processes running from the installed copy (started by anyone).
    std::vector<pid_t> InstalledAgents() const;
    // SIGTERM to every installed agent, then waits until they are gone.
    void StopInstalledAgents();
    void KillInstalledAgents();

private:
    qvtest::TempDir root_{"qv-agent"};
    std::string storageBelow_;
};

// Living processes whose executable's canonical path matches.
std::vector<pid_t> ProcessesRunning(const std::function<bool(const std::string&)>& matches);

// A connection to the command server can be made.
bool AgentPortOpen();

// Polls until the condition holds; false when it never did within the safety
// limit (nothing is asserted about how long it takes).
bool WaitFor(const std::function<bool()>& condition, int seconds = 60);

// Runs this process's task loop (an agent client, a scripted agent) until the
// condition holds; false at the safety limit only.
bool RunLoopUntil(const std::function<bool()>& condition, int seconds = 180);

// Starts a program and waits for it to end; its exit status, or -1 when it
// did not end normally.
int RunToEnd(const std::vector<std::string>& argv);

// argv that runs a program as the ordinary account 65534.
std::vector<std::string> AsOrdinaryUser(const std::vector<std::string>& argv);
constexpr uid_t kOrdinaryUid = 65534;
constexpr gid_t kOrdinaryGid = 65534;

}  // namespace agenttest
