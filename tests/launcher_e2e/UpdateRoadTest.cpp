// The whole road of an update, as a user has it: a fresh install from the
// installer's folder through the three torrents to Play and the game, then
// the same machine starting the launcher again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "launcher/RegistryKey.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

constexpr char kInstallerName[] = "setup=12=34=partner.exe";

bool Contains(const std::vector<int>& states, int state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

// GET requests whose path holds pathPart (a blocking fetch asks HEAD first).
int CountRequests(qvtest::LocalSwarm& swarm, const std::string& pathPart)
{
    int count = 0;
    for (const qvtest::RecordedRequest& request : swarm.Server().Requests())
        if (request.method == "GET" && request.path.find(pathPart) != std::string::npos) ++count;
    return count;
}

// Every file of the torrent's seed copy is the same, byte for byte, below root.
void ExpectFilesEqualTheSeed(const qvtest::SwarmTorrent& torrent, const std::string& root)
{
    for (const qvtest::SwarmFile& file : torrent.files) {
        const std::string installed = root + "/" + file.path;
        ASSERT_TRUE(qvtest::FileExists(installed)) << installed;
        EXPECT_TRUE(qvtest::ReadFile(installed) == qvtest::ReadFile(torrent.SeedFile(file))) << installed;
    }
}

// The error and fatal lines of the launcher's log, leaving out its attempts
// to reach the agent before the agent listens.
std::vector<std::string> ErrorLines(const LauncherWorld& world)
{
    std::vector<std::string> errors;
    for (const std::string& line : world.LogLines()) {
        const bool bad = line.find("Error: ") != std::string::npos || line.find("Fatal: ") != std::string::npos;
        if (bad && line.find("AgentClient::Connect failed: unable to connect QuarvelAgent at localhost:") ==
                       std::string::npos)
            errors.push_back(line);
    }
    return errors;
}

// Waits for Play, presses it and waits for the launcher's end and the game's record.
std::string PlayAndGetRecord(LauncherWorld& world, LauncherProcess& launcher, const std::string& record)
{
    const int offered = world.CountInLog("MainScreen::SetState: 15");
    if (!agenttest::WaitFor([&] {
            world.ShootNewStates();
            return world.CountInLog("MainScreen::SetState: 15") > offered;
        }, 240)) {
        ADD_FAILURE() << "Play was never offered";
        return "";
    }
    // The button takes presses once the state's button is shown; a press
    // that fell before is repeated.
    world.PressPlay(record, &launcher);
    EXPECT_EQ(launcher.WaitForExit(), 0);
    // The game writes it as it starts, which a loaded machine may hold back.
    agenttest::WaitFor([&] { return qvtest::FileExists(record); }, 120);
    return qvtest::FileExists(record) ? qvtest::ReadFile(record) : std::string();
}

TEST(UpdateRoadE2E, FreshInstallGoesThroughTheThreeTorrentsToTheGameThenFindsItUpToDate)
{
    LauncherWorld world("fresh_install");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle))
        .WriteString("InstallerName", kInstallerName);
    const std::string record = world.UseGameRecord();

    {
        auto launcher = world.StartLauncher();
        const std::string played = PlayAndGetRecord(world, *launcher, record);
        const std::vector<int> expected = {0, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15};
        EXPECT_EQ(world.States(), expected);
        EXPECT_FALSE(world.Agent().InstalledAgents().empty());
        // One start, its only argument a valid token, in the game's own folder.
        EXPECT_EQ(played, "args=1 valid=1 cwd=" + world.InstallDir() + "/game exe=" + world.InstallDir() +
                              "/game/core.exe\n");
        EXPECT_EQ(CountRequests(swarm, "/visit/track-brief/12/34/loader/"), 1);
        EXPECT_EQ(CountRequests(swarm, "/visit/track-brief/12/34/ready/"), 1);
        EXPECT_EQ(CountRequests(swarm, "/visit/track-brief/"), 2);
        EXPECT_EQ(world.CountInLog("#{warning}"), 0);
        // Every text found its font and nothing failed on the way.
        EXPECT_EQ(world.CountInLog("font not found"), 0);
        EXPECT_EQ(ErrorLines(world), std::vector<std::string>{});
    }
    // The agent leaves 30 s after the game ended while no launcher is
    // registered: it is noted as soon as the game is seen to have ended,
    // before the slow comparison of every file.
    ASSERT_TRUE(world.WaitForGameEnd());
    const std::vector<pid_t> agentsAtGameEnd = world.Agent().InstalledAgents();
    ExpectFilesEqualTheSeed(swarm.Torrent("game"), world.InstallDir());
    ExpectFilesEqualTheSeed(swarm.Torrent("data"), world.InstallDir() + "/game");
    ExpectFilesEqualTheSeed(swarm.Torrent("launcher"), world.LauncherStorage());

    // Again: everything is there, nothing is fetched, nothing tracked.
    swarm.Server().ClearRequests();
    std::remove(record.c_str());
    const size_t before = world.States().size();
    auto again = world.StartLauncher();
    const std::string played = PlayAndGetRecord(world, *again, record);
    std::vector<int> states = world.States();
    states.erase(states.begin(), states.begin() + static_cast<long>(before));
    for (int state : {3, 4, 8, 9, 13, 14}) EXPECT_FALSE(Contains(states, state)) << state;
    EXPECT_TRUE(Contains(states, 15));
    // On a slow machine the first agent may have left before the second
    // launcher came (or before the game's end was seen): the agent that
    // launcher starts knows no torrent yet, so it fetches each file once.
    const std::vector<pid_t> agentsNow = world.Agent().InstalledAgents();
    const bool sameAgent = std::any_of(agentsAtGameEnd.begin(), agentsAtGameEnd.end(), [&](pid_t agent) {
        return std::find(agentsNow.begin(), agentsNow.end(), agent) != agentsNow.end();
    });
    if (sameAgent)
        EXPECT_EQ(CountRequests(swarm, ".z"), 0);
    else
        EXPECT_LE(CountRequests(swarm, ".z"), 3);
    EXPECT_EQ(CountRequests(swarm, "/visit/track-brief/"), 0);
    EXPECT_NE(played.find("valid=1"), std::string::npos);
}

}  // namespace
}  // namespace launchertest
