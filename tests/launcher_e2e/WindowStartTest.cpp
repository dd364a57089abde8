// The launcher's window: it opens on a display whose X server ends with its
// last client, and without a display it can reach the launcher says where it
// looked and ends before its screens, with status 2 (a start that failed),
// instead of running where nobody sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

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

// Where the environment points for a display, and what the fatal line says of it.
struct NoDisplayCase {
    const char* name;
    const char* display;  // null: unset
    const char* wayland;  // null: unset
    const char* reason;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class LauncherNoDisplayE2E : public ::testing::TestWithParam<NoDisplayCase> {};

void SetOrUnset(const char* variable, const char* value)
{
    if (value) setenv(variable, value, 1);
    else unsetenv(variable);
}

TEST_P(LauncherNoDisplayE2E, ItSaysWhyAndEndsBeforeItsScreens)
{
    const NoDisplayCase& c = GetParam();
    LauncherWorld world(std::string("no_display_") + c.name);
    world.MakeInstall();
    // The world's own server stays unused; nothing names a video driver.
    SetOrUnset("DISPLAY", c.display);
    SetOrUnset("WAYLAND_DISPLAY", c.wayland);
    unsetenv("SDL_VIDEODRIVER");
    auto launcher = world.StartLauncher();
    EXPECT_EQ(launcher->WaitForExit(), 2);

    int fatal = 0;
    for (const std::string& line : world.LogLines()) {
        if (line.find("Fatal: Failed to initialize engine: the video driver ") == std::string::npos) continue;
        ++fatal;
        EXPECT_NE(line.find(" shows no window: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    EXPECT_EQ(fatal, 1);
    EXPECT_EQ(world.CountInLog("GUI Themes loaded"), 0);
    EXPECT_EQ(world.CountInLog("Current language is"), 0);
    EXPECT_EQ(world.CountInLog("Posts count"), 0);
    EXPECT_EQ(world.CountInLog("MainScreen::"), 0);
}

// The namespace has loopback only and no X server there listens on TCP, nor
// does any Wayland server run: neither named server answers.
INSTANTIATE_TEST_SUITE_P(
    Environments, LauncherNoDisplayE2E,
    ::testing::Values(
        NoDisplayCase{"NoneNamed", nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY names a display server"},
        NoDisplayCase{"TcpDisplay", "127.0.0.1:99", nullptr,
                      "no display server answered at DISPLAY=\"127.0.0.1:99\""},
        NoDisplayCase{"WaylandOnly", nullptr, "wayland-nowhere",
                      "no display server answered at WAYLAND_DISPLAY=\"wayland-nowhere\""}));

}  // namespace
}  // namespace launchertest
