// The launcher's ways out that bypass its own shutdown, its window closed and
// SIGTERM, with the error popup open: each ends with status 0, no crash report
// and its log closed as on any other way out.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/launcher_e2e/LauncherWorld.h"

namespace launchertest {
namespace {

struct WayOut {
    const char* name;
    bool (*end)(LauncherWorld& world, LauncherProcess& launcher);
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

bool CloseWindow(LauncherWorld& world, LauncherProcess&)
{
    return world.Display().Close(world.Display().FindWindow(kLauncherWindowTitle));
}

bool Terminate(LauncherWorld&, LauncherProcess& launcher) { return launcher.Signal(SIGTERM); }

std::vector<std::string> CrashReports(const std::string& folder)
{
    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("crash-launcher", 0) == 0) reports.push_back(name);
    }
    return reports;
}

// The log's last line before its closing section.
std::string LastLineBeforeClosing(const std::vector<std::string>& lines)
{
    size_t closed = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("Log target closed") != std::string::npos) closed = i;
    // The section's opening rule stands right above its title.
    if (closed >= lines.size() || closed < 2) return "";
    return lines[closed - 2];
}

class LauncherEndingE2E : public ::testing::TestWithParam<WayOut> {};

TEST_P(LauncherEndingE2E, WithTheErrorPopupOpenEndsCleanly)
{
    LauncherWorld world(std::string("ending_") + GetParam().name);
    world.MakeInstall();
    // No update server: the check of the launcher torrent fails into 6 and its popup.
    auto launcher = world.StartLauncher();
    ASSERT_TRUE(world.WaitForLog("MainScreen::SetState: 6", 120));
    ASSERT_TRUE(agenttest::WaitFor([&] { return !world.Display().FindWindow(kLauncherWindowTitle).empty(); }));
    ASSERT_TRUE(GetParam().end(world, *launcher));

    EXPECT_EQ(launcher->WaitForExit(), 0);
    EXPECT_EQ(CrashReports(world.LauncherStorage()), std::vector<std::string>{});
    EXPECT_EQ(world.CountInLog("##ExeCrashAt["), 0);
    const std::string last = LastLineBeforeClosing(world.LogLines());
    EXPECT_NE(last.find("Core::~Core"), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LauncherEndingE2E,
                         ::testing::Values(WayOut{"WindowClosed", &CloseWindow}, WayOut{"Terminated", &Terminate}));

}  // namespace
}  // namespace launchertest
