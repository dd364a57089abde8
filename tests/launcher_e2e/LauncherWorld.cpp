#include "tests/launcher_e2e/LauncherWorld.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/launcher_e2e/WindowClose.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace launchertest {

namespace {

constexpr char kStateLine[] = "MainScreen::SetState: ";

// The state a "MainScreen::SetState: N" line enters; -1 for any other line.
int StateIn(const std::string& line)
{
    const size_t at = line.find(kStateLine);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + sizeof(kStateLine) - 1);
}

// Runs a helper to its end and gives its standard output.
std::string RunForOutput(const std::vector<std::string>& argv)
{
    qvtest::ChildProcess child(argv);
    std::string all;
    std::string line;
    while (child.ReadLine(line)) all += line + "\n";
    child.Wait();
    return all;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string FramesRoot()
{
    const char* binary = std::getenv("QV_BINARY_DIR");
    return std::string(binary && *binary ? binary : ".") + "/test-frames";
}

}  // namespace

std::string BuiltLauncher() { return agenttest::AgentSandbox::BuiltTool("Ashgrove 2.exe"); }
std::string BuiltDataFolder() { return agenttest::AgentSandbox::BuiltTool("data_launcher"); }
std::string BuiltStandInGame() { return agenttest::AgentSandbox::BuiltTool("stand_in_game"); }

// --- The X server -----------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(XServerLife life)
{
    // Each test has a network namespace of its own, so the servers' abstract
    // sockets never clash and -displayfd alone would give every parallel test
    // display 0, whose compiled keymap file in /tmp they would then race for.
    // A display number of our own, taken under the server's lock file, keeps
    // the servers apart; a number already taken ends that server at once and
    // the next one is tried. -displayfd still says when it accepts clients.
    const int first = 100 + static_cast<int>(getpid() % 20000);
    std::string number;
    for (int display = first; display < first + 20 && number.empty(); ++display) {
        server_ = std::make_unique<qvtest::ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", ":" + std::to_string(display), "-displayfd", "1", "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", life == XServerLife::kKeptUp ? "-noreset" : "-terminate"});
        if (!server_->ReadLine(number)) number.clear();
    }
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    server_->CloseOutput();
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

VirtualDisplay::~VirtualDisplay() { server_.reset(); }

bool VirtualDisplay::Screenshot(const std::string& path) const
{
    return agenttest::RunToEnd({"/usr/bin/import", "-display", name_, "-window", "root", path}) == 0;
}

std::string VirtualDisplay::FindWindow(const std::string& title) const
{
    // SDL's windows are not found by xdotool's name search under Xvfb; the
    // window tree lists them with their titles.
    const std::string tree = RunForOutput({"/usr/bin/xwininfo", "-display", name_, "-root", "-tree"});
    const std::string quoted = "\"" + title + "\"";
    for (const std::string& line : SplitLines(tree)) {
        const size_t at = line.find(quoted);
        if (at == std::string::npos) continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        if (id.rfind("0x", 0) == 0) return id;
    }
    return "";
}

bool VirtualDisplay::Click(const std::string& window, int x, int y) const
{
    // The engine reads the button as held state once a frame: the press lasts
    // a few frames so that it is seen down and then up.
    return agenttest::RunToEnd({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x),
                                std::to_string(y), "sleep", "0.3", "mousedown", "1", "sleep", "0.3", "mouseup",
                                "1"}) == 0;
}

bool VirtualDisplay::Close(const std::string& window) const { return SendWindowClose(name_, window); }

// --- The launcher process ---------------------------------------------------------------

LauncherProcess::LauncherProcess(const std::string& exe, const std::vector<std::string>& args,
                                 std::function<void()> beforeKill)
    : beforeKill_(std::move(beforeKill))
{
    // In the sanitizer build the whole window process ends with a few bytes
    // that the software GL driver's generated code allocated; those frames have
    // no names a suppression could match, so this process is not leak-checked
    // here (the in-process GUI suites are).
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    child_ = std::make_unique<qvtest::ChildProcess>(argv);
    child_->CloseOutput();
}

LauncherProcess::~LauncherProcess()
{
    // A launcher still running when the test ends is ended at once.
    if (beforeKill_ && Running()) beforeKill_();
    child_->Signal(SIGKILL);
}

bool LauncherProcess::Running() { return !child_->HasEnded(); }

int LauncherProcess::WaitForExit(int seconds)
{
    if (!agenttest::WaitFor([&] { return !Running(); }, seconds)) return -1000;
    const int status = child_->Wait();
    if (!WIFEXITED(status)) return -1000;
    return static_cast<int8_t>(WEXITSTATUS(status));
}

// --- The world --------------------------------------------------------------------------

LauncherWorld::LauncherWorld(const std::string& caseName, XServerLife displayLife)
    : display_(displayLife), install_(agent_.Root() + "/install"), framesDir_(FramesRoot() + "/" + caseName)
{
    std::error_code error;
    fs::remove_all(framesDir_, error);
    fs::create_directories(framesDir_);
}

LauncherWorld::~LauncherWorld()
{
    // Whatever still runs from this machine's folders (launchers, agents, the
    // game), whoever started it.
    const std::string root = fs::weakly_canonical(agent_.Root()).string() + "/";
    const auto mine = [&](const std::string& exe) { return exe.rfind(root, 0) == 0; };
    // Once no launcher runs, its window is gone: a frame taken now would show
    // an empty screen under the states' names.
    const std::string launcherName = "/Ashgrove 2.exe";
    const auto launcher = [&](const std::string& exe) {
        return mine(exe) && exe.size() > launcherName.size() &&
               exe.compare(exe.size() - launcherName.size(), launcherName.size(), launcherName) == 0;
    };
    if (!agenttest::ProcessesRunning(launcher).empty()) ShootNewStates();
    for (pid_t pid : agenttest::ProcessesRunning(mine)) kill(pid, SIGKILL);
    agenttest::WaitFor([&] { return agenttest::ProcessesRunning(mine).empty(); }, 30);
    std::error_code error;
    if (!::testing::Test::HasFailure()) {
        fs::remove_all(framesDir_, error);
    } else {
        // A failed run keeps the programs' logs beside its screenshots.
        fs::copy_file(LauncherLog(), framesDir_ + "/launcher-log.txt", fs::copy_options::overwrite_existing, error);
        fs::copy_file(agent_.LogPath(), framesDir_ + "/agent-log.txt", fs::copy_options::overwrite_existing, error);
        PrintWhatWasSeen();
    }
}

void LauncherWorld::PrintWhatWasSeen()
{
    // Printed last, so that a report that keeps only the end of a long output
    // still shows where the run stood.
    std::string states;
    for (const std::string& line : LogLines()) {
        const int state = StateIn(line);
        if (state < 0) continue;
        // "YY/MM/DD HH:MM:SS: ..." gives the time of day.
        const std::string when = line.size() > 17 ? line.substr(9, 8) : "?";
        states += " " + std::to_string(state) + "@" + when;
    }
    std::printf("--- what the world saw ---\nlauncher states:%s\n", states.c_str());
    if (swarm_ && swarm_->SeederRunning()) {
        try {
            for (const std::string& line : swarm_->SeederReport()) std::printf("seeder: %s\n", line.c_str());
        } catch (const std::exception& e) {
            std::printf("seeder: no report (%s)\n", e.what());
        }
    } else {
        std::printf("seeder: not running\n");
    }
    std::error_code error;
    const fs::space_info space = fs::space(agent_.Root(), error);
    if (!error) std::printf("free space beside the sandbox: %lld MiB\n", static_cast<long long>(space.available >> 20));
    const std::vector<std::string> agentLog = SplitLines(agent_.ReadLog());
    constexpr size_t kAgentTail = 15;
    std::printf("agent log, last %zu of %zu lines:\n", std::min(kAgentTail, agentLog.size()), agentLog.size());
    for (size_t i = agentLog.size() > kAgentTail ? agentLog.size() - kAgentTail : 0; i < agentLog.size(); ++i)
        std::printf("  %s\n", agentLog[i].c_str());
    std::printf("--- kept in %s ---\n", framesDir_.c_str());
    std::fflush(stdout);
}

void LauncherWorld::MakeInstall(bool withAgent)
{
    fs::create_directories(install_ + "/game");
    fs::copy_file(BuiltLauncher(), LauncherExe(), fs::copy_options::overwrite_existing);
    if (withAgent)
        fs::copy_file(agenttest::AgentSandbox::BuiltAgent(), install_ + "/Quarvel Update Agent.exe",
                      fs::copy_options::overwrite_existing);
    fs::copy(BuiltDataFolder(), install_ + "/data_launcher",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The installer's placeholder program: the game torrent brings the real
    // one into the same file, which keeps the placeholder's run bit.
    qvtest::WriteFile(install_ + "/game/core.exe", "placeholder\n");
    fs::permissions(install_ + "/game/core.exe", fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
}

qvtest::LocalSwarm& LauncherWorld::StartServer(int launcherVersion, bool buildSuccessMarker, int64_t dataSize)
{
    qvtest::LocalSwarm::Options options;
    options.serverPort = 12180;
    options.launcherVersion = launcherVersion;
    options.buildSuccessMarker = buildSuccessMarker;
    options.dataSize = dataSize;
    options.tcpOnly = true;
    options.extraContentArgs = {"--launcher-file", BuiltLauncher(), "--launcher-data", BuiltDataFolder(),
                                "--game-file", BuiltStandInGame()};
    swarm_ = std::make_unique<qvtest::LocalSwarm>(options);
    // Each torrent takes a few seconds, so that its download is seen.
    int64_t smallest = 0;
    for (const auto& [kind, torrent] : swarm_->Torrents())
        if (smallest == 0 || torrent.totalSize < smallest) smallest = torrent.totalSize;
    swarm_->SetSeederUploadLimit(smallest / 4);
    return *swarm_;
}

bool LauncherWorld::Click(const std::string& component)
{
    const std::string window = display_.FindWindow(kLauncherWindowTitle);
    if (window.empty()) return false;
    const std::string at = RunForOutput({qvtest::kSystemPython, std::string(QV_SOURCE_DIR_FOR_E2E) +
                                         "/tools/launcher_click/component_center.py", install_ + "/data_launcher",
                                         component});
    int x = 0;
    int y = 0;
    if (std::sscanf(at.c_str(), "%d %d", &x, &y) != 2) return false;
    return display_.Click(window, x, y);
}

std::string LauncherWorld::UseGameRecord()
{
    const std::string record = agent_.Root() + "/game-record.txt";
    setenv("QV_GAME_ARGS_FILE", record.c_str(), 1);
    setenv("QV_GAME_SECONDS", "1", 1);
    return record;
}

bool LauncherWorld::PressPlay(const std::string& record, LauncherProcess* launcher)
{
    return agenttest::WaitFor(
        [&] {
            Click("button_green");
            return qvtest::FileExists(record) || (launcher && !launcher->Running());
        },
        60);
}

bool LauncherWorld::WaitForGameEnd()
{
    const std::string game = fs::weakly_canonical(install_ + "/game/core.exe").string();
    const std::string versions = fs::weakly_canonical(LauncherStorage()).string() + "/launcher.";
    return agenttest::WaitFor([&] {
        return agenttest::ProcessesRunning([&](const std::string& exe) {
                   return exe == game || exe.rfind(versions, 0) == 0;
               }).empty();
    });
}

std::unique_ptr<LauncherProcess> LauncherWorld::StartLauncher(const std::vector<std::string>& args)
{
    return StartLauncherAt(LauncherExe(), args);
}

std::unique_ptr<LauncherProcess> LauncherWorld::StartLauncherAt(const std::string& exe,
                                                                const std::vector<std::string>& args)
{
    // Started from elsewhere, as a shortcut-less start would be: the launcher
    // itself enters its own folder. States it logged but no wait has shot yet
    // are shot while its window is still there.
    return std::make_unique<LauncherProcess>(exe, args, [this] { ShootNewStates(); });
}

std::vector<std::string> LauncherWorld::LogLines() const
{
    if (!qvtest::FileExists(LauncherLog())) return {};
    return SplitLines(qvtest::ReadFile(LauncherLog()));
}

int CountIn(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

int LauncherWorld::CountInLog(const std::string& text) const { return CountIn(LogLines(), text); }

std::vector<int> LauncherWorld::States() const
{
    std::vector<int> states;
    for (const std::string& line : LogLines()) {
        const int state = StateIn(line);
        if (state >= 0) states.push_back(state);
    }
    return states;
}

void LauncherWorld::ShootNewStates()
{
    const std::vector<std::string> lines = LogLines();
    // A log shorter than what was read is a new one: removed before a start,
    // or emptied by the launcher once it grew past its bound.
    if (lines.size() < shotLines_) shotLines_ = 0;
    for (; shotLines_ < lines.size(); ++shotLines_) {
        const std::string& line = lines[shotLines_];
        const int state = StateIn(line);
        if (state < 0) continue;
        char name[64];
        std::snprintf(name, sizeof name, "/%02d-state-%d.png", ++shots_, state);
        display_.Screenshot(framesDir_ + name);
    }
}

bool LauncherWorld::WaitForLog(const std::string& text, int seconds)
{
    return agenttest::WaitFor(
        [&] {
            ShootNewStates();
            return CountInLog(text) > 0;
        },
        seconds);
}

}  // namespace launchertest
