// The README's commands for the launcher started by hand, taken from the
// README itself and run as a shell runs them, where no display can be reached
// (the offscreen driver, as the README says): the content made as the demo
// makes it, the stand-in server and a seeder started, the copy laid out and
// started, which reaches Play without handing over to another launcher.
// Two things differ from a user's run: the relative paths start from a folder
// that holds the source tree's tools and the build's programs as
// "build-demo/bin", and "/tmp/" is a folder of this test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

namespace fs = std::filesystem;

// The README's code block (its lines without their indent) that holds a line
// reading exactly lastLine; empty when there is none.
std::vector<std::string> ReadmeBlockWith(const std::string& lastLine)
{
    std::ifstream readme(std::string(QV_SOURCE_DIR_FOR_E2E) + "/README.md");
    std::vector<std::string> block;
    bool found = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line.substr(4));
            found = found || block.back() == lastLine;
            continue;
        }
        if (found) return block;
        block.clear();
    }
    return found ? block : std::vector<std::string>{};
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Tail(const std::string& path, size_t count)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return tail;
}

TEST(LauncherReadmeE2E, TheLauncherStartedByHandReachesPlay)
{
    const std::vector<std::string> commands = ReadmeBlockWith("\"/tmp/ashgrove/Ashgrove 2.exe\"");
    ASSERT_FALSE(commands.empty()) << "the README starts no launcher at /tmp/ashgrove";

    LauncherWorld world("readme_by_hand");
    const std::string root = world.Agent().Root();
    const std::string repo = root + "/repo";
    fs::create_directories(root + "/tmp");
    fs::create_directories(repo + "/build-demo");
    fs::create_directory_symlink(std::string(QV_SOURCE_DIR_FOR_E2E) + "/tools", repo + "/tools");
    fs::create_directory_symlink(fs::path(BuiltLauncher()).parent_path(), repo + "/build-demo/bin");

    const std::string output = root + "/commands-output.txt";
    std::string script = "set -e\ncd '" + repo + "'\nexec >>'" + output + "' 2>&1\n";
    for (const std::string& command : commands) script += Replaced(command, "/tmp/", root + "/tmp/") + "\n";
    qvtest::WriteFile(root + "/commands.sh", script);

    // No display to reach: the README's offscreen driver. The sanitizer
    // build's launcher is not leak-checked, as in the other end-to-end tests.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    // A session of its own, so that what the commands left running in the
    // background (the server, the seeder) goes with them.
    qvtest::ChildProcess shell({"/usr/bin/setsid", "/bin/bash", root + "/commands.sh"});
    const pid_t session = shell.pid();
    ASSERT_GT(session, 1);
    const std::string play = "MainScreen::SetState: 15";
    const bool reached = agenttest::WaitFor([&] { return world.CountInLog(play) > 0 || shell.HasEnded(); }, 300);
    const bool running = !shell.HasEnded();
    kill(-session, SIGKILL);
    shell.Wait();

    EXPECT_TRUE(reached && world.CountInLog(play) > 0)
        << "the launcher did not reach Play; the commands said:\n" << Tail(output, 40) << "the launcher's log:\n"
        << Tail(world.LauncherLog(), 30);
    EXPECT_TRUE(running) << "the commands ended before Play was offered:\n" << Tail(output, 40);
    EXPECT_EQ(world.CountInLog("Own version: 16, latest version: 0"), 1);
    EXPECT_EQ(world.CountInLog("latest version: 17"), 0);
}

}  // namespace
}  // namespace launchertest
