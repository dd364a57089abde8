// The launcher's start-up where it ends before its window: no agent to start,
// another launcher already running, the game already running.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Constants.h"
#include "core/protocol/FastExpireHash.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {


TEST(LauncherStartupE2E, WithoutAnyAgentToStartItEndsAtOnceWithoutAWindow)
{
    LauncherWorld world("agent_missing");
    world.MakeInstall(false);  // neither beside the launcher nor installed
    auto launcher = world.StartLauncher();
    EXPECT_EQ(launcher->WaitForExit(), 0);
    EXPECT_EQ(world.CountInLog("Error: Unable to launch Quarvel Update Agent"), 1);
    EXPECT_EQ(world.CountInLog("Current language is"), 0);
    EXPECT_EQ(world.Display().FindWindow(kLauncherWindowTitle), "");
    EXPECT_TRUE(world.Agent().InstalledAgents().empty());
}

TEST(LauncherStartupE2E, ASecondLauncherRaisesTheFirstOneAndEnds)
{
    LauncherWorld world("second_launcher");
    world.MakeInstall();
    auto first = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog("Posts count: "));
    ASSERT_TRUE(agenttest::WaitFor([&] { return !world.Display().FindWindow(kLauncherWindowTitle).empty(); }));

    auto second = world.StartLauncher();
    EXPECT_EQ(second->WaitForExit(), 0);
    EXPECT_TRUE(world.WaitForLog("* Window restore requested by another launcher"));
    // The second one opened no log and no window of its own.
    EXPECT_EQ(world.CountInLog("Storage path is: "), 1);
    EXPECT_TRUE(first->Running());
}

TEST(LauncherStartupE2E, WhileTheGameRunsItOnlyRaisesTheGameAndEnds)
{
    LauncherWorld world("launcher_while_game_runs");
    world.MakeInstall();
    const std::string record = world.Agent().Root() + "/game-record.txt";
    setenv("QV_GAME_ARGS_FILE", record.c_str(), 1);
    setenv("QV_GAME_SECONDS", "300", 1);
    qvtest::ChildProcess game({BuiltStandInGame(), FastExpireHash::Get(Constants::kGameLaunchKey)});
    // The game records its start once it holds its guard.
    ASSERT_TRUE(agenttest::WaitFor([&] { return qvtest::FileExists(record); }));
    ASSERT_NE(qvtest::ReadFile(record).find("valid=1"), std::string::npos);

    auto launcher = world.StartLauncher();
    EXPECT_EQ(launcher->WaitForExit(), 0);
    // It ended before its log and before starting anything.
    EXPECT_FALSE(qvtest::FileExists(world.LauncherLog()));
    EXPECT_TRUE(world.Agent().InstalledAgents().empty());
    EXPECT_EQ(world.Display().FindWindow(kLauncherWindowTitle), "");
}

}  // namespace
}  // namespace launchertest
