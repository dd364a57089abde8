// The agent's start-up and way out, with the real executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <set>

#include "core/TextUtils.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;
using agenttest::WaitFor;

namespace {

// The form in which the agent's log is expected to name a folder: converted, in lower case, with a
// closing backslash.
std::string WindowsFolder(const std::string& native) { return ToLower(platform::FromNative(native)) + "\\"; }

// Each entry is "path:size", with 0 for folders, so two sets differ when a file was added, removed
// or resized. A rewrite that keeps the size does not show.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(entry.path().string() + ":" + std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    return files;
}

// Gives -1 for an agent ended by a signal, so that a crash cannot pass for a clean exit with 0.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Needs the sandbox first, because its config folder is the registry root. Without a value the key
// is still created but max_connections stays unset, which is the "absent" case. Returns void
// because ASSERT_EQ can only be used in such functions.
void SetMaxConnections(std::optional<uint32_t> value)
{
    platform::HKEY key = nullptr;
    uint32_t disposition = 0;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, nullptr, 0,
                                       platform::KEY_ALL_ACCESS, nullptr, &key, &disposition),
              platform::ERROR_SUCCESS);
    if (value) {
        uint32_t data = *value;
        platform::RegSetValueEx(key, "max_connections", 0, platform::REG_DWORD, reinterpret_cast<uint8_t*>(&data),
                                sizeof(data));
    }
    platform::RegCloseKey(key);
}

std::optional<uint32_t> ReadMaxConnections()
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, platform::KEY_READ,
                               &key) != platform::ERROR_SUCCESS)
        return std::nullopt;
    uint32_t type = 0, data = 0, size = sizeof(data);
    auto result = platform::RegQueryValueEx(key, "max_connections", nullptr, &type, reinterpret_cast<uint8_t*>(&data),
                                            &size);
    platform::RegCloseKey(key);
    // A missing key, a missing value and a value of another type all come back as nullopt, so none
    // of them can be confused with a stored 0.
    if (result != platform::ERROR_SUCCESS || type != platform::REG_DWORD) return std::nullopt;
    return data;
}

}  // namespace

TEST(AgentStartup, StartedElsewhereCopiesItselfIntoStorageAndRestartsFromThere)
{
    AgentSandbox sandbox;
    const std::string elsewhere = sandbox.CopyAgentElsewhere();
    // The process started here ends with 0 once it has handed over. The copy it started is no
    // child known to the test, so it is looked up through /proc below and killed by the sandbox's
    // destructor.
    EXPECT_EQ(agenttest::RunToEnd({elsewhere}), 0);

    ASSERT_TRUE(fs::exists(sandbox.InstalledExe()));
    EXPECT_NE(fs::status(sandbox.InstalledExe()).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1 && agenttest::AgentPortOpen(); }))
        << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas("* Launched from: " + WindowsFolder(sandbox.Root() + "/elsewhere")));
    EXPECT_TRUE(sandbox.LogHas("Agent not found! Copying..."));
    // The copy is started elevated ("runas"); as root that needs no helper.
    EXPECT_TRUE(sandbox.LogHas("(as_admin=true)"));
    // The copy writes its lines in its own time, after the first process has ended, so they are
    // waited for rather than checked once.
    EXPECT_TRUE(WaitFor([&] { return sandbox.LogHas("* Launched from: " + WindowsFolder(sandbox.StorageDir())); }));
    EXPECT_TRUE(WaitFor([&] { return sandbox.LogHas("CommandServer started"); }));
}

// Counterpart of the test above: with a copy already in storage nothing is copied, and the launch
// is logged with as_admin=false instead of true.
TEST(AgentStartup, StartedElsewhereWithAnInstalledCopyStartsThatCopyHidden)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    const std::string elsewhere = sandbox.CopyAgentElsewhere();
    EXPECT_EQ(agenttest::RunToEnd({elsewhere}), 0);
    ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1 && agenttest::AgentPortOpen(); }));
    EXPECT_FALSE(sandbox.LogHas("Agent not found! Copying..."));
    EXPECT_TRUE(sandbox.LogHas("(as_admin=false)"));
    EXPECT_GE(sandbox.CountInLog("Finishing..."), 1);
}

TEST(AgentStartup, SecondAgentEndsAtOnceWithZeroAndWritesNothing)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    qvtest::ChildProcess first({sandbox.InstalledExe()});
    first.CloseOutput();
    // The first agent must be past its start-up before the snapshot below, or files it is still
    // creating would be blamed on the second one.
    ASSERT_TRUE(WaitFor([&] { return agenttest::AgentPortOpen() && sandbox.LogHas("CommandServer started"); }));

    // The running agent keeps logging; the second one must add no line of its own.
    auto ownFiles = [&] {
        std::set<std::string> files = FilesBelow(sandbox.Root());
        for (auto it = files.begin(); it != files.end();) {
            // "/other" is the folder this test itself adds after the snapshot. The log may grow at
            // any time; its pattern ends in a colon because entries read "path:size".
            bool skip = it->find("/other") != std::string::npos || it->find("/log.txt:") != std::string::npos;
            it = skip ? files.erase(it) : std::next(it);
        }
        return files;
    };
    const std::set<std::string> before = ownFiles();
    const int startsBefore = sandbox.CountInLog("* Storage  path: ");
    EXPECT_EQ(agenttest::RunToEnd({sandbox.InstalledExe()}), 0);
    EXPECT_EQ(agenttest::RunToEnd({sandbox.CopyAgentElsewhere("other")}), 0);
    EXPECT_EQ(ownFiles(), before);
    // The log was left out of the comparison, so it is checked by its lines: a further start would
    // add a storage line, and an agent going through its normal end would add "Finishing...".
    EXPECT_EQ(sandbox.CountInLog("* Storage  path: "), startsBefore);
    EXPECT_EQ(sandbox.CountInLog("Finishing..."), 0);
    EXPECT_EQ(ExitCodeOf(first.Stop()), 0);
}

struct ConnectionLimitCase {
    const char* name;
    // The registry value before the start; nullopt leaves it unset.
    std::optional<uint32_t> stored;
    const char* logged;
    uint32_t storedAfter;
};

// GoogleTest finds this by its parameter type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const ConnectionLimitCase& c, std::ostream* os) { *os << c.name; }

class AgentConnectionLimit : public ::testing::TestWithParam<ConnectionLimitCase> {};

// Clamping affects the value in use, not the stored one: 3 is logged as 5 and 5000 as 1000, yet
// the registry keeps 3 and 5000. Only an absent value is filled in, with 25.
TEST_P(AgentConnectionLimit, IsClampedAndTheDefaultWrittenBack)
{
    const ConnectionLimitCase& c = GetParam();
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    SetMaxConnections(c.stored);
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    ASSERT_TRUE(WaitFor([&] { return sandbox.LogHas("CommandServer started"); })) << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas(std::string("* is_visible: false, max_connections: ") + c.logged)) << sandbox.ReadLog();
    EXPECT_EQ(ReadMaxConnections(), std::optional<uint32_t>(c.storedAfter));
    EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, AgentConnectionLimit,
                         ::testing::Values(ConnectionLimitCase{"below", 3u, "5", 3u},
                                           ConnectionLimitCase{"above", 5000u, "1000", 5000u},
                                           ConnectionLimitCase{"inside", 40u, "40", 40u},
                                           ConnectionLimitCase{"absent", std::nullopt, "25", 25u}));

struct ConsoleEventCase {
    const char* name;
    int signal;
};

void PrintTo(const ConsoleEventCase& c, std::ostream* os) { *os << c.name; }

class AgentConsoleEvent : public ::testing::TestWithParam<ConsoleEventCase> {};

TEST_P(AgentConsoleEvent, EndsTheLoopAndSavesTheTaskList)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    // The signal must not come before the agent is ready for it: its default action would end the
    // process, and ExitCodeOf would give -1.
    ASSERT_TRUE(WaitFor([&] { return sandbox.LogHas("CommandServer started"); }));
    ASSERT_TRUE(agent.Signal(GetParam().signal));
    // Waits without stopping the agent, so the signal alone has to end it. The log and task list
    // are read only after the exit, when both are complete.
    EXPECT_EQ(ExitCodeOf(agent.Wait()), 0);
    EXPECT_TRUE(sandbox.LogHas("Server::save_items ..."));
    EXPECT_TRUE(sandbox.LogHas("Finishing..."));
    // An empty list: version 1, no entries.
    EXPECT_EQ(qvtest::ReadFile(sandbox.TaskListPath()), std::string("\x01\x00\x00\x00\x00\x00", 6));
}

INSTANTIATE_TEST_SUITE_P(Signals, AgentConsoleEvent,
                         ::testing::Values(ConsoleEventCase{"Break", SIGQUIT}, ConsoleEventCase{"Close", SIGHUP},
                                           ConsoleEventCase{"Shutdown", SIGTERM}));

// Needs the tests to run as root. The agent runs twice in one sandbox, so the second start meets
// the list and the log left by the first.
TEST(AgentStartup, AsRootAddsItsFirewallException)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    ASSERT_TRUE(WaitFor([&] { return sandbox.LogHas("CommandServer started"); }));
    const std::string target = ToLower(platform::FromNative(sandbox.InstalledExe()));
    EXPECT_TRUE(sandbox.LogHas("* Firewall exception status: false"));
    EXPECT_TRUE(sandbox.LogHas("* Firewall exception added: " + target));
    EXPECT_EQ(qvtest::ReadFile(sandbox.FirewallList()), "1\tQuarvel Update Agent\t" + target + "\n");
    struct stat st {};
    ASSERT_EQ(stat(sandbox.FirewallList().c_str(), &st), 0);
    // The mask drops the file type bits. Everyone may read the list, only its owner may write it.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);

    // The next start finds it listed and adds nothing.
    qvtest::ChildProcess again({sandbox.InstalledExe()});
    again.CloseOutput();
    // The log carries on across starts, so the line from the first run is still there; only a
    // count of 2 shows that the second agent serves.
    ASSERT_TRUE(WaitFor([&] { return sandbox.CountInLog("CommandServer started") == 2; }));
    EXPECT_TRUE(sandbox.LogHas("* Firewall exception status: true"));
    // The one line is from the first run.
    EXPECT_EQ(sandbox.CountInLog("* Firewall exception added: "), 1);
    EXPECT_EQ(ExitCodeOf(again.Stop()), 0);
}

TEST(AgentStartup, AsOrdinaryUserWithoutElevationHelperServesWithoutException)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    // Comes after installing, so that the copy and its folder belong to the account too. The
    // firewall folder stays root's, so this agent cannot write the list.
    sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    qvtest::ChildProcess agent(agenttest::AsOrdinaryUser({sandbox.InstalledExe()}));
    agent.CloseOutput();
    ASSERT_TRUE(WaitFor([&] { return sandbox.LogHas("CommandServer started") && agenttest::AgentPortOpen(); }))
        << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas("* IsRunAsAdmin = false"));
    EXPECT_TRUE(sandbox.LogHas("* Firewall exception status: false"));
    EXPECT_FALSE(fs::exists(sandbox.FirewallList()));
    EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);
}

// The refusal ends an agent that was started from the installed copy: it exits with 0, never
// serves and launches nothing further.
TEST(AgentStartup, AsOrdinaryUserWithRefusingHelperAsksForElevationBeforeServing)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    const std::string calls = sandbox.Root() + "/helper-calls";
    const std::string helper = sandbox.Root() + "/refuse.sh";
    // Records its arguments, one line for each call, then exits with 126, which the agent is
    // expected to report as a refusal by the user.
    qvtest::WriteFile(helper, "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nexit 126\n");
    chmod(helper.c_str(), 0755);
    // Must follow the writing of the script. The helper runs as the ordinary user and has to
    // create its record in the sandbox's root folder.
    sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    // Set only now because the sandbox's constructor clears it, and cleared again after the run so
    // that agents of later tests do not inherit it.
    setenv("QV_ELEVATION_HELPER", helper.c_str(), 1);
    int code = agenttest::RunToEnd(agenttest::AsOrdinaryUser({sandbox.InstalledExe()}));
    unsetenv("QV_ELEVATION_HELPER");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sandbox.LogHas("* Firewall exception status: false"));
    EXPECT_FALSE(sandbox.LogHas("CommandServer started"));
    EXPECT_TRUE(sandbox.LogHas("* User refused to allow privileges elevation"));
    // No fresh copy: nothing else is started.
    EXPECT_EQ(sandbox.CountInLog("Trying launch "), 1);
    ASSERT_TRUE(qvtest::FileExists(calls));
    // A single line shows that the helper was called once, with the installed executable as its
    // only argument.
    EXPECT_EQ(qvtest::ReadFile(calls), sandbox.InstalledExe() + "\n");
    EXPECT_TRUE(sandbox.InstalledAgents().empty());
}

// Unlike the installed copy in the test above, a fresh copy is started again without elevation
// once the helper has refused.
TEST(AgentStartup, FreshCopyWhoseElevationIsRefusedStartsWithoutIt)
{
    AgentSandbox sandbox;
    const std::string elsewhere = sandbox.CopyAgentElsewhere();
    const std::string helper = sandbox.Root() + "/refuse.sh";
    qvtest::WriteFile(helper, "#!/bin/sh\nexit 126\n");
    chmod(helper.c_str(), 0755);
    // The storage folder exists but holds no agent, so the copying path is still taken.
    fs::create_directories(sandbox.StorageDir());
    sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    setenv("QV_ELEVATION_HELPER", helper.c_str(), 1);
    int code = agenttest::RunToEnd(agenttest::AsOrdinaryUser({elsewhere}));
    // An agent already running keeps its own copy of the environment, so this does not disturb it.
    unsetenv("QV_ELEVATION_HELPER");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sandbox.LogHas("Agent not found! Copying..."));
    EXPECT_TRUE(sandbox.LogHas("* User refused to allow privileges elevation"));
    ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1; })) << sandbox.ReadLog();
    // The fresh copy runs, as the same ordinary user.
    struct stat st {};
    // The folder of a process in /proc belongs to the account it runs as, so its owner tells who
    // runs the copy.
    ASSERT_EQ(stat(("/proc/" + std::to_string(sandbox.InstalledAgents()[0])).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, agenttest::kOrdinaryUid);
    // One line comes from the process started elsewhere and one from the copy; the second may
    // still be on its way.
    EXPECT_TRUE(WaitFor([&] { return sandbox.CountInLog("* IsRunAsAdmin = false") == 2; }));
}

TEST(AgentStartup, AsOrdinaryUserWithNobodyToServeItEndsAfterThirtySecondsSavingItsList)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    qvtest::ChildProcess agent(agenttest::AsOrdinaryUser({sandbox.InstalledExe()}));
    agent.CloseOutput();
    // No signal is sent and the port is not probed, so no client connects and the agent has to end
    // by itself. The time it takes is not measured.
    EXPECT_EQ(ExitCodeOf(agent.Wait()), 0);
    EXPECT_TRUE(sandbox.LogHas("Server::Update: need shutdown..."));
    EXPECT_TRUE(sandbox.LogHas("Finishing..."));
    // The length is given because the bytes include zeros; without it the string would end after
    // the first byte.
    EXPECT_EQ(qvtest::ReadFile(sandbox.TaskListPath()), std::string("\x01\x00\x00\x00\x00\x00", 6));
}
