// The launcher end to end where the road is not smooth: a newer launcher in
// the launcher torrent, maintenance on the server, no server, an agent that is
// late, silent or killed, a damaged data pack and a seeder that goes away.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/SingleInstanceGuard.h"
#include "core/protocol/AgentProtocol.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace launchertest {
namespace {

using Clock = std::chrono::steady_clock;

std::string StateLine(int state) { return "MainScreen::SetState: " + std::to_string(state); }

bool Contains(const std::vector<int>& states, int state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

double SecondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// How long the launcher said it heard nothing of its download when it gave
// up waiting ("... for N ms"); -1 when it did not say so.
int64_t SilenceLoggedMs(const LauncherWorld& world)
{
    const std::string said = "MainScreen: no status of ";
    for (const std::string& line : world.LogLines()) {
        if (line.find(said) == std::string::npos) continue;
        const size_t number = line.rfind(" for ");
        return number == std::string::npos ? -1 : std::atoll(line.c_str() + number + 5);
    }
    return -1;
}

constexpr char kSeeded[] = "MainScreen: the download has seeds: ";
constexpr char kSeedless[] = "MainScreen: the download has no seed";

// What the launcher last said of the seeds of its current download: kSeeded,
// kSeedless, or "" before it said anything.
std::string SeedsLastSaidInTheDownload(const LauncherWorld& world)
{
    std::string said;
    for (const std::string& line : world.LogLines()) {
        if (line.find(StateLine(14)) != std::string::npos) said.clear();
        else if (line.find(kSeeded) != std::string::npos) said = kSeeded;
        else if (line.find(kSeedless) != std::string::npos) said = kSeedless;
    }
    return said;
}

TEST(LauncherScenarioE2E, ANewerLauncherInTheTorrentTakesOverAndLaterStartsHandOverAtOnce)
{
    LauncherWorld world("newer_launcher");
    world.MakeInstall();
    world.StartServer(17);
    const std::string record = world.UseGameRecord();

    auto old = world.StartLauncher();
    EXPECT_EQ(old->WaitForExit(240), 0);
    const std::vector<int> first = world.States();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 5);
    EXPECT_TRUE(world.WaitForLog("Own version: 17"));
    EXPECT_EQ(world.CountInLog("Tools::GetGameFolder: resolved folder from GameDir key: "), 1);
    ASSERT_TRUE(world.WaitForLog(StateLine(15), 240));
    // Play ends the newer one (not this test's child: its record tells).
    EXPECT_TRUE(world.PressPlay(record));
    // Both the newer launcher and the game it started have ended.
    ASSERT_TRUE(world.WaitForGameEnd());

    // The old launcher, started again, hands over before its window.
    const int windows = world.CountInLog("Current language is: ");
    auto again = world.StartLauncher();
    EXPECT_EQ(again->WaitForExit(), 0);
    EXPECT_EQ(world.CountInLog("Own version: 16, latest version: 17"), 2);
    EXPECT_EQ(world.CountInLog("Current language is: "), windows);
}

TEST(LauncherScenarioE2E, MaintenanceKeepsPlayDisabled)
{
    LauncherWorld world("maintenance");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer(16, false);
    const std::string record = world.UseGameRecord();

    const Clock::time_point start = Clock::now();
    auto launcher = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog(StateLine(17), 240));
    // Further statuses keep it there; the marker is asked once a minute at most.
    const int statuses = world.CountInLog("[AgentClient::OnTaskStatus()]");
    ASSERT_TRUE(agenttest::WaitFor([&] { return world.CountInLog("[AgentClient::OnTaskStatus()]") >= statuses + 5; }));
    world.Click("button_green");
    const int after = world.CountInLog("[AgentClient::OnTaskStatus()]");
    ASSERT_TRUE(agenttest::WaitFor([&] { return world.CountInLog("[AgentClient::OnTaskStatus()]") >= after + 2; }));
    // Each finished status passes through 15 and, with the cached answer, back
    // to 17 within one call; the log may be read between the two lines.
    EXPECT_TRUE(agenttest::WaitFor([&] { return world.States().back() == 17; }));
    EXPECT_FALSE(qvtest::FileExists(record));
    EXPECT_TRUE(launcher->Running());
    // Once, and again only where this test took more than a minute since
    // before the first ask.
    const size_t allowed = 1 + static_cast<size_t>(SecondsSince(start) / 60.0);
    const size_t asked = swarm.Server().RequestsTo("/static/build/agv2.success").size();
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, allowed);
}

TEST(LauncherScenarioE2E, WithTheServerDownTheSavedPostsShowAndTheCheckFails)
{
    LauncherWorld world("server_down");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    {
        auto first = world.StartLauncher();
        ASSERT_TRUE(world.WaitForLog(StateLine(2), 120));
    }
    ASSERT_TRUE(qvtest::FileExists(world.LauncherStorage() + "/banner.xml"));
    const int loaded = world.CountInLog("* Banner loaded.");
    swarm.Server().Stop();

    auto launcher = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog(StateLine(6), 120));
    EXPECT_EQ(world.CountInLog("* Banner loaded."), loaded);
    EXPECT_EQ(world.CountInLog("Posts count: 2"), 2);
}

TEST(LauncherScenarioE2E, AnAgentThatComesLateIsWaitedForAndThenUsed)
{
    LauncherWorld world("agent_late");
    world.MakeInstall();
    world.StartServer();
    const std::string record = world.UseGameRecord();
    // Another agent's guard: the launcher neither starts one nor finds one serving.
    auto guard = std::make_unique<SingleInstanceGuard>(Constants::kAgentTitle);
    const Clock::time_point start = Clock::now();
    auto launcher = world.StartLauncher();
    // The minute the launcher waits for an agent, and its start-up on top.
    ASSERT_TRUE(world.WaitForLog(StateLine(1), 240));
    EXPECT_GT(SecondsSince(start), 60.0);
    EXPECT_EQ(world.CountInLog("* Agent already launched"), 1);

    guard.reset();
    ASSERT_TRUE(world.WaitForLog(StateLine(2), 120));
    ASSERT_TRUE(world.WaitForLog(StateLine(15), 240));
    EXPECT_FALSE(world.Agent().InstalledAgents().empty());
    EXPECT_TRUE(world.PressPlay(record, launcher.get()));
    EXPECT_EQ(launcher->WaitForExit(), 0);
}

TEST(LauncherScenarioE2E, ASilentListenerOnTheAgentPortEndsInTheErrorState)
{
    LauncherWorld world("port_taken");
    world.MakeInstall();
    world.StartServer();
    // Connections complete in the listener's backlog; nothing ever answers.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Agent::kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);

    const Clock::time_point start = Clock::now();
    auto launcher = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog(StateLine(2), 120));
    ASSERT_TRUE(world.WaitForLog(StateLine(6), 240));
    // The minute counts from the check's start, which this test sees only
    // later (and its log lines tell whole seconds only): the launcher says
    // how long it heard nothing, and this test's clock, started before the
    // launcher, holds at least that minute.
    EXPECT_GT(SilenceLoggedMs(world), 60000);
    EXPECT_GT(SecondsSince(start), 60.0);
    EXPECT_FALSE(Contains(world.States(), 3));
    close(listener);
}

TEST(LauncherScenarioE2E, AnAgentKilledWhileDownloadingIsRestartedAndResumes)
{
    LauncherWorld world("agent_killed");
    world.MakeInstall();
    // The kill must fall into the data download however far this test lags
    // behind the launcher, and the seeder's limit is not held exactly on
    // loopback (a few MiB may come at once): the data is large, the pace set
    // in bytes, and the kill comes halfway, well before the end.
    constexpr int64_t kSlowPace = 1 << 20;
    qvtest::LocalSwarm& swarm = world.StartServer(16, true, 48 << 20);
    const std::string record = world.UseGameRecord();
    const int64_t total = swarm.Torrent("data").totalSize;
    swarm.SetSeederUploadLimit(kSlowPace);

    auto launcher = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog(StateLine(14), 240));
    ASSERT_TRUE(agenttest::WaitFor([&] { return swarm.SeederUploaded()["data"] > total / 2; }, 240));
    world.Agent().KillInstalledAgents();
    const int64_t sentBeforeKill = swarm.SeederUploaded()["data"];
    swarm.SetSeederUploadLimit(0);

    ASSERT_TRUE(world.WaitForLog(StateLine(15), 240));
    const std::vector<int> states = world.States();
    const auto killedIn = std::find(states.begin(), states.end(), 14);
    EXPECT_NE(std::find(killedIn, states.end(), 12), states.end()) << "no re-check after the restart";
    EXPECT_FALSE(world.Agent().InstalledAgents().empty());
    // What was on disk before the kill was kept: the seeder sent the rest, not all again.
    EXPECT_LT(swarm.SeederUploaded()["data"] - sentBeforeKill, total - total / 8);
    EXPECT_TRUE(world.PressPlay(record, launcher.get()));
}

TEST(LauncherScenarioE2E, ADamagedDataPackFetchesOnlyItsBadPieces)
{
    LauncherWorld world("corrupted_pack");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    const std::string record = world.UseGameRecord();
    {
        auto first = world.StartLauncher();
        ASSERT_TRUE(world.WaitForLog(StateLine(15), 240));
    }
    world.Agent().StopInstalledAgents();
    // A few bytes changed in the middle of the first pack.
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const qvtest::SwarmFile& largest = *std::max_element(
        data.files.begin(), data.files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    const std::string pack = world.InstallDir() + "/game/" + largest.path;
    std::string bytes = qvtest::ReadFile(pack);
    ASSERT_GT(bytes.size(), 64u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    qvtest::WriteFile(pack, bytes);
    ASSERT_FALSE(qvtest::ReadFile(pack) == qvtest::ReadFile(data.SeedFile(largest)));
    const int64_t sentBefore = swarm.SeederUploaded()["data"];

    auto launcher = world.StartLauncher();
    ASSERT_TRUE(agenttest::WaitFor([&] {
        world.ShootNewStates();
        return world.CountInLog(StateLine(15)) >= 2;
    }, 240));
    // The agent, restarted, finds the bad piece on its own check of its saved
    // downloads and may fetch it before the launcher asks: the states may
    // then go from checking to complete.
    EXPECT_EQ(world.States().back(), 15);
    // The damaged bytes spoil one piece (two when they lie on their border).
    EXPECT_LE(swarm.SeederUploaded()["data"] - sentBefore, 2 * data.pieceSize);
    EXPECT_TRUE(qvtest::ReadFile(pack) == qvtest::ReadFile(data.SeedFile(largest)));
    EXPECT_TRUE(world.PressPlay(record, launcher.get()));
}

TEST(LauncherScenarioE2E, ASeederGoneWhileDownloadingEndsInTheDataErrorAfterSevenSeconds)
{
    LauncherWorld world("seeder_gone");
    world.MakeInstall();
    // The data download must still run while the seed is waited for below,
    // however far this test lags behind the launcher: the seeder's limit is
    // not held exactly on loopback (4 MiB have come in 6 s at 140 KB/s), so
    // the data is large and the pace set in bytes, not as a share of it.
    constexpr int64_t kSlowPace = (4 << 20) / 30;
    qvtest::LocalSwarm& swarm = world.StartServer(16, true, 48 << 20);

    auto launcher = world.StartLauncher();
    // Slowed while the game downloads, before the data download can begin
    // (it waits for the game's).
    ASSERT_TRUE(world.WaitForLog(StateLine(9), 240));
    swarm.SetSeederUploadLimit(kSlowPace);
    ASSERT_TRUE(world.WaitForLog(StateLine(14), 240));
    // The seven seconds count from the first status without a seed, and the
    // first ones of a download may have none yet: the seeder goes once the
    // launcher has said that it was told of it as a seed. Only the data
    // torrent's statuses tell, and they come among the others', so no count
    // of statuses can stand for that.
    ASSERT_TRUE(agenttest::WaitFor([&] { return SeedsLastSaidInTheDownload(world) == kSeeded; }, 120));
    ASSERT_EQ(world.States().back(), 14);
    // Taken before the stop: the seeder leaves its peers while it stops.
    const Clock::time_point gone = Clock::now();
    swarm.StopSeeder();
    ASSERT_TRUE(world.WaitForLog(StateLine(16), 120));
    EXPECT_GT(SecondsSince(gone), 7.0);
}

}  // namespace
}  // namespace launchertest
