// agent_cli into a folder whose files were damaged while the agent that
// installed them went on running (and seeding): the agent's check finds the
// damage, its download reaches the seeder again, and the tool ends with 0
// only once every file is whole. A folder the agent cannot make whole, and a
// disk too small for the download, end it with 3 at once, the agent's error
// naming the file; mended, the next call ends with 0. Each of those for the
// user's own agent and for a root agent.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileDamage.h"
#include "tests/support/LocalSwarm.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;

namespace {

constexpr int64_t kDamage = 64 << 10;

struct CliRun {
    std::vector<std::string> lines;
    int status = 0;
};

// asUser: run as the ordinary account, so the agent it starts is that user's.
CliRun RunCli(const std::string& url, const std::string& folder, int timeoutSeconds = 180, bool asUser = false)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", AgentSandbox::BuiltTool("agent_cli"),
                                  "--timeout", std::to_string(timeoutSeconds), url, folder};
    qvtest::ChildProcess cli(asUser ? agenttest::AsOrdinaryUser(argv) : argv);
    CliRun run;
    for (std::string line; cli.ReadLine(line);) run.lines.push_back(line);
    run.status = cli.Wait();
    return run;
}

const qvtest::SwarmFile& LargestFile(const qvtest::SwarmTorrent& t)
{
    const qvtest::SwarmFile* largest = &t.files.front();
    for (const qvtest::SwarmFile& f : t.files)
        if (f.size > largest->size) largest = &f;
    return *largest;
}

void Zero(const std::string& path, int64_t at)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const std::string zeros(static_cast<size_t>(kDamage), '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// The files of the torrent in the folder that differ from the seeder's.
std::vector<std::string> DamagedFiles(const qvtest::SwarmTorrent& t, const std::string& folder)
{
    std::vector<std::string> damaged;
    for (const qvtest::SwarmFile& f : t.files)
        if (qvtest::ReadFile(folder + "/" + f.path) != qvtest::ReadFile(t.SeedFile(f))) damaged.push_back(f.path);
    return damaged;
}

class DamagedFolder : public ::testing::Test {
protected:
    void SetUp() override { sandbox.InstallAgent(); }

    AgentSandbox sandbox;
    qvtest::LocalSwarm swarm{[] {
        qvtest::LocalSwarm::Options options;
        options.serverPort = 12180;
        options.dataSize = 8 << 20;
        return options;
    }()};
    std::string target = sandbox.Root() + "/install";
};

// Installed once, then damaged at another place of the largest pack each
// round while the same agent runs.
TEST_F(DamagedFolder, CommandLineClientEndsWithZeroOnlyOnceEveryFileIsWhole)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const CliRun install = RunCli(data.url, target);
    ASSERT_TRUE(WIFEXITED(install.status));
    ASSERT_EQ(WEXITSTATUS(install.status), 0) << ::testing::PrintToString(install.lines);
    ASSERT_TRUE(DamagedFiles(data, target).empty());
    const std::vector<pid_t> agents = sandbox.InstalledAgents();
    ASSERT_EQ(agents.size(), 1u);

    const qvtest::SwarmFile& pack = LargestFile(data);
    for (const double place : {0.5, 0.2, 0.8}) {
        SCOPED_TRACE(place);
        Zero(target + "/" + pack.path, static_cast<int64_t>(static_cast<double>(pack.size - kDamage) * place));
        ASSERT_EQ(DamagedFiles(data, target), std::vector<std::string>{pack.path});
        const CliRun repair = RunCli(data.url, target);
        ASSERT_TRUE(WIFEXITED(repair.status));
        EXPECT_EQ(WEXITSTATUS(repair.status), 0) << ::testing::PrintToString(repair.lines);
        EXPECT_EQ(DamagedFiles(data, target), std::vector<std::string>{})
            << ::testing::PrintToString(repair.lines);
        EXPECT_TRUE(fs::exists(target + "/" + data.name + "/complete.sign"));
        EXPECT_EQ(sandbox.InstalledAgents(), agents) << "the agent that installed the files repaired them";
    }
}

bool HasLine(const CliRun& run, const std::string& start)
{
    return std::any_of(run.lines.begin(), run.lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// A folder that is already whole, each call finding no agent: the one it
// starts re-adds its saved task and checks it, and the call's own check comes
// while or after that runs. Nothing is missing, so no download is asked for,
// and every call ends with 0 well before its time-out.
TEST_F(DamagedFolder, CommandLineClientEndsWithZeroOnAWholeFolderWithTheAgentStoppedBeforeEachCall)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    fs::create_directories(target);
    fs::copy(data.seedSavePath + "/" + data.name, target + "/" + data.name, fs::copy_options::recursive);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        sandbox.StopInstalledAgents();
        const CliRun run = RunCli(data.url, target, 60);
        ASSERT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << ::testing::PrintToString(run.lines);
        EXPECT_FALSE(HasLine(run, "result command=8004 ")) << ::testing::PrintToString(run.lines);
        EXPECT_TRUE(fs::exists(target + "/" + data.name + "/complete.sign"));
        EXPECT_TRUE(DamagedFiles(data, target).empty());
    }
}

// The largest pack replaced by a folder of its name: the agent stops the
// torrent on the error, and the tool ends at once with 3, naming it.
TEST_F(DamagedFolder, CommandLineClientEndsAtOnceOnTheAgentsError)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const CliRun install = RunCli(data.url, target);
    ASSERT_TRUE(WIFEXITED(install.status));
    ASSERT_EQ(WEXITSTATUS(install.status), 0) << ::testing::PrintToString(install.lines);
    const std::string pack = target + "/" + LargestFile(data).path;
    fs::remove(pack);
    fs::create_directories(pack);

    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunCli(data.url, target, 60);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << ::testing::PrintToString(run.lines);
    EXPECT_LT(took, std::chrono::seconds(10))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(HasLine(run, "agent error: Is a directory")) << ::testing::PrintToString(run.lines);
}

// ---------------------------------------------------------------------------

// The agent agent_cli starts: the user's own (run as the ordinary account, in
// a sandbox of that account's) or root's.
struct AgentKind {
    const char* name;
    bool asUser;
};

void PrintTo(const AgentKind& kind, std::ostream* os) { *os << kind.name; }

class StoppedTorrent : public DamagedFolder, public ::testing::WithParamInterface<AgentKind> {
protected:
    void SetUp() override
    {
        DamagedFolder::SetUp();
        fs::create_directories(target);
    }
    // Once the target holds what the test put there.
    void GiveTheSandboxAway()
    {
        if (GetParam().asUser) sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    }
    CliRun Run(const qvtest::SwarmTorrent& t, int timeoutSeconds = 60)
    {
        return RunCli(t.url, target, timeoutSeconds, GetParam().asUser);
    }
    std::string Marker(const qvtest::SwarmTorrent& t) const { return target + "/" + t.name + "/complete.sign"; }
};

int ExitOf(const CliRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

// A folder whose files the agent cannot make the torrent's, with and without
// the marker of an earlier finish: the tool ends with 3 at once on the
// agent's error, which names the file and the cause; no marker is left; once
// the user mends the file the next call ends with 0 over the whole data.
TEST_P(StoppedTorrent, FolderTheAgentCannotMakeWholeEndsWithThreeUntilMended)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const qvtest::SwarmFile& pack = LargestFile(data);
    std::string empty;
    for (const qvtest::SwarmFile& f : data.files)
        if (f.size == 0 && f.path.find("/.pad/") == std::string::npos) empty = f.path;
    ASSERT_FALSE(empty.empty());
    fs::copy(data.seedSavePath + "/" + data.name, target + "/" + data.name, fs::copy_options::recursive);
    GiveTheSandboxAway();

    const struct {
        const char* name;
        bool rootToo;       // a root agent may not change it either
        std::string file;   // inside the torrent
        const char* cause;  // as the agent tells it
        std::function<bool(const std::string& path)> damage;  // false: the row cannot run here
        std::function<void(const std::string& path)> mend;
    } rows[] = {
        {"LongerReadOnly", false, pack.path, "Permission denied",
         [](const std::string& path) {
             qvtest::Lengthen(path);
             return ::chmod(path.c_str(), 0444) == 0;
         },
         [](const std::string& path) { ::chmod(path.c_str(), 0644); }},
        {"LongerImmutable", true, pack.path, "Permission denied",
         [](const std::string& path) {
             qvtest::Lengthen(path);
             return qvtest::Chattr("+i", path);
         },
         [](const std::string& path) { qvtest::Chattr("-i", path); }},
        {"FolderForTheEmptyFile", true, empty, "Is a directory", qvtest::FolderInPlace,
         [this](const std::string& path) {
             fs::remove_all(path);
             std::ofstream{path};
             GiveTheSandboxAway();
         }},
        {"FolderForAFile", true, pack.path, "Is a directory", qvtest::FolderInPlace,
         [&](const std::string& path) {
             fs::remove_all(path);
             fs::copy_file(data.SeedFile(pack), path);
             GiveTheSandboxAway();
         }},
    };
    const CliRun whole = Run(data);
    ASSERT_EQ(ExitOf(whole), 0) << ::testing::PrintToString(whole.lines);
    for (const auto& row : rows) {
        if (!row.rootToo && !GetParam().asUser) continue;
        for (const bool olderMarker : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (olderMarker ? " with an older marker" : ""));
            ASSERT_TRUE(fs::exists(Marker(data)));
            if (!olderMarker) fs::remove(Marker(data));
            const std::string path = target + "/" + row.file;
            if (!row.damage(path)) {
                std::cout << "row " << row.name << " skipped: the file system here refuses chattr +i\n";
                row.mend(path);
                continue;
            }
            const CliRun stopped = Run(data);
            row.mend(path);
            EXPECT_EQ(ExitOf(stopped), 3) << ::testing::PrintToString(stopped.lines);
            EXPECT_TRUE(HasLine(stopped, "agent error: " + std::string(row.cause) + ": " + platform::FromNative(path)))
                << ::testing::PrintToString(stopped.lines);
            EXPECT_FALSE(fs::exists(Marker(data)));

            const CliRun mended = Run(data);
            ASSERT_EQ(ExitOf(mended), 0) << ::testing::PrintToString(mended.lines);
            EXPECT_TRUE(DamagedFiles(data, target).empty());
        }
    }
}

// The target on a disk too small for the torrent: the tool ends with 3 at
// once, the agent's error the disk's; with the disk grown, the next call
// fetches the rest and ends with 0 over the whole data.
TEST_P(StoppedTorrent, FullDiskEndsWithThreeAndGrownItFinishes)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    ASSERT_EQ(::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=3m,mode=0755"), 0) << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{target};
    ASSERT_LT(3 << 20, data.totalSize);
    GiveTheSandboxAway();

    const CliRun full = Run(data);
    EXPECT_EQ(ExitOf(full), 3) << ::testing::PrintToString(full.lines);
    EXPECT_TRUE(HasLine(full, "agent error: No space left on device: " + platform::FromNative(target + "/" + data.name)))
        << ::testing::PrintToString(full.lines);
    EXPECT_FALSE(fs::exists(Marker(data)));

    ASSERT_EQ(::mount("tmpfs", target.c_str(), "tmpfs", MS_REMOUNT, "size=64m,mode=0755"), 0) << std::strerror(errno);
    const CliRun grown = Run(data);
    ASSERT_EQ(ExitOf(grown), 0) << ::testing::PrintToString(grown.lines);
    EXPECT_TRUE(DamagedFiles(data, target).empty());
    EXPECT_TRUE(fs::exists(Marker(data)));
}

INSTANTIATE_TEST_SUITE_P(Agents, StoppedTorrent,
                         ::testing::Values(AgentKind{"UsersOwn", true}, AgentKind{"Root", false}),
                         [](const ::testing::TestParamInfo<AgentKind>& info) { return std::string(info.param.name); });

}  // namespace
