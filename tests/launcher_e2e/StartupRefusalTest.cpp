// The launcher's start-up where it ends before its window: no agent to start,
// another launcher already running, the game already running, no game folder,
// an engine that cannot start (status 2: a start that failed); and the crash
// reporter the start-up installs.
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>

#include "core/Constants.h"
#include "core/protocol/FastExpireHash.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/crash/CrashTestSupport.h"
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

// A video driver the engine cannot open its window with, and the reason it logs.
struct EngineFailure {
    const char* name;
    const char* driver;
    const char* says;
};

void PrintTo(const EngineFailure& c, std::ostream* out) { *out << c.name; }

class LauncherEngineFailureE2E : public ::testing::TestWithParam<EngineFailure> {};

TEST_P(LauncherEngineFailureE2E, ItEndsWithTwoWithoutAWindow)
{
    const EngineFailure& c = GetParam();
    LauncherWorld world(std::string("engine_fails_") + c.name);
    world.MakeInstall();
    setenv("SDL_VIDEODRIVER", c.driver, 1);
    auto launcher = world.StartLauncher({"-debug"});
    const int exitCode = launcher->WaitForExit();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(world.CountInLog(std::string("Fatal: Failed to initialize engine: ") + c.says), 1);
    // It came as far as the engine and no further.
    EXPECT_EQ(world.CountInLog("* Target path data: "), 1);
    EXPECT_EQ(world.CountInLog("Current language is"), 0);
    EXPECT_EQ(world.CountInLog("Posts count: "), 0);
    EXPECT_EQ(world.Display().FindWindow(kLauncherWindowTitle), "");
}

// A driver that does not exist, and SDL's own "dummy", which shows nothing
// and has no OpenGL for the window.
INSTANTIATE_TEST_SUITE_P(
    Drivers, LauncherEngineFailureE2E,
    ::testing::Values(EngineFailure{"UnknownDriver", "no-such-video-driver", "no-such-video-driver not available"},
                      EngineFailure{"DummyDriver", "dummy", "OpenGL support is either not configured in SDL or "
                                                            "not available in current SDL video driver (dummy)"}));

// Makes the process's main thread jump to address 0, as a call through a null
// function pointer would: a real access violation, raised by the thread itself.
// It is taken while it sleeps between two frames, where it holds no lock (a
// fault inside the allocator would leave the reporter waiting for its lock).
bool MakeMainThreadFault(pid_t pid)
{
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return false;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        int status = 0;
        if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 || waitpid(pid, &status, __WALL) != pid) return false;
        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
        if (regs.orig_rax == SYS_nanosleep || regs.orig_rax == SYS_clock_nanosleep) {
            regs.rip = 0;
            regs.orig_rax = static_cast<unsigned long long>(-1);  // no interrupted call to restart
            const bool set = ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
            return ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0 && set;
        }
        if (ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) return false;
        usleep(300);
    }
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return false;
}

TEST(LauncherStartupE2E, ACrashAfterTheWindowOpenedLeavesTheLaunchersReport)
{
    LauncherWorld world("crash_report");
    world.MakeInstall();
    // The sanitizers' own fault handler would take the fault from the reporter.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved = asan ? asan : "";
    setenv("ASAN_OPTIONS", (saved + ":handle_segv=0").c_str(), 1);
    auto launcher = world.StartLauncher({"-debug"});
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
    ASSERT_TRUE(world.WaitForLog("Posts count: "));
    ASSERT_TRUE(MakeMainThreadFault(launcher->Pid()));
    ASSERT_TRUE(world.WaitForLog("Report File: "));
    EXPECT_EQ(launcher->WaitForExit(), -1000) << "it ends by the fault";

    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::directory_iterator(world.LauncherStorage()))
        if (entry.path().extension() == ".zip" || entry.path().extension() == ".dmp")
            reports.push_back(entry.path().filename().string());
    ASSERT_EQ(reports.size(), 1u);
    std::smatch name;
    ASSERT_TRUE(std::regex_match(reports[0], name, std::regex(R"((crash-launcher-\d{8}-\d{6})\.zip)"))) << reports[0];
    const auto entries = crashtest::ReadZip(world.LauncherStorage() + "/" + reports[0]);
    EXPECT_EQ(entries.count(name[1].str() + ".dmp"), 1u);
    EXPECT_EQ(entries.count("log.txt"), 1u);
    // Both of the launcher's logs were asked for; the engine's is not written here.
    EXPECT_TRUE(entries.count("log_engine.txt") == 1 || world.CountInLog("fopen failed for: ") == 1);
    EXPECT_EQ(world.CountInLog("##ExeCrashAt["), 1);
    EXPECT_EQ(world.CountInLog("log_engine.txt"), entries.count("log_engine.txt") ? 0 : 1);
}

}  // namespace
}  // namespace launchertest
