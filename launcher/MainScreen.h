#pragma once
// The launcher's working screen: one state machine of 18 states that drives
// the agent through the launcher's, the game's and the data's torrent, shows
// the state's message, the progress and one of two buttons, shows the news
// posts, and at the end starts the game with a time-limited token.
//
// Its parts: construction, the states and the agent's messages
// (MainScreen.cpp), the buttons, play and the server check
// (MainScreenActions.cpp), the progress display (MainScreenProgress.cpp), the
// posts (MainScreenPosts.cpp), the fade that opens it (MainScreenFade.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "engine/ThemeNodes.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/CheckedTask.h"
#include "gui/GUIProgressBar.h"
#include "gui/GUIScreen.h"
#include "launcher/Post.h"
#include "launcher/TrackingData.h"

class MainScreen;
using MainScreenPtr = IntrusivePtr<MainScreen>;

class MainScreen : public GUIScreen {
public:
    static constexpr int32_t kStateCount = 18;
    static constexpr int64_t kAgentAccessTimeoutMs = 60000;
    static constexpr int64_t kNoSeedTimeoutMs = 7000;
    static constexpr int64_t kDownloadClickLockMs = 200000;
    static constexpr int64_t kServerCheckCacheMs = 60000;
    // A phase whose agent went quiet: no status of its torrent for this long.
    static constexpr int64_t kStatusSilenceMs = 60000;
    static constexpr float kNothingExpectedFraction = 0.99f;
    static constexpr float kMessageLift = 30.0f;
    static constexpr int64_t kPostRotationMs = 5000;
    static constexpr int64_t kPostFadeMs = 500;
    static constexpr float kSwitchSpacing = 58.0f;
    static constexpr float kDescriptionFrameMargin = 10.0f;
    static constexpr uint32_t kDescriptionFrameColor = 0xAA000000u;

    // The language key of each state's message.
    static const char* const kMessageIds[kStateCount];

    MainScreen();
    ~MainScreen() override;

    // Starts the fade whose midpoint opens the main screen.
    static void FadeIn();
    // The screen named "MainScreen" while it lives, else null.
    static MainScreenPtr Find();

    void Update() override;
    void SetState(int32_t state);
    void UpdateProgress();
    void SetButtonsTimeout(int64_t ms);
    bool IsServerAvailable(int64_t interval);

    void OnTaskStatus(const Agent::TaskStatus& status);
    void OnRequestResult(const Agent::cmdRequestResult& result);
    void OnConnectionChanged(bool connected);
    static void OnMainButton(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnConfirmTerminate(const GUIScreenPtr& popup);

    // The posts.
    void RebuildPosts();
    // Gives the next post waiting for its picture its picture: one a frame,
    // so that the frame loop draws between the decodes.
    void ShowNextPostPicture();
    void SwitchToPost(int32_t index);
    static void OnSwitchClick(const GUIComponentPtr& component, int32_t x, int32_t y);
    static void OnLinkClick(const GUIComponentPtr& component, int32_t x, int32_t y);

    static bool IsSelfUpdateState(int32_t state) { return state >= 2 && state <= 5; }
    static bool IsGameUpdateState(int32_t state) { return state >= 7 && state <= 10; }
    static bool IsDataUpdateState(int32_t state) { return (state >= 12 && state <= 15) || state == 17; }
    static bool IsErrorState(int32_t state) { return state == 6 || state == 11 || state == 16; }
    static int32_t ErrorStateOf(int32_t state);

    // The process-wide values of the screen: the cached server answer and the
    // highest state-0 fraction. Back to their first values (a new process).
    static void ResetProcessValues();

    int32_t GetState() const { return state_; }
    int32_t GetPopupId() const { return popupId_; }
    bool IsFirstStart() const { return isFirstStart_; }
    bool ArePostsBuilt() const { return postsBuilt_; }
    // Posts are built without their pictures, which come one a frame after.
    bool ArePostPicturesPending() const { return nextPostPicture_ < postComponents_.size(); }
    int32_t GetCurrentPost() const { return currentPost_; }
    const std::vector<Post>& GetPosts() const { return posts_; }
    const std::vector<GUIComponentPtr>& GetPostComponents() const { return postComponents_; }
    const std::vector<GUIComponentPtr>& GetSwitchComponents() const { return switchComponents_; }
    const Agent::TaskStatus& GetLastStatus() const { return lastStatus_; }
    int64_t GetDownloadBaseline() const { return downloadBaseline_; }
    float GetBestFraction() const { return bestFraction_; }
    int64_t GetButtonsDeadline() const { return buttonsDeadline_; }
    int64_t GetCreatedAt() const { return createdAt_; }
    int64_t GetNoSeedSince() const { return noSeedSince_; }
    int64_t GetLastPostSwitch() const { return lastPostSwitch_; }
    int64_t GetLastPhaseStatusAt() const { return lastPhaseStatusAt_; }
    const GUIComponentPtr& GetButton(int32_t index) const { return buttons_[index]; }
    const GUIComponentPtr& GetMessage() const { return message_; }
    const GUIComponentPtr& GetPercentLabel() const { return percentLabel_; }
    const GUIComponentPtr& GetProgressLabel() const { return progressLabel_; }
    const IntrusivePtr<GUIProgressBar>& GetProgressBar() const { return progressBar_; }
    // The three torrents' URLs, lower case.
    static std::string LauncherTorrentUrl();
    static std::string GameTorrentUrl();
    static std::string DataTorrentUrl();

private:
    static void ResetStateZeroFraction();
    int64_t Now() const;
    void BindComponents();
    void EnterState(int32_t state, std::string& text, int32_t& button, const char*& buttonKey, bool& done);
    void OpenErrorPopup(const std::string& text);
    void OpenPopup(int32_t kind, const std::string& message);
    void DecideSelfUpdate();
    void Play();
    void OnMainButtonOf(int32_t state);
    // The torrent of the current phase ("" outside the phases).
    std::string PhaseTorrentUrl() const;
    bool IsPhaseWaiting() const;
    void WatchStatusSilence(int64_t now);
    bool WatchNoSeeds(int64_t now);
    std::string DownloadText(int64_t now);
    float StateZeroFraction();
    void PlaceMessage(bool barShown);
    void RotatePosts(int64_t now);
    void BuildPost(size_t index, const IntrusivePtr<PanelSkin>& frame, GUIComponent& postRoot,
                   GUIComponent& switchRoot);
    // Every post has its picture: the crash guard around the decodes is cleared.
    void EndPostPictures();

    TrackingData tracking_;
    std::string selfUpdateFolder_;
    int32_t popupId_ = -1;
    bool postsBuilt_ = false;
    bool isFirstStart_ = false;
    bool firstFramePending_ = true;
    int32_t state_ = 0;
    int32_t currentPost_ = -1;
    int64_t lastPostSwitch_ = 0;
    int64_t createdAt_ = 0;
    int64_t noSeedSince_ = 0;
    // Whether the download had seeds when that was last logged; -1: not logged yet.
    int32_t seedsLogged_ = -1;
    // The last status of the phase's torrent, or the entry into the phase.
    int64_t lastPhaseStatusAt_ = 0;
    // A connection dropped during a phase: its check state follows the next one.
    bool connectionLost_ = false;
    // The phase's check: its statuses count once the agent has taken it.
    CheckedTask check_;
    // The last status's error text is the launcher's own, already a language text.
    bool ownErrorText_ = false;
    GUIComponentPtr message_;
    GUIComponentPtr buttons_[2];
    GUIComponentPtr linkArea_;
    GUIComponentPtr percentLabel_;
    GUIComponentPtr progressLabel_;
    IntrusivePtr<GUIProgressBar> progressBar_;
    Agent::TaskStatus lastStatus_;
    IntrusivePtr<XMLElement> postTemplate_;
    IntrusivePtr<XMLElement> switchTemplate_;
    std::vector<GUIComponentPtr> switchComponents_;
    std::vector<GUIComponentPtr> postComponents_;
    std::vector<Post> posts_;
    // The first post component still without its picture (all of them have
    // theirs, or are shown without, at its end).
    size_t nextPostPicture_ = 0;
    // The crash guard was set for this build's decodes and is cleared after the last.
    bool clearJpegGuard_ = false;
    int64_t downloadBaseline_ = 0;
    float bestFraction_ = 0.0f;
    // The bytes that best fraction stands for, counted whole: the fraction's
    // float would show 1 MiB of 3000 MiB as 1023 KB.
    int64_t bestDownloaded_ = 0;
    int64_t downloadStart_ = 0;
    int64_t buttonsDeadline_ = 0;
};
