// agent_cli into a folder whose files were damaged while the agent that
// installed them went on running (and seeding): the agent's check finds the
// damage, its download reaches the seeder again, and the tool ends with 0
// only once every file is whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalSwarm.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;

namespace {

constexpr int64_t kDamage = 64 << 10;

struct CliRun {
    std::vector<std::string> lines;
    int status = 0;
};

CliRun RunCli(const std::string& url, const std::string& folder, int timeoutSeconds = 180)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", AgentSandbox::BuiltTool("agent_cli"),
                                  "--timeout", std::to_string(timeoutSeconds), url, folder};
    qvtest::ChildProcess cli(argv);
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

}  // namespace
