// The engine's window on a real X server (Xvfb, started here): the window
// token is the X11 window id, the desktop and modes come from the server, and
// drawn frames read back as on the headless driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "RenderFixture.h"
#include "engine/ScreenResolution.h"
#include "engine/VexaSprite.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/WindowControl.h"

extern char** environ;

namespace {

// An X server of this test process; it reports its display number on a pipe
// once it accepts connections, so nothing waits on time.
class XvfbServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_EQ(0, rc) << "Xvfb could not be started";
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb reported no display";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbServer);

}  // namespace

using namespace enginetest;

class X11WindowTest : public RenderFixture {};

TEST_F(X11WindowTest, WindowTokenIsTheX11Window)
{
    ASSERT_STREQ("x11", SDL_GetCurrentVideoDriver());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_TRUE, SDL_GetWindowWMInfo(Engine().GetWindow(), &info));
    ASSERT_EQ(SDL_SYSWM_X11, info.subsystem);
    EXPECT_EQ(static_cast<uint32_t>(info.info.x11.window), Engine().GetWindowHandle());
    EXPECT_NE(platform::FallbackWindowToken(), Engine().GetWindowHandle());
    EXPECT_NE(0u, Engine().GetWindowHandle());
}

// Without a window manager restore, raise and flash are accepted and change nothing.
TEST_F(X11WindowTest, RestoreRaiseAndFlash)
{
    Engine().focus_window(true);
    Engine().focus_window(false);
    EXPECT_TRUE(platform::FlashWindow(Engine().GetWindow()));
    EXPECT_EQ(0u, SDL_GetWindowFlags(Engine().GetWindow()) & SDL_WINDOW_MINIMIZED);
}

TEST_F(X11WindowTest, FramesReadBack)
{
    auto pixels = Render([] {
        VexaSprite quad(nullptr, 0, 0, 40, 30);
        quad.SetColor(0xFF20C040);
        quad.SetBlendMode(-1);
        quad.DrawAt(10, 20, 0, 1, 0);
    });
    ExpectProbes(pixels, {{10, 20, {32, 192, 64}, 0}, {49, 49, {32, 192, 64}, 0}, {50, 20, {0, 0, 0}, 0}},
                 "x11 frame");
}

TEST_F(X11WindowTest, DesktopAndModesFromTheServer)
{
    int32_t w = 0, h = 0;
    ASSERT_TRUE(platform::GetDesktopSize(w, h));
    EXPECT_EQ(1280, w);
    EXPECT_EQ(1024, h);
    ScreenResolution resolution;
    ASSERT_FALSE(resolution.GetModes().empty());
    EXPECT_EQ(1280, resolution.GetModes().back().width);
    EXPECT_EQ(1024, resolution.GetModes().back().height);
    EXPECT_NE(nullptr, Engine().GetWindow()) << "the window outlives the mode queries";
}
