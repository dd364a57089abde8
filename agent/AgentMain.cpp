/*
 * Runs the agent process from start to exit. AgentMain hides the console, pauses, takes the
 * single-instance guard and hands it to RunAgent, which works out step by step whether this
 * process is the one to serve. Once a step sets toTheEnd, the later start-up steps and the main
 * loop are skipped. The flags in AgentFlags carry the reason to the way out, where RelaunchTarget
 * starts the target after the guard is released. Console events reach the main loop through an
 * atomic flag that it polls.
 */
#include "agent/AgentMain.h"

#include <atomic>
#include <memory>
#include <vector>

#include "agent/AgentFlags.h"
#include "agent/Server.h"
#include "agent/TorrentManager.h"
#include "agent/WindowsFirewall.h"
#include "core/BaseFile.h"
#include "core/Clock.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/CrashReporter.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/SameFile.h"
#include "core/SingleInstanceGuard.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "core/TextUtils.h"
#include "core/Win32Error.h"
#include "platform/Administrator.h"
#include "platform/Console.h"
#include "platform/Elevation.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

namespace {

constexpr uint32_t kAgentCodePage = 1251;
constexpr uint32_t kStartPauseMs = 1000;
constexpr int32_t kDefaultMaxConnections = 25;
constexpr int32_t kMinConnections = 5;
constexpr int32_t kMaxConnections = 1000;
constexpr uint32_t kErrorCancelled = 1223;

// Lock-free, so the signal-side handler may set it.
std::atomic<bool> g_consoleShutdown{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the console handler needs a lock-free flag");

void OpenLog(const std::string& storage)
{
    // The name is appended as it is, so storage must already end in a separator.
    const std::string path = storage + "log.txt";
    ApplyFileSecurity(path);
    OpenProgramLog(path);
}

// On false, value keeps what it had, so a caller's default survives. An entry of another type or
// size counts as absent.
bool QueryDword(platform::HKEY key, const char* name, int32_t& value)
{
    uint32_t type = 0;
    uint32_t data = 0;
    uint32_t size = sizeof(data);
    if (platform::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&data), &size) !=
            platform::ERROR_SUCCESS ||
        type != platform::REG_DWORD || size != sizeof(data))
        return false;
    value = static_cast<int32_t>(data);
    return true;
}

// "agent_visible" and "max_connections"; defaults when the key cannot be opened.
void ReadSettings(bool& visible, int32_t& maxConnections)
{
    platform::HKEY key = nullptr;
    uint32_t disposition = 0;
    // Creates the key when it is missing, so that the default connection limit can be stored
    // further down even on a first run.
    if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, Constants::kAgentRegistryKey, 0, nullptr, 0,
                                 platform::KEY_ALL_ACCESS, nullptr, &key, &disposition) != platform::ERROR_SUCCESS)
        return;
    int32_t value = 0;
    if (QueryDword(key, Constants::kAgentVisibleValue, value) && value != 0) visible = true;
    if (QueryDword(key, Constants::kMaxConnectionsValue, value)) {
        // The limit is clamped for this run and the stored value stays as it is: 3 gives 5, 5000
        // gives 1000, and 0xFFFFFFFF, read as -1, gives 5.
        maxConnections = value < kMinConnections ? kMinConnections : value > kMaxConnections ? kMaxConnections : value;
    } else {
        uint32_t data = static_cast<uint32_t>(maxConnections);
        platform::RegSetValueEx(key, Constants::kMaxConnectionsValue, 0, platform::REG_DWORD,
                                reinterpret_cast<const uint8_t*>(&data), sizeof(data));
    }
    platform::RegCloseKey(key);
}

// The firewall step; false when the agent must restart elevated first.
bool EnsureFirewallException(const std::string& target)
{
    Tools::WindowsFirewall firewall;
    bool enabled = false;
    // True lets the start-up go on, also when the firewall cannot be asked. False is returned only
    // together with relaunchRequested, which sends the process to the way out and an elevated
    // start of the target.
    if (!firewall.IsInitialized() || !firewall.Application_IsEnabled(target, enabled)) return true;
    LOG_INFO << "* Firewall exception status: " << (enabled ? "true" : "false");
    if (enabled) return true;
    if (AgentFlags::isAdmin) {
        if (firewall.Application_Add(target, Constants::kAgentTitle))
            LOG_INFO << "* Firewall exception added: " << target;
        return true;
    }
    // Without a way to elevate, asking for it would only end this agent and
    // leave nobody serving; the firewall stays as it is.
    if (!AgentFlags::canElevate) return true;
    AgentFlags::relaunchRequested = true;
    return false;
}

// Steps from the guard on; the guard must outlive the loop.
int RunAgent(std::unique_ptr<SingleInstanceGuard>& guard, platform::HWND console)
{
    Core* core = Singleton<Core>::Instance();
    platform::Console& consoleApi = platform::TheConsole();
    consoleApi.SetConsoleTitle(Constants::kAgentTitle);
    consoleApi.SetConsoleCtrlHandler(&AgentConsoleHandler, true);

    const std::string storage = GetAgentPath(false);
    core->storagePath = storage;
    OpenLog(storage);
    core->name = Constants::kAgentTitle;

    std::vector<std::string> args = GetCommandLineArgs();
    std::string ownPath = ToLower(args.empty() ? std::string() : args[0]);
    // The folder keeps its trailing backslash: c:\games\agent.exe gives c:\games\, and a path
    // without a backslash gives an empty folder.
    const size_t slash = ownPath.rfind('\\');
    const std::string ownFolder = slash == std::string::npos ? std::string() : ownPath.substr(0, slash + 1);
    LOG_INFO << "* Storage  path: " << storage;
    LOG_INFO << "* Launched from: " << ownFolder;
    LOG_INFO << "##CrashOrigin[Agent]";

    // Must come before the rights check, whose result it would otherwise wipe. It also sets
    // canElevate to true, which the two steps below can only lower.
    AgentFlags::Reset();
    try {
        AgentFlags::isAdmin = IsRunAsAdmin();
        LOG_INFO << "* IsRunAsAdmin = " << (AgentFlags::isAdmin ? "true" : "false");
    } catch (uint32_t error) {
        // The check threw, so isAdmin is still false. With canElevate cleared as well, the
        // firewall step lets the agent carry on instead of asking for a restart.
        AgentFlags::canElevate = false;
        LOG_WARNING << "Unable to run as admin: " << Win32Error(error);
    }
    // Nobody could answer an elevation prompt: carry on without the rights.
    if (!platform::ElevationHelperConfigured()) AgentFlags::canElevate = false;

    g_crashReporter.reportName = "crash-agent";
    g_crashReporter.attachments.insert("log.txt");
    g_crashReporter.callback = &AskSendReport;
    g_crashReporter.Install(CrashReporter::kDumpAndReport);

    std::string target = GetAgentPath(true);
    // True once another process is to take over from this one.
    bool toTheEnd = false;
    // Our own path has its links resolved, the target is spelled as the
    // storage folder is: only the files themselves tell whether we are it.
    if (!IsSameFile(ownPath, target)) {
        uint32_t error = 0;
        if (platform::Files().GetAttributes(target, &error) != platform::kInvalidFileAttributes) {
            // If the installed copy cannot be started, this process goes on and serves in its
            // place.
            if (Launch(target, "", false, false)) toTheEnd = true;
        } else {
            LOG_INFO << "Agent not found! Copying...";
            // CopyFile gives back an error number, 0 for success. After a copy, wasCopied lets
            // RelaunchTarget try an elevated start whatever the current rights are.
            if (platform::Files().CopyFile(ownPath, target, false) == 0) {
                ApplyFileSecurity(target);
                AgentFlags::relaunchRequested = true;
                AgentFlags::wasCopied = true;
                toTheEnd = true;
            } else {
                LOG_ERROR << "Unable to copy Agent to " << target;
                // Without an installed copy the agent serves from where it is, so the firewall
                // exception and a later restart must name its own executable.
                target = ownPath;
            }
        }
    }

    if (!toTheEnd) {
        // The self-update reports through the flags, so relaunchRequested has to be read right
        // after it.
        Server::check_self_update();
        toTheEnd = AgentFlags::relaunchRequested;
    }
    if (!toTheEnd) toTheEnd = !EnsureFirewallException(target);
    if (!toTheEnd) {
        bool visible = false;
        int32_t maxConnections = kDefaultMaxConnections;
        ReadSettings(visible, maxConnections);
        TorrentManager::SetMaxConnections(maxConnections);
        LOG_INFO << "* is_visible: " << (visible ? "true" : "false") << ", max_connections: " << maxConnections;
        // AgentMain has hidden the window, and only a nonzero "agent_visible" brings it back. The
        // handle is null when the process has no console window.
        if (visible && console) consoleApi.ShowWindow(console, platform::SW_SHOW);

        // Loading the task list can ask for a restart too; the main loop is then not entered.
        Server::load_items();
        toTheEnd = AgentFlags::relaunchRequested;
    }
    if (!toTheEnd) {
        // Set before the loop starts, so that a shutdown asked for from inside the loop finds the
        // hook in place.
        core->SetQuitHook(&OnCoreShutdown);
        Server* server = Singleton<Server>::Instance();
        server->IsIdle();
        TaskList& tasks = core->GetTaskList();
        while (true) {
            // Shutdown is called here, on the main thread, and not from the console handler. The
            // loop itself ends only when Run returns false.
            if (TakeConsoleShutdownRequest()) core->Shutdown(0);
            if (!tasks.Run()) break;
        }
        server->DetachHandlers();
    }

    LOG_INFO << "Finishing...";
    if (AgentFlags::wasCopied || AgentFlags::relaunchRequested) {
        // Our guard goes first, so the copy finds the name free.
        guard.reset();
        RelaunchTarget(target);
    }
    return core->exitCode;
}

}  // namespace

bool IsRunAsAdmin() { return platform::IsAdministrator(); }

bool RelaunchTarget(const std::string& target)
{
    // A restart request alone is not enough: an agent that already has administrator rights and
    // copied nothing starts nothing here.
    if (!(AgentFlags::wasCopied || (!AgentFlags::isAdmin && AgentFlags::canElevate))) return false;
    uint32_t error = 0;
    if (Launch(target, "", true, false, true, &error)) return true;
    // Only a declined prompt leads to the second, normal start, and only for a fresh copy. Any
    // other error ends the attempt.
    if (error == kErrorCancelled) {
        LOG_WARNING << "* User refused to allow privileges elevation";
        if (AgentFlags::wasCopied) return Launch(target, "", false, false);
    }
    return false;
}

bool OnCoreShutdown()
{
    // IsAlive is asked first, so that a manager that is not alive is left alone on the way out.
    if (TorrentManager::IsAlive()) Singleton<TorrentManager>::Instance()->Shutdown();
    return true;
}

bool AgentConsoleHandler(uint32_t event)
{
    // Windows calls such a handler on a thread of its own, so it only stores the flag and leaves
    // the work to the main loop. Returning true marks the event as handled.
    switch (event) {
    case platform::CTRL_BREAK_EVENT:
    case platform::CTRL_CLOSE_EVENT:
    case platform::CTRL_LOGOFF_EVENT:
    case platform::CTRL_SHUTDOWN_EVENT:
        g_consoleShutdown.store(true);
        return true;
    default:
        return false;  // Ctrl+C: the system's default
    }
}

// Reading and clearing are one atomic step: an event arriving between a separate read and clear
// would be lost. Each stored request is also taken only once.
bool TakeConsoleShutdownRequest() { return g_consoleShutdown.exchange(false); }

int AgentMain()
{
    platform::Console& console = platform::TheConsole();
    platform::HWND window = console.GetConsoleWindow();
    if (window) {
        // On Windows the show state passed in by the starting process can override the first
        // ShowWindow call; the second one uses the value given here.
        console.ShowWindow(window, platform::SW_HIDE);
        console.ShowWindow(window, platform::SW_HIDE);
    }
    console.SetConsoleCP(kAgentCodePage);
    console.SetConsoleOutputCP(kAgentCodePage);
    // A copy started by an agent that is just ending waits here before it looks for the guard,
    // which gives the older process time to let go of it.
    SleepMs(kStartPauseMs);

    auto guard = std::make_unique<SingleInstanceGuard>(Constants::kAgentTitle);
    // A second instance leaves with exit code 0 before it has touched the log, the settings or the
    // flags.
    if (guard->IsAlreadyRunning()) return 0;
    guard->SetWindow(window);
    return RunAgent(guard, window);
}
