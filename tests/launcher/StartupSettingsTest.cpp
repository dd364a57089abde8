// What the start-up takes from its command line and the window it presets.
#include <gtest/gtest.h>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "launcher/StartupSettings.h"
#include "launcher/StartupValues.h"
#include "tests/support/TempDir.h"

namespace {

// Checks the launcher's start-up helpers: reading the first command-line option, choosing and
// presetting the window size, and installing the guard hooks. The first two run as tables of input
// and expected result. The rest touch state shared by the whole process, namely Core's storage
// path, the forced screen size and LauncherGuard, so each test puts back or verifies what it
// changed.
struct OptionCase {
    std::vector<std::string> args;
    bool selfUpdateCheck;
    std::string argument;
};

TEST(LauncherOption, OnlyDebugInAnyCaseTurnsTheSelfUpdateCheckOff)
{
    // Only the argument after the program path counts, lower-cased and compared whole: "more"
    // followed by "-debug" yields "more" and keeps the check on. An empty list must work too.
    const OptionCase cases[] = {
        {{"Z:\\game\\Ashgrove 2.exe"}, true, ""},
        {{"Z:\\game\\Ashgrove 2.exe", "-debug"}, false, "-debug"},
        {{"Z:\\game\\Ashgrove 2.exe", "-DEBUG"}, false, "-debug"},
        {{"Z:\\game\\Ashgrove 2.exe", "-Debug", "more"}, false, "-debug"},
        {{"Z:\\game\\Ashgrove 2.exe", "Other"}, true, "other"},
        {{"Z:\\game\\Ashgrove 2.exe", "more", "-debug"}, true, "more"},
        {{"Z:\\game\\Ashgrove 2.exe", "-debugx"}, true, "-debugx"},
        {{}, true, ""},
    };
    for (const OptionCase& c : cases) {
        const LauncherOption option = ReadLauncherOption(c.args);
        EXPECT_EQ(option.selfUpdateCheck, c.selfUpdateCheck) << testing::PrintToString(c.args);
        EXPECT_EQ(option.argument, c.argument) << testing::PrintToString(c.args);
    }
}

TEST(LauncherWindow, IsWideOnlyOnScreensWiderThanIt)
{
    // The comparison is strict: 946 gives 945, but 945 already falls back to 800, which is also
    // the floor for a screen of 0.
    const std::pair<int32_t, int32_t> cases[] = {{1920, 945}, {946, 945}, {945, 800}, {800, 800}, {0, 800}};
    for (const auto& [screen, width] : cases) EXPECT_EQ(LauncherWindowWidth(screen), width) << screen;
}

TEST(LauncherWindow, OverridesWhateverTheSettingsSaidAndForcesItsSize)
{
    // The settings file lives in a folder of the test's own.
    qvtest::TempDir storage;
    Singleton<Core>::Instance()->storagePath = storage.WindowsPath() + "\\";
    Config config;
    // Cleared right after Config is built, so the shared Core keeps no path of this test.
    Singleton<Core>::Instance()->storagePath.clear();
    // Each field starts different from its expected value, so a preset that skipped one would
    // fail.
    config.fullscreen = true;
    config.windowWidth = 1600;
    config.windowHeight = 1200;
    config.systemCursor = false;
    config.resolutionDetected = false;
    config.maxFps = 30;
    PresetLauncherWindow(config, 945);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_EQ(config.windowWidth, 800);
    EXPECT_EQ(config.windowHeight, 500);
    EXPECT_TRUE(config.systemCursor);
    EXPECT_TRUE(config.resolutionDetected);
    EXPECT_EQ(config.maxFps, 100);
    EXPECT_EQ(ForcedScreenWidth, 800);
    EXPECT_EQ(ForcedScreenHeight, 500);
    // These are globals; left set, they would force the size in later tests.
    ForcedScreenWidth = 0;
    ForcedScreenHeight = 0;
}

// The guard's hooks reach into the start-up's locals: whichever way the start-up
// ends, none is left behind pointing at a guard that no longer exists.
TEST(LauncherGuardHooks, AreClearedOnEveryWayOut)
{
    for (bool earlyReturn : {true, false}) {
        SCOPED_TRACE(earlyReturn);
        int released = 0;
        auto startUp = [&] {
            auto guard = std::make_unique<int>(1);
            // Declared after guard, so it is destroyed first and the hooks go while guard still
            // exists.
            const ScopedLauncherGuardHooks hooks({[&] { ++released; guard.reset(); }, [&] {}});
            EXPECT_TRUE(LauncherGuard.release && LauncherGuard.retake);
            if (earlyReturn) return 0;
            LauncherGuard.release();
            return 1;
        };
        EXPECT_EQ(startUp(), earlyReturn ? 0 : 1);
        EXPECT_FALSE(LauncherGuard.release);
        EXPECT_FALSE(LauncherGuard.retake);
        EXPECT_EQ(released, earlyReturn ? 0 : 1);
    }
}

}  // namespace
