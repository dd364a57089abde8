// The main screen's buttons, the self-update decision, play and the check of
// the build-success marker.
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Directory.h"
#include "core/DownloadManager.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServerEndpoints.h"
#include "core/Singleton.h"
#include "core/protocol/FastExpireHash.h"
#include "gui/GUIManager.h"
#include "gui/LocaleManager.h"
#include "gui/PopupScreen.h"
#include "launcher/AgentClient.h"
#include "launcher/LauncherVersions.h"
#include "launcher/MainScreen.h"
#include "launcher/StartupValues.h"

namespace {

// The last answer of the build-success check and when it was asked.
bool g_serverAvailable = true;
// Holds the screen's Now() at the last request. It counts only while g_serverChecked is true, so
// the starting 0 can't pass for a recent check.
int64_t g_serverCheckedAt = 0;
bool g_serverChecked = false;

}  // namespace

// The values live at file scope and outlast a MainScreen, so a second screen in the same process
// would otherwise start with the first one's answer and fraction.
void MainScreen::ResetProcessValues()
{
    g_serverAvailable = true;
    g_serverCheckedAt = 0;
    g_serverChecked = false;
    ResetStateZeroFraction();
}

void MainScreen::OnMainButton(const GUIComponentPtr&, int32_t, int32_t)
{
    if (MainScreenPtr screen = Find()) screen->OnMainButtonOf(screen->state_);
}

// Working states ask before quitting, 1 and the error states quit at once, 3, 8 and 13 start a
// download, and 15 plays. States 5, 10 and 17 ignore the click.
void MainScreen::OnMainButtonOf(int32_t state)
{
    switch (state) {
    case 0:
    case 2:
    case 4:
    case 7:
    case 9:
    case 12:
    case 14: {
        IntrusivePtr<PopupScreen> popup(new PopupScreen(PopupScreen::kConfirm, std::string()));
        popup->SetMessage(Singleton<LocaleManager>::Instance()->GetString("confirm_terminate"), 1, 0);
        popup->yesCallback = &MainScreen::OnConfirmTerminate;
        Singleton<GUIManager>::Instance()->AddScreen(popup, 0, true);
        popupId_ = popup->GetId();
        return;
    }
    case 1:
    case 6:
    case 11:
    case 16: Singleton<Core>::Instance()->Shutdown(0); return;
    case 3:
    case 8:
    case 13:
        // The torrent is taken from the last status, so lastStatus_ must still belong to the
        // current phase here.
        Singleton<AgentClient>::Instance()->DoUpdateDownload(lastStatus_.url);
        SetButtonsTimeout(kDownloadClickLockMs);
        return;
    case 15: Play(); return;
    default: return;
    }
}

void MainScreen::OnConfirmTerminate(const GUIScreenPtr&) { Singleton<Core>::Instance()->Shutdown(0); }

// Either hands over to a newer launcher and shuts down, or goes on to the game phase with state 7.
// A failed launch takes the second way too.
void MainScreen::DecideSelfUpdate()
{
    const LauncherVersionCheck versions = CheckLauncherVersions(Singleton<Core>::Instance()->storagePath);
    if (SelfUpdateCheck && versions.IsNewer()) {
        const std::string path = JoinPath(versions.folder, Constants::kLauncherExeName);
        // The newer launcher must find the launcher's name free.
        if (LauncherGuard.release) LauncherGuard.release();
        if (Launch(path, "", false, true)) {
            Singleton<Core>::Instance()->Shutdown(0);
            return;
        }
        LOG_WARNING << "Unable to launch latest version at: " << path;
        // This process stays the running launcher, so it takes the guard back before going on.
        if (LauncherGuard.retake) LauncherGuard.retake();
    }
    SetState(7);
}

void MainScreen::Play()
{
    // Made at the click, since the token is valid for a limited time only.
    const std::string token = FastExpireHash::Get(Constants::kGameLaunchKey);
    const std::string path = JoinPath(GameFolder, Constants::kGameExecutable);
    // The token goes to the game only, never into the log.
    if (Launch(path, token, false, true, false)) {
        Singleton<Core>::Instance()->Shutdown(0);
        return;
    }
    const std::string text = Singleton<LocaleManager>::Instance()->GetString("msg_launch_error");
    OpenPopup(PopupScreen::kInfo, "#[*0]#{warning}\n\n" + text + "\n(" + path + ")");
}

// With 0 the buttons are disabled and no deadline is kept. Otherwise 200000 at time 5000 gives the
// deadline 205000.
void MainScreen::SetButtonsTimeout(int64_t ms)
{
    for (const GUIComponentPtr& button : buttons_)
        if (button) button->SetEnabled(false);
    buttonsDeadline_ = ms != 0 ? Now() + ms : 0;
}

// Failures are cached like successes. With an interval of 60000, an answer from 10000 is reused up
// to 70000 and asked for again at 70001.
bool MainScreen::IsServerAvailable(int64_t interval)
{
    const int64_t now = Now();
    if (g_serverChecked && now <= g_serverCheckedAt + interval) return g_serverAvailable;
    g_serverChecked = true;
    g_serverCheckedAt = now;
    int32_t size = 0;
    long fileTime = 0;
    g_serverAvailable = DownloadManager::GetUrlInfo(ServerEndpoints::kBuildSuccessMarker, size, fileTime);
    return g_serverAvailable;
}
