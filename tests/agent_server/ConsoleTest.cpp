// The console's control events, and finding a window by its title.
#include <gtest/gtest.h>
#include <signal.h>

#include "agent/AgentMain.h"
#include "platform/Console.h"
#include "platform/InstanceGuard.h"
#include "platform/WindowFinder.h"
#include "tests/support/TempDir.h"

namespace {

// Follows a shutdown from signal to request: one table maps signals to console events, another
// feeds events to the agent's handler, and a raised SIGHUP then goes the whole way. The handler
// only leaves a request, which TakeConsoleShutdownRequest returns and clears; as that request is
// shared by the whole process, tests take it once before they begin. The remaining tests cover the
// console's own state and the lookup of windows by title, the latter in a runtime folder of their
// own.
struct SignalCase {
    const char* name;
    int signal;
    // The value -1 stands for a signal that becomes no console event.
    int event;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ConsoleSignal, MapsToItsConsoleEvent)
{
    EXPECT_EQ(platform::ConsoleEventForSignal(GetParam().signal), GetParam().event);
}

// SIGINT is listed to pin down that it yields no event, although the console has one for Ctrl+C.
INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignal,
                         ::testing::Values(SignalCase{"Quit", SIGQUIT, 1}, SignalCase{"Hangup", SIGHUP, 2},
                                           SignalCase{"Terminate", SIGTERM, 6}, SignalCase{"Interrupt", SIGINT, -1},
                                           SignalCase{"User", SIGUSR1, -1}));

struct EventCase {
    uint32_t event;
    // Expected both as the handler's return value and as the presence of a shutdown request
    // afterwards.
    bool handled;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    switch (c.event) {
        case platform::CTRL_C_EVENT: *os << "CtrlC"; break;
        case platform::CTRL_BREAK_EVENT: *os << "CtrlBreak"; break;
        case platform::CTRL_CLOSE_EVENT: *os << "Close"; break;
        case platform::CTRL_LOGOFF_EVENT: *os << "Logoff"; break;
        case platform::CTRL_SHUTDOWN_EVENT: *os << "Shutdown"; break;
        default: *os << "Event" << c.event;
    }
}

class AgentConsoleHandlerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(AgentConsoleHandlerEvents, OnlyRecordTheShutdownForTheMainThread)
{
    // Clears a request left by an earlier test, which would otherwise be taken for this event's.
    TakeConsoleShutdownRequest();
    EXPECT_EQ(AgentConsoleHandler(GetParam().event), GetParam().handled);
    EXPECT_EQ(TakeConsoleShutdownRequest(), GetParam().handled);
    // Taking the request used it up. For Close the three results are true, true, false; for Ctrl+C
    // they are all false.
    EXPECT_FALSE(TakeConsoleShutdownRequest());
}

INSTANTIATE_TEST_SUITE_P(Events, AgentConsoleHandlerEvents,
                         ::testing::Values(EventCase{platform::CTRL_C_EVENT, false},
                                           EventCase{platform::CTRL_BREAK_EVENT, true},
                                           EventCase{platform::CTRL_CLOSE_EVENT, true},
                                           EventCase{platform::CTRL_LOGOFF_EVENT, true},
                                           EventCase{platform::CTRL_SHUTDOWN_EVENT, true}));

TEST(Console, SignalReachesTheInstalledHandler)
{
    platform::Console& console = platform::TheConsole();
    TakeConsoleShutdownRequest();
    ASSERT_TRUE(console.SetConsoleCtrlHandler(&AgentConsoleHandler, true));
    // raise returns only after the signal's handler has run, so the request can be checked without
    // waiting. The handler must be in place by now, because SIGHUP by default ends the process.
    raise(SIGHUP);
    EXPECT_TRUE(TakeConsoleShutdownRequest());
    // Taken out again so that later tests in this process start without it.
    console.SetConsoleCtrlHandler(&AgentConsoleHandler, false);
}

TEST(Console, HidesShowsAndKeepsCodePages)
{
    platform::Console& console = platform::TheConsole();
    platform::HWND window = console.GetConsoleWindow();
    ASSERT_NE(window, 0u);
    console.ShowWindow(window, platform::SW_HIDE);
    EXPECT_FALSE(console.IsWindowVisible(window));
    // Besides checking the way back, this leaves the console visible for the tests that follow.
    console.ShowWindow(window, platform::SW_SHOW);
    EXPECT_TRUE(console.IsWindowVisible(window));
    console.SetConsoleCP(1251);
    console.SetConsoleOutputCP(1251);
    EXPECT_EQ(console.GetConsoleCP(), 1251u);
    EXPECT_EQ(console.GetConsoleOutputCP(), 1251u);
}

class WindowTitles : public ::testing::Test {
protected:
    // A new folder for each test, with the owner-only mode XDG asks for, keeps lookups that go
    // through XDG_RUNTIME_DIR away from the windows of the user's session.
    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    qvtest::TempDir runtime{"qv-windows"};
};

TEST_F(WindowTitles, TitledConsoleIsFoundUntilItsTitleChanges)
{
    platform::Console& console = platform::TheConsole();
    EXPECT_EQ(platform::FindWindow("Window Test Title"), 0u);
    console.SetConsoleTitle("Window Test Title");
    EXPECT_EQ(console.GetConsoleTitle(), "Window Test Title");
    EXPECT_EQ(platform::FindWindow("Window Test Title"), console.GetConsoleWindow());
    // The console has one title at a time: setting the next one withdraws the old, and the same
    // window is then found under the new name only.
    console.SetConsoleTitle("Another Title");
    EXPECT_EQ(platform::FindWindow("Window Test Title"), 0u);
    EXPECT_EQ(platform::FindWindow("Another Title"), console.GetConsoleWindow());
}

TEST_F(WindowTitles, WindowAndGuardOfOneTitleAreApart)
{
    auto published = platform::Seam<platform::WindowFinder>::Get().Publish("Shared Title", 77);
    ASSERT_TRUE(published);
    EXPECT_EQ(platform::FindWindow("Shared Title"), 77u);
    // The guard of the same name is free: a window is no mapping.
    auto guard = platform::OpenSharedRecord("x9Ytrt_Shared Title");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(guard->AlreadyExisted());
    // The window can be found for as long as the published object lives. Dropping it withdraws the
    // title even though the guard of that name is still held.
    published.reset();
    EXPECT_EQ(platform::FindWindow("Shared Title"), 0u);
}

}  // namespace
