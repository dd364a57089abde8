// The main screen's construction, its per-pass update, the states and the
// agent's messages.
#include "launcher/MainScreen.h"

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/ServerEndpoints.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/GameMouse.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/VexaEngine.h"
#include "gui/GUIManager.h"
#include "gui/LocaleManager.h"
#include "gui/PopupScreen.h"
#include "launcher/AgentClient.h"
#include "launcher/PostManager.h"
#include "launcher/StartupValues.h"

// Indexed by the state number, so the order here must follow the states: 0 start, 1 no agent, 2 to
// 6 self-update, 7 to 11 game, 12 to 16 data, 17 maintenance. Each group of five runs checking,
// available, downloading, complete, error, and the code reaches a phase's states by adding to its
// check state.
const char* const MainScreen::kMessageIds[kStateCount] = {
    "msg_init",
    "msg_agent_access_error",
    "msg_selfupdate_checking",
    "msg_selfupdate_available",
    "msg_selfupdate_downloading",
    "msg_selfupdate_complete",
    "msg_selfupdate_error",
    "msg_gameupdate_checking",
    "msg_gameupdate_available",
    "msg_gameupdate_downloading",
    "msg_gameupdate_complete",
    "msg_gameupdate_error",
    "msg_dataupdate_checking",
    "msg_dataupdate_available",
    "msg_dataupdate_downloading",
    "msg_dataupdate_complete",
    "msg_dataupdate_error",
    "msg_maintainance",
};

namespace {

AgentClient& TheAgent() { return *Singleton<AgentClient>::Instance(); }

std::string Text(const char* key) { return Singleton<LocaleManager>::Instance()->GetString(key); }

// Where each phase's states lie: check = first, available, downloading, complete.
int32_t PhaseCheckState(int32_t state)
{
    if (MainScreen::IsSelfUpdateState(state)) return 2;
    if (MainScreen::IsGameUpdateState(state)) return 7;
    if (MainScreen::IsDataUpdateState(state)) return 12;
    return -1;
}

bool IsCheckState(int32_t s) { return s == 2 || s == 7 || s == 12; }
bool IsAvailableState(int32_t s) { return s == 3 || s == 8 || s == 13; }
bool IsDownloadingState(int32_t s) { return s == 4 || s == 9 || s == 14; }

}  // namespace

// Lower case, because OnTaskStatus lowers the URL of a report before it compares the two for
// equality.
std::string MainScreen::LauncherTorrentUrl() { return ToLower(ServerEndpoints::kLauncherTorrent); }
std::string MainScreen::GameTorrentUrl() { return ToLower(ServerEndpoints::kGameFilesTorrent); }
std::string MainScreen::DataTorrentUrl() { return ToLower(ServerEndpoints::kGameDataTorrent); }

int32_t MainScreen::ErrorStateOf(int32_t state)
{
    // An error state is its own: a late refusal does not swap the phase's message.
    if (IsErrorState(state)) return state;
    if (IsGameUpdateState(state)) return 11;
    if (IsDataUpdateState(state)) return 16;
    // A state outside the game and data phases ends in the self-update error.
    return 6;
}

MainScreen::MainScreen() : tracking_(Constants::kGameTitle, Constants::kServerBase)
{
    // Copied once here, so Core's storagePath has to be set before the screen is made;
    // LauncherMain does that well before RunWindow.
    selfUpdateFolder_ = Singleton<Core>::Instance()->storagePath;
    createdAt_ = Now();
    tracking_.send_state(TrackingData::kLoader);
    const int32_t stored = tracking_.GetStoredState();
    // While this is true, EnterState shows no cancel button during the checks.
    isFirstStart_ = stored < TrackingData::kLaunched;
    LOG_INFO << "* is_first_start: " << (isFirstStart_ ? "true" : "false") << " " << stored;

    ColorManager& colours = *Singleton<ColorManager>::Instance();
    HintColorPrefix = "hint_";
    HintBackgroundColor = colours.GetColor("hint_bg", 0xFFFFFFFFu);
    HintFrameColor = colours.GetColor("hint_frame", 0xFFFFFFFFu);

    PopupScreenFiles[PopupScreen::kConfirm] = "/gui/screen-confirm.xml";
    PopupScreenFiles[PopupScreen::kInfo] = "/gui/screen-info.xml";
    PopupScreenFiles[PopupScreen::kInput] = "/gui/screen-info.xml";

    // When the screen cannot be started, the constructor ends before any agent signal is
    // connected.
    if (!Start(DataRoot + "/gui/screen-main.xml")) return;
    BindComponents();
    AgentClient& agent = TheAgent();
    agent.TaskStatusReceived.connect(this, &MainScreen::OnTaskStatus);
    agent.RequestResultReceived.connect(this, &MainScreen::OnRequestResult);
    agent.ConnectionChanged.connect(this, &MainScreen::OnConnectionChanged);
    // Each connection attempt leaves the buttons disabled until the next state.
    agent.SetAttemptHook([] {
        if (MainScreenPtr screen = MainScreen::Find()) screen->SetButtonsTimeout(0);
    });
    LOG_INFO << "MainScreen::MainScreen: done";
}

// The attempt hook stays: it finds the screen anew each time, and a later
// screen has put the same hook in place already.
MainScreen::~MainScreen() = default;

void MainScreen::BindComponents()
{
    // The index is what EnterState picks by: 0 is the green button, used for "play", and 1 the red
    // one, used for "cancel".
    buttons_[1] = GetComponent("button_red");
    buttons_[0] = GetComponent("button_green");
    for (const GUIComponentPtr& button : buttons_)
        if (button) button->SetEventCallback(kEventLeftReleased, &MainScreen::OnMainButton);
    linkArea_ = GetComponent("linkarea");
    if (linkArea_) linkArea_->SetEventCallback(kEventClick, &MainScreen::OnLinkClick);
    SceneRepository& repository = *Singleton<SceneRepository>::Instance();
    postTemplate_ = repository.GetXML(DataRoot + "/gui/screen-main-post.xml");
    switchTemplate_ = repository.GetXML(DataRoot + "/gui/screen-main-switch.xml");
    progressBar_ = GetObjectAs<GUIProgressBar>("progressbar");
    percentLabel_ = GetComponent("msg_percent");
    progressLabel_ = GetComponent("msg_progress");
    message_ = GetComponent("message");
}

int64_t MainScreen::Now() const { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

void MainScreen::Update()
{
    // Holds a reference for the whole pass, so that the screen outlives a call below that drops
    // the last other one. SetState and OnTaskStatus do the same.
    const IntrusivePtr<MainScreen> self(this);
    GUIScreen::Update();
    if (firstFramePending_) {
        firstFramePending_ = false;
        SetState(0);
    }
    const int64_t now = Now();
    // Zero means that no deadline is set; the buttons then stay as they are until SetState enables
    // them.
    if (buttonsDeadline_ != 0 && buttonsDeadline_ < now) {
        buttonsDeadline_ = 0;
        for (const GUIComponentPtr& button : buttons_)
            if (button) button->SetEnabled(true);
    }
    if (!postsBuilt_) {
        // Until the posts are loaded the pass ends here, so neither the agent's connection nor its
        // silence is looked at. The time still counts towards the access timeout, since createdAt_
        // was taken in the constructor.
        if (!Singleton<PostManager>::Instance()->IsLoaded()) return;
        postsBuilt_ = true;
        RebuildPosts();
    } else {
        ShowNextPostPicture();
    }
    const bool connected = TheAgent().IsConnected();
    if (state_ == 0) {
        if (connected) SetState(2);
        else if (now - createdAt_ > kAgentAccessTimeoutMs) SetState(1);
    } else if (state_ == 1 && connected) {
        SetState(2);
    }
    // A phase entered just above is not taken for silent: EnterState has set lastPhaseStatusAt_ to
    // the current time, so the difference is about zero.
    WatchStatusSilence(now);
    RotatePosts(now);
}

// Follows state_, so state_ must already be the new one when a check is asked for; SetState
// assigns it before it calls EnterState.
std::string MainScreen::PhaseTorrentUrl() const
{
    if (IsSelfUpdateState(state_)) return LauncherTorrentUrl();
    if (IsGameUpdateState(state_)) return GameTorrentUrl();
    if (IsDataUpdateState(state_)) return DataTorrentUrl();
    return std::string();
}

// The complete and error states are left out: no report is awaited there, so silence in them is no
// failure.
bool MainScreen::IsPhaseWaiting() const
{
    return IsCheckState(state_) || IsAvailableState(state_) || IsDownloadingState(state_);
}

void MainScreen::WatchStatusSilence(int64_t now)
{
    // ".tasks" is written only at an orderly stop: an agent that vanished may
    // come back without this download and never speak of it again.
    if (!IsPhaseWaiting() || now - lastPhaseStatusAt_ <= kStatusSilenceMs) return;
    LOG_WARNING << "MainScreen: no status of " << PhaseTorrentUrl() << " for " << (now - lastPhaseStatusAt_)
                << " ms";
    // Set before SetState, because entering the error state opens the popup, which reads this
    // text. The flag marks it as already localized, so that OpenErrorPopup shows it unconverted.
    lastStatus_.error_message = Text("msg_agent_access_error");
    ownErrorText_ = true;
    SetState(ErrorStateOf(state_));
}

void MainScreen::OnConnectionChanged(bool connected)
{
    if (!connected) {
        connectionLost_ = true;
        check_.Forget();
        return;
    }
    // The very first connection does nothing here; Update moves the screen from state 0 or 1 to
    // the first check.
    if (!connectionLost_) return;
    connectionLost_ = false;
    // The agent that answers now may know nothing of the phase's torrent:
    // the phase is asked for again from its check.
    const int32_t check = PhaseCheckState(state_);
    // A connection lost while the game downloads (9) starts again from the game check (7). An
    // error state stays, with its message.
    if (check >= 0 && !IsErrorState(state_)) SetState(check);
}

// Clears the previous state's display, lets EnterState act, then shows the message and button it
// chose. EnterState may itself call SetState, so calls nest: the inner one finishes the display
// for the later state, and done stops the outer one from painting over it.
void MainScreen::SetState(int32_t s)
{
    if (s >= kStateCount || s < 0) return;
    const IntrusivePtr<MainScreen> self(this);
    // Only a real change of state closes the popup; entering the same error state again keeps it.
    // The user may have closed it already, hence the lookup by id.
    if (s != state_ && popupId_ > 0) {
        GUIManager& manager = *Singleton<GUIManager>::Instance();
        if (ScreenPtr popup = manager.GetScreen(popupId_)) manager.RemoveScreen(popup.get());
        popupId_ = 0;
    }
    LOG_INFO << "MainScreen::SetState: " << s;
    state_ = s;
    if (message_) message_->SetVisible(false);
    if (progressLabel_) progressLabel_->SetCaption(std::string());
    if (percentLabel_) percentLabel_->SetCaption(std::string());
    for (const GUIComponentPtr& button : buttons_) {
        if (!button) continue;
        // Undoes the disabling done by state 17 or by a connection attempt. It must come before
        // EnterState, which may disable the buttons again.
        button->SetEnabled(true);
        button->SetVisible(false);
    }
    std::string text = Text(kMessageIds[s]);
    // The defaults, a visible red "cancel", hold for each state in which EnterState leaves them
    // alone; -1 means no button.
    int32_t button = 1;
    const char* buttonKey = "cancel";
    bool done = false;
    EnterState(s, text, button, buttonKey, done);
    if (done) return;
    if (message_) {
        message_->SetCaption(text);
        message_->SetVisible(true);
    }
    if (button >= 0 && buttons_[button]) {
        buttons_[button]->SetCaption(Text(buttonKey));
        buttons_[button]->SetVisible(true);
    }
    UpdateProgress();
}

void MainScreen::EnterState(int32_t s, std::string& text, int32_t& button, const char*& buttonKey, bool& done)
{
    // Each entry restarts the silence clock, so a phase is not judged by the time of an earlier
    // phase's last report.
    if (IsCheckState(s) || IsAvailableState(s) || IsDownloadingState(s)) lastPhaseStatusAt_ = Now();
    switch (s) {
    case 0: return;
    case 1:
    case 6:
    case 11:
    case 16:
        // Entered again while its popup is open: one popup is enough (a second
        // one would outlive the next state change).
        if (popupId_ <= 0 || !Singleton<GUIManager>::Instance()->GetScreen(popupId_)) OpenErrorPopup(text);
        // The text is in the popup, so SetState leaves the message line and the buttons hidden.
        done = true;
        return;
    case 2:
    case 7:
    case 12: {
        const std::string folder = s == 2 ? selfUpdateFolder_ : s == 7 ? GameFolder : DataFolder;
        // Until the agent takes this check, what it reports is the task as it
        // stood before: finished, perhaps, on files damaged since.
        check_.Asked(PhaseTorrentUrl(), folder);
        // A request that fails at once moves to the phase's error state from within this call;
        // done then keeps the check's message from being shown over it.
        if (!TheAgent().DoUpdateCheck(PhaseTorrentUrl(), folder)) {
            SetState(ErrorStateOf(s));
            done = true;
            return;
        }
        if (isFirstStart_) button = -1;
        return;
    }
    case 3:
    case 8:
    case 13:
        // Uses the URL of the stored report, so these states have to be entered through
        // OnTaskStatus, which fills lastStatus_ first.
        TheAgent().DoUpdateDownload(lastStatus_.url);
        button = -1;
        return;
    case 4:
    case 9:
    case 14:
        // What is still to be fetched at the start of this download: a total of 1000 with 400 done
        // gives 600.
        downloadBaseline_ = lastStatus_.bytes_total - lastStatus_.bytes_done;
        bestFraction_ = 0.0f;
        bestDownloaded_ = 0;
        downloadStart_ = Now();
        // A count left over from an earlier download is not this one's.
        noSeedSince_ = 0;
        seedsLogged_ = -1;
        return;
    case 5:
        DecideSelfUpdate();
        done = true;
        return;
    case 10:
        // The data check follows the game phase directly, so the message of state 10 is not shown.
        SetState(12);
        done = true;
        return;
    case 15:
        button = 0;
        buttonKey = "play";
        // Sent before the server is asked, so it goes out even when maintenance follows.
        tracking_.send_state(TrackingData::kReady);
        if (!IsServerAvailable(kServerCheckCacheMs)) {
            SetState(17);
            done = true;
        }
        return;
    case 17:
        button = 0;
        buttonKey = "play";
        // Shown, and disabled until the state changes again.
        if (buttons_[0]) buttons_[0]->SetVisible(true);
        SetButtonsTimeout(0);
        return;
    default: return;
    }
}

// Turns an agent report into a state of the current phase, counted from its check state. In the
// game phase (7), status 0 gives 7, status 1 gives 8 when files are missing and 9 otherwise, and a
// complete status 2 gives 10. A failed report of status 0 or 1 gives the phase's error state.
void MainScreen::OnTaskStatus(const Agent::TaskStatus& status)
{
    const IntrusivePtr<MainScreen> self(this);
    const bool failed = CheckedTask::IsAgentError(status);
    const std::string url = ToLower(status.url);
    const bool inPhase = (url == LauncherTorrentUrl() && IsSelfUpdateState(state_)) ||
                         (url == GameTorrentUrl() && IsGameUpdateState(state_)) ||
                         (url == DataTorrentUrl() && IsDataUpdateState(state_));
    // Reports about another phase's torrent, or ones that check_ does not count, leave before the
    // time is noted, so they cannot hold off the silence watch.
    if (!inPhase || !check_.Counts(status)) return;
    lastPhaseStatusAt_ = Now();
    const int32_t check = PhaseCheckState(state_);
    const int32_t error = ErrorStateOf(state_);
    int32_t next = state_;
    switch (status.status) {
    case 0:
        lastStatus_ = status;
        ownErrorText_ = false;
        next = failed ? error : check;
        break;
    case 1:
        lastStatus_ = status;
        ownErrorText_ = false;
        next = failed ? error : CheckedTask::FoundMissing(status) ? check + 1 : check + 2;
        break;
    case 2:
        if (!CheckedTask::IsComplete(status)) break;
        next = check + 3;
        // Leaving maintenance for another look at the server is no news for the user.
        if (next != state_ && state_ != 17 && Singleton<SceneGraph>::Exists() &&
            Singleton<SceneGraph>::Instance()->IsStarted())
            Singleton<SceneGraph>::Instance()->GetEngine()->focus_window(true);
        break;
    default: break;
    }
    // Entered only on a change: entering the download state anew with each report would reset its
    // baseline and start time.
    if (next != state_) SetState(next);
    UpdateProgress();
}

void MainScreen::OnRequestResult(const Agent::cmdRequestResult& result)
{
    // check_ learns of the answer whatever its code. A success changes no state here, since
    // progress comes through the task reports; a failure in an error state keeps that state.
    check_.OnResult(result);
    if (result.err_code != 0) SetState(ErrorStateOf(state_));
}

void MainScreen::OpenErrorPopup(const std::string& text)
{
    std::string message = "#[*0]#{warning}\n\n" + text;
    // The detail is optional, and this test also makes sure that error[0] below is a real
    // character.
    if (!lastStatus_.error_message.empty()) {
        const std::string& error = lastStatus_.error_message;
        std::string detail;
        // Three sources, three treatments: the launcher's own text is used as it is, one beginning
        // with '$' is expanded by the locale, and other agent text is converted from UTF-8 to code
        // page 1251.
        if (ownErrorText_) detail = error;
        else if (error[0] == '$') detail = Singleton<LocaleManager>::Instance()->ExpandText(error);
        else detail = Utf8ToCodePage(error, 1251);
        message += "\n\n(" + detail + ")";
    }
    OpenPopup(PopupScreen::kInfo, message);
}

void MainScreen::OpenPopup(int32_t kind, const std::string& message)
{
    IntrusivePtr<PopupScreen> popup(new PopupScreen(kind, std::string()));
    popup->SetMessage(message, 1, 0);
    popup->yesCallback = &MainScreen::OnConfirmTerminate;
    Singleton<GUIManager>::Instance()->AddScreen(popup, 0, true);
    // The id is kept instead of the pointer, so SetState can ask the manager whether the popup
    // still exists before it removes it.
    popupId_ = popup->GetId();
}
