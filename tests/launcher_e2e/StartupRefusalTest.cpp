// The launcher's start-up where it ends before its window: no agent to start,
// another launcher already running, the game already running, no game folder,
// an engine that cannot start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

TEST(LauncherStartupE2E, WithoutTheGamesProgramItEndsWithMinusOneAfterSayingSo)
{
    LauncherWorld world("no_game_folder");
    world.MakeInstall();
    std::filesystem::remove(world.InstallDir() + "/game/core.exe");
    auto launcher = world.StartLauncher();
    EXPECT_EQ(launcher->WaitForExit(), -1);
    EXPECT_EQ(world.CountInLog("Error: Unable to detect Game folder"), 1);
    EXPECT_EQ(world.CountInLog("* Target path game: "), 0);
    EXPECT_EQ(world.Display().FindWindow(kLauncherWindowTitle), "");
}

TEST(LauncherStartupE2E, WhenTheEngineCannotStartItEndsWithZeroWithoutAWindow)
{
    LauncherWorld world("engine_fails");
    world.MakeInstall();
    // A video driver that does not exist: the engine cannot open its window.
    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    auto launcher = world.StartLauncher({"-debug"});
    const int exitCode = launcher->WaitForExit();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(exitCode, 0);
    // It came as far as the engine and no further.
    EXPECT_EQ(world.CountInLog("* Target path data: "), 1);
    EXPECT_EQ(world.CountInLog("Current language is"), 0);
    EXPECT_EQ(world.CountInLog("Posts count: "), 0);
    EXPECT_EQ(world.Display().FindWindow(kLauncherWindowTitle), "");
}

}  // namespace
}  // namespace launchertest
