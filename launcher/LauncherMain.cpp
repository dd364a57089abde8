#include "launcher/LauncherMain.h"

#include <memory>

#include "core/BaseFile.h"
#include "core/Clock.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/CrashReporter.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/SingleInstanceGuard.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "core/TextUtils.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "gui/GUIStyleManager.h"
#include "gui/Languages.h"
#include "gui/LocaleManager.h"
#include "launcher/AgentLocation.h"
#include "launcher/GameFolder.h"
#include "launcher/HttpLimits.h"
#include "launcher/LauncherVersions.h"
#include "launcher/MainScreen.h"
#include "launcher/PostManager.h"
#include "launcher/StartupSettings.h"
#include "launcher/StartupValues.h"
#include "launcher/WindowRestoreTask.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/sdl/Display.h"

namespace {

constexpr uint32_t kStartPauseMs = 1000;
constexpr char kLauncherDataRoot[] = "data_launcher";
constexpr char kStorageSubFolder[] = "\\Launcher";
// The engine could not open its window (no display it can reach, a driver
// that shows none): a start that failed, which whoever started the launcher
// (a script, the desktop) must be able to tell from one that ended on purpose.
constexpr int32_t kNoWindowExitCode = 2;

// A shortcut starts the launcher in its own folder; started any other way it
// makes that folder the working folder itself, since its data folder and every
// relative path are found from there.
void EnterOwnFolder()
{
    std::string folder = GetExeFolder();
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (!folder.empty()) platform::Seam<platform::ProcessInfo>::Get().SetWorkingFolder(folder);
}

// True (and the game's window brought to the front) when the game runs.
bool GameIsRunning()
{
    SingleInstanceGuard game(Constants::kGameTitle, SingleInstanceGuard::kLook);
    if (!game.IsAlreadyRunning()) return false;
    game.ActivateWindow();
    return true;
}

int32_t ScreenWidthForWindow()
{
    int32_t width = 0;
    int32_t height = 0;
    platform::GetDesktopSize(width, height);
    return width;
}

void ShowNoGameFolder()
{
    LOG_ERROR << "Unable to detect Game folder";
    platform::MessageBoxA(nullptr,
                          "core.exe not found.\nMaybe firewall or antivirus blocked it or you are trying to run the "
                          "launcher not from the game folder.",
                          "Game Launcher error", platform::MB_ICONERROR);
}

// Steps from the window on; the launcher guard lives as long as the loop. The
// exit code.
int32_t RunWindow(Core& core, std::unique_ptr<SingleInstanceGuard>& launcherGuard, platform::VideoHold& video)
{
    SceneGraph* scene = Singleton<SceneGraph>::Instance();
    // The window is made (or will not be): its video holds the display from here.
    video.Release();
    if (!scene->IsStarted()) return kNoWindowExitCode;
    PauseSystemTimerWhenInactive = false;

    g_crashReporter.reportName = "crash-launcher";
    g_crashReporter.callback = &AskSendReport;
    g_crashReporter.attachments.insert("log.txt");
    g_crashReporter.attachments.insert("log_engine.txt");
    g_crashReporter.Install(CrashReporter::kDumpAndReport);

    launcherGuard->SetWindow(scene->GetEngine()->GetWindowHandle());
    core.GetTaskList().Add(new WindowRestoreTask(launcherGuard), WindowRestoreTask::kIntervalMs);

    Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true);
    LocaleManager* locale = Singleton<LocaleManager>::Instance();
    LOG_INFO << "Current language is: " << GetLanguageName(locale->GetCurrentLanguage());

    PostManager::DefaultSettings().codePage = locale->GetCodePage();
    // The posts kept; the line of those left out says the rest.
    LOG_INFO << "Posts count: " << static_cast<uint64_t>(Singleton<PostManager>::Instance()->GetPosts().size());

    core.SetQuitHook([] { return true; });
    MainScreen::FadeIn();
    scene->Run();
    return core.exitCode;
}

}  // namespace

int32_t LauncherMain()
{
    EnterOwnFolder();
    LauncherHttp::ApplyLimits();

    if (GameIsRunning()) return 0;
    SleepMs(kStartPauseMs);
    auto launcherGuard = std::make_unique<SingleInstanceGuard>(Constants::kLauncherTitle);
    if (launcherGuard->IsAlreadyRunning()) {
        launcherGuard->ActivateWindow();
        return 0;
    }
    const ScopedLauncherGuardHooks guardHooks({[&launcherGuard] { launcherGuard.reset(); },
                                               [&launcherGuard] {
                                                   if (!launcherGuard)
                                                       launcherGuard = std::make_unique<SingleInstanceGuard>(
                                                           Constants::kLauncherTitle);
                                               }});

    DataRoot = kLauncherDataRoot;
    const LauncherOption option = ReadLauncherOption(GetCommandLineArgs());
    SelfUpdateCheck = option.selfUpdateCheck;

    Core& core = *Singleton<Core>::Instance();
    core.storagePath = GetStoragePath(Constants::kMaker, std::string(Constants::kGameTitle) + kStorageSubFolder);
    platform::VideoHold video;  // from the desktop-size query until the window is made (RunWindow)
    PresetLauncherWindow(*Singleton<Config>::Instance(), ScreenWidthForWindow());
    core.name = std::string(Constants::kLauncherTitle) + option.argument;
    const std::string logPath = core.storagePath + "log.txt";
    ApplyFileSecurity(logPath);
    OpenProgramLog(logPath);
    LOG_INFO << "Storage path is: " << core.storagePath;
    LOG_INFO << "##CrashOrigin[Launcher]";

    if (!StartAgentForLauncher()) return 0;

    GameFolder = Tools::GetGameFolder(Constants::kGameTitle, Constants::kGameExecutable);
    if (GameFolder.empty()) {
        ShowNoGameFolder();
        return -1;
    }
    DataFolder = JoinPath(GameFolder, "game");
    LOG_INFO << "* Target path game: " << GameFolder;
    LOG_INFO << "* Target path data: " << DataFolder;

    if (SelfUpdateCheck) {
        const LauncherVersionCheck versions = CheckLauncherVersions(core.storagePath);
        // A failed start is left to the main screen's own attempt.
        if (versions.IsNewer() && StartLauncherVersion(versions.folder, launcherGuard)) return core.exitCode;
    }

    return RunWindow(core, launcherGuard, video);
}
