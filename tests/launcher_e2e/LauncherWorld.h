#pragma once
// One user's machine for an end-to-end run of the launcher: the agent's world
// (private folders, settings, guards), an X server of its own, an install
// folder as the installer leaves it (launcher, agent, data folder, the game's
// executable), the launcher started there, its log read line by line, a
// screenshot of the screen at every main-screen state, and clicks through the
// X server. Runs inside the test's own loopback-only network namespace. A test
// that failed keeps its screenshots; a passing one leaves none behind.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalSwarm.h"

namespace launchertest {

// The lines that contain text.
int CountIn(const std::vector<std::string>& lines, const std::string& text);

// The window's title, by which the X server's window tree shows it.
inline constexpr char kLauncherWindowTitle[] = "Ashgrove 2 Launcher";

// How long the X server lives: kept up for the whole test, or ended by the
// server itself once its last client leaves (its first reset), as a desktop
// session may be.
enum class XServerLife { kKeptUp, kEndsWithLastClient };

// An X server on a display it picks itself, stopped with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(XServerLife life = XServerLife::kKeptUp);
    ~VirtualDisplay();
    const std::string& Name() const { return name_; }  // ":N"
    // The root window as PNG.
    bool Screenshot(const std::string& path) const;
    // The id of the top-level window with this title, or "" when there is none.
    std::string FindWindow(const std::string& title) const;
    // Presses and releases the left button at x, y inside the window.
    bool Click(const std::string& window, int x, int y) const;
    // Closes the window as its title bar's close button does.
    bool Close(const std::string& window) const;

private:
    std::unique_ptr<qvtest::ChildProcess> server_;
    std::string name_;
};

// A launcher process; its exit status once it ended. One still running when
// the object goes is ended, right after beforeKill (when given) has run.
class LauncherProcess {
public:
    LauncherProcess(const std::string& exe, const std::vector<std::string>& args,
                    std::function<void()> beforeKill = {});
    ~LauncherProcess();
    pid_t Pid() const { return child_->pid(); }
    bool Running();
    bool Signal(int sig) { return child_->Signal(sig); }
    // Waits for the end (bounded); the exit code, or -1000 when it did not end
    // normally or in time.
    int WaitForExit(int seconds = 60);

private:
    std::unique_ptr<qvtest::ChildProcess> child_;
    std::function<void()> beforeKill_;
};

class LauncherWorld {
public:
    // caseName names the screenshots' folder below $QV_BINARY_DIR/test-frames.
    explicit LauncherWorld(const std::string& caseName, XServerLife displayLife = XServerLife::kKeptUp);
    ~LauncherWorld();

    agenttest::AgentSandbox& Agent() { return agent_; }
    VirtualDisplay& Display() { return display_; }

    // The install folder: "Ashgrove 2.exe", the agent beside it (unless left
    // out), "data_launcher" and a placeholder game\core.exe.
    const std::string& InstallDir() const { return install_; }
    void MakeInstall(bool withAgent = true);
    std::string LauncherExe() const { return install_ + "/Ashgrove 2.exe"; }
    // The launcher's storage folder and its log.
    std::string LauncherStorage() const { return agent_.Root() + "/common/Quarvel/Ashgrove 2/Launcher"; }
    std::string LauncherLog() const { return LauncherStorage() + "/log.txt"; }

    // The update server at the build's address with its tracker and seeder:
    // the built launcher as the launcher torrent (version 16 unless asked
    // otherwise), the stand-in game as game/core.exe, a small data set.
    qvtest::LocalSwarm& StartServer(int launcherVersion = 16, bool buildSuccessMarker = true,
                                    int64_t dataSize = 4 << 20);
    qvtest::LocalSwarm& Swarm() { return *swarm_; }

    std::unique_ptr<LauncherProcess> StartLauncher(const std::vector<std::string>& args = {});
    std::unique_ptr<LauncherProcess> StartLauncherAt(const std::string& exe,
                                                     const std::vector<std::string>& args = {});

    // The launcher's log lines so far.
    std::vector<std::string> LogLines() const;
    int CountInLog(const std::string& text) const;
    // Waits (bounded) until the log holds a line containing text; on the way
    // takes a screenshot at every new "MainScreen::SetState: N" line.
    bool WaitForLog(const std::string& text, int seconds = 120);
    // Presses a main-screen component (by its position in the screen file).
    bool Click(const std::string& component);
    // Where the game's stand-in records its starts (it runs 1 s); the path.
    std::string UseGameRecord();
    // Presses Play, again while it was not taken, until the game recorded a
    // start or the launcher (when given) ended; false when neither came.
    bool PressPlay(const std::string& record, LauncherProcess* launcher = nullptr);
    // Waits (bounded) until no game and no launcher of a versioned folder runs
    // any more: a launcher started while the game runs only raises it.
    bool WaitForGameEnd();

    // The states entered so far, in order.
    std::vector<int> States() const;
    // Takes the screenshots of states logged since the last look.
    void ShootNewStates();

private:
    // A failed run's summary: the states with their times, the seeder's
    // report, the free space and the agent log's last lines.
    void PrintWhatWasSeen();

    agenttest::AgentSandbox agent_;
    VirtualDisplay display_;
    std::unique_ptr<qvtest::LocalSwarm> swarm_;
    std::string install_;
    std::string framesDir_;
    size_t shotLines_ = 0;
    int shots_ = 0;
};

// The built programs.
std::string BuiltLauncher();
std::string BuiltDataFolder();
std::string BuiltStandInGame();

}  // namespace launchertest
