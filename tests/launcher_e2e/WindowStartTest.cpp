// The launcher's window: it opens on a display whose X server ends with its
// last client, and without any display the launcher says why and ends before
// its screens instead of running where nobody sees it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/launcher_e2e/LauncherWorld.h"

namespace launchertest {
namespace {

TEST(LauncherWindowE2E, OpensOnAServerThatEndsWithItsLastClient)
{
    // The start-up asks the display for its size and modes before it opens
    // the window; were those queries connections of their own, this server
    // would end after the first one and the window would open nowhere.
    LauncherWorld world("window_on_ending_server", XServerLife::kEndsWithLastClient);
    world.MakeInstall();
    auto launcher = world.StartLauncher();
    ASSERT_TRUE(agenttest::WaitFor([&] { return world.CountInLog("Posts count: ") > 0 || !launcher->Running(); }));
    EXPECT_EQ(world.CountInLog("Failed to initialize engine"), 0);
    ASSERT_TRUE(launcher->Running());
    EXPECT_NE(world.Display().FindWindow(kLauncherWindowTitle), "");
}

TEST(LauncherWindowE2E, WithoutADisplayItSaysWhyAndEndsBeforeItsScreens)
{
    LauncherWorld world("no_display");
    world.MakeInstall();
    // The world's own server stays unused; nothing names a video driver.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    auto launcher = world.StartLauncher();
    EXPECT_EQ(launcher->WaitForExit(), 0);

    int fatal = 0;
    for (const std::string& line : world.LogLines()) {
        if (line.find("Fatal: Failed to initialize engine: the video driver ") == std::string::npos) continue;
        ++fatal;
        EXPECT_NE(line.find(" shows no window"), std::string::npos) << line;
    }
    EXPECT_EQ(fatal, 1);
    EXPECT_EQ(world.CountInLog("GUI Themes loaded"), 0);
    EXPECT_EQ(world.CountInLog("Current language is"), 0);
    EXPECT_EQ(world.CountInLog("Posts count"), 0);
    EXPECT_EQ(world.CountInLog("MainScreen::"), 0);
}

}  // namespace
}  // namespace launchertest
