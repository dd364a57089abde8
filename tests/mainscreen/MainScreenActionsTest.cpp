// What the main screen starts and asks for: the game with its token, a newer
// launcher version, the build-success marker and its cache, and the agent
// that went away in the middle of a phase.
#include <filesystem>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/protocol/FastExpireHash.h"
#include "launcher/AgentClient.h"
#include "tests/mainscreen/MainScreenFixture.h"
#include "tests/support/FakeWindowControl.h"

namespace mainscreentest {
namespace {

// The screen asks the server for this path when the data phase finishes; counting the requests
// tells a fetched answer from a cached one.
const char kMarkerPath[] = "/static/build/agv2.success";

class MainScreenActionsTest : public MainScreenTest {
protected:
    int MarkerRequests() const { return static_cast<int>(LauncherWorld::Get().Server().RequestsTo(kMarkerPath).size()); }
    void Finish(const std::string& url) { Deliver(Status(url, 2, true, 100, 100)); }
    // The launcher's side notices a vanished agent at the second keep-alive after it went (10 s apart before a download request).
    bool WaitForDisconnection()
    {
        // 80 steps of 500 ms cover 40 s of the screen's clock, enough for two keep-alives 10 s
        // apart; the loop stops at the first step that finds the connection gone.
        for (int i = 0; i < 80 && Singleton<AgentClient>::Instance()->IsConnected(); ++i) Advance(500);
        return !Singleton<AgentClient>::Instance()->IsConnected();
    }

    // Declared before the seam that hands it out: members are destroyed in reverse order, so the
    // seam ends while the fake still exists.
    qvtest::FakeWindowControl windows_;
    platform::ScopedSeam<platform::WindowControl> windowSeam_{windows_};
};

TEST_F(MainScreenActionsTest, PlayStartsTheGameWithAValidTokenThatNeverReachesTheLog)
{
    IntoDataCheck();
    Finish(MainScreen::DataTorrentUrl());
    ASSERT_EQ(State(), 15);
    // IntoDataCheck has already finished two phases by now, so the data phase adds the third
    // restore.
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"restore", "restore", "restore"})) << "once per finished phase";
    screen_->OnMainButton(screen_->GetButton(0), 0, 0);
    ASSERT_EQ(starts_.starts.size(), 1u);
    const platform::LaunchRequest& start = starts_.starts[0];
    EXPECT_EQ(start.program, platform::ToNative(::GameFolder + "\\game\\core.exe"));
    EXPECT_TRUE(FastExpireHash::IsValid(Constants::kGameLaunchKey, start.parameters)) << "one argument: the token";
    EXPECT_EQ(start.parameters.size(), 32u);
    EXPECT_FALSE(start.elevated);
    EXPECT_TRUE(start.shown);
    EXPECT_EQ(shutdowns_, 1);
    EXPECT_EQ(Count(start.parameters), 0) << "the token is not logged";
    // The start does leave a line naming the program, so the count of 0 above is not merely a
    // start that logged nothing.
    EXPECT_EQ(Count("core.exe"), 1);
}

TEST_F(MainScreenActionsTest, AGameThatCannotStartLeavesAPopupThatQuits)
{
    IntoDataCheck();
    Finish(MainScreen::DataTorrentUrl());
    ASSERT_EQ(State(), 15);
    // The fake's answer is the result of the start: 0 means started, any other value a failure.
    starts_.answer = 5;
    screen_->OnMainButton(screen_->GetButton(0), 0, 0);
    EXPECT_EQ(shutdowns_, 0);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    const std::string expected =
        Text("msg_launch_error") + "\n(" + ::GameFolder + "\\game\\core.exe)";
    EXPECT_NE(popup->GetMessageComponent()->GetCaption().find(expected), std::string::npos);
    // The launcher stays up behind the popup until it is answered; the yes callback is what shuts
    // it down.
    popup->yesCallback(GUIScreenPtr(popup.get()));
    EXPECT_EQ(shutdowns_, 1);
}

TEST_F(MainScreenActionsTest, AMissingMarkerMeansMaintenanceAndItsAnswerIsKeptForAMinute)
{
    // The rule has to stand before the data phase finishes, because that is the moment the marker
    // is fetched.
    LauncherWorld::Get().Server().SetRules({qvtest::ServerRule::Status(kMarkerPath, 404)});
    IntoDataCheck();
    const int before = MarkerRequests();
    Finish(MainScreen::DataTorrentUrl());
    ASSERT_EQ(State(), 17);
    const int64_t checked = Now();
    EXPECT_EQ(MarkerRequests(), before + 1);
    EXPECT_EQ(screen_->GetMessage()->GetCaption(), Text("msg_maintainance"));
    EXPECT_TRUE(IsButtonShown(0));
    EXPECT_FALSE(IsButtonEnabled(0)) << "play shown but disabled";
    EXPECT_EQ(screen_->GetButton(0)->GetCaption(), Text("play"));
    const size_t raised = windows_.calls.size();

    // The agent repeats the finished status: 15 again, the cached answer, 17 again.
    LauncherWorld::Get().Server().ClearRules();
    // Subtracting Now() lands the clock exactly on checked + 60000, however much time has passed
    // since the answer. The limit is inclusive, so the 404 still counts here although the server
    // no longer gives it.
    Advance(checked + MainScreen::kServerCheckCacheMs - Now());
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 2, true, 100, 100));
    EXPECT_EQ(State(), 17);
    EXPECT_EQ(MarkerRequests(), before + 1) << "at 60000 ms the answer still counts";
    EXPECT_EQ(windows_.calls.size(), raised) << "leaving maintenance for a look raises nothing";
    EXPECT_FALSE(IsButtonEnabled(0));

    // At 60001 ms the kept answer has expired: the next finished status fetches the marker again,
    // finds it and enables play.
    Advance(1);
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 2, true, 100, 100));
    EXPECT_EQ(State(), 15);
    EXPECT_EQ(MarkerRequests(), before + 2);
    EXPECT_TRUE(IsButtonEnabled(0));
    EXPECT_EQ(windows_.calls.size(), raised);
    EXPECT_EQ(Count("core.exe"), 0);
}

TEST_F(MainScreenActionsTest, ANewerCompleteLauncherIsStartedAfterTheGuardIsLetGo)
{
    const std::string storage = platform::ToNative(Singleton<Core>::Instance()->storagePath);
    // The number in the folder's name is the version: 17 is above the launcher's own 16. The
    // marker below is made from the same folder name.
    const std::string folder = storage + "launcher.17";
    std::filesystem::create_directories(folder);
    qvtest::WriteFile(folder + "/Ashgrove 2.exe", "#!/bin/sh\n");
    {
        // The File lives only in this block, so it is gone before the launcher looks into the
        // folder.
        File marker;
        ASSERT_TRUE(marker.Open(platform::FromNative(folder + "/complete.sign"), File::kWriteNew));
        marker << CompletionMarkerContent("launcher.17");
    }
    struct Case {
        const char* what;
        bool check;
        uint32_t answer;
        int32_t state;
        int shutdowns;
        std::vector<std::string> guard;
    };
    // With answer 2 the guard is let go, the start fails, the guard is taken back and the screen
    // goes on to state 7. In the last row the check is off, so nothing is tried even though the
    // answer 0 would let a start succeed.
    const Case cases[] = {
        {"started", true, 0, 5, 1, {"release"}},
        {"not startable", true, 2, 7, 0, {"release", "retake"}},
        {"-debug", false, 0, 7, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> guard;
        // A launcher that finds another one running ends at once, so the guard must be free before
        // the new one starts. The list of starts being still empty at this call proves that order.
        LauncherGuard.release = [&] {
            guard.push_back("release");
            EXPECT_TRUE(starts_.starts.empty()) << "before the start";
        };
        LauncherGuard.retake = [&] { guard.push_back("retake"); };
        SelfUpdateCheck = c.check;
        starts_.starts.clear();
        starts_.answer = c.answer;
        shutdowns_ = 0;
        // Both the fixture's reference and the manager's are dropped, so that no screen of the
        // previous case takes part in this one.
        screen_ = nullptr;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
        ConnectToCheck();
        Deliver(Status(MainScreen::LauncherTorrentUrl(), 2, true, 100, 100));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(guard, c.guard);
        EXPECT_EQ(shutdowns_, c.shutdowns);
        // The versions are compared and logged in the -debug case too; only the start is left out.
        EXPECT_EQ(Count("Own version: 16, latest version: 17 at: "), 1) << log_->Text();
        if (c.check) {
            ASSERT_EQ(starts_.starts.size(), 1u);
            EXPECT_EQ(starts_.starts[0].program, folder + "/Ashgrove 2.exe");
            EXPECT_TRUE(starts_.starts[0].shown);
        } else {
            EXPECT_TRUE(starts_.starts.empty());
        }
        EXPECT_EQ(Count("Unable to launch latest version at: "), c.answer != 0 ? 1 : 0);
        // A fresh capture lets the counts of the next case begin at 0; otherwise the version line
        // would be found twice.
        log_ = std::make_unique<qvtest::LogCapture>();
        // The next case connects from the beginning, so the old connection must be seen as gone
        // first.
        agent_.Stop();
        EXPECT_TRUE(WaitForDisconnection());
    }
    // The folder lies in the shared storage path, where a later check would find version 17 again.
    std::filesystem::remove_all(folder);
}

// Reconnection attempts come every 4 s of the screen's clock: the waits for one
// leave room for several, as a loaded machine can miss the first.
TEST_F(MainScreenActionsTest, AReconnectedAgentIsAskedAgainFromThePhasesCheck)
{
    IntoDataDownload(1000000, 1000, 1);
    agent_.Stop();
    ASSERT_TRUE(WaitForDisconnection());
    EXPECT_EQ(State(), 14) << "a dropped connection alone changes nothing";
    // Emptied before the restart, so that the one check counted below can only have come after the
    // reconnection.
    agent_.ClearRequests();
    ASSERT_TRUE(agent_.Start());
    ASSERT_TRUE(WaitFor([&] { return State() == 12; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskCheck) == 1; }));
    EXPECT_EQ(agent_.Requests().back().url, MainScreen::DataTorrentUrl());
    // The restarted agent resumed the download: the bytes it had stay done.
    Deliver(Status(MainScreen::DataTorrentUrl(), 1, false, 500000, 1000000, 1));
    EXPECT_EQ(State(), 14);
    // The baseline comes from the first download status after the check: 500000 of 1000000 bytes
    // were there already, so it is not 0.
    EXPECT_EQ(screen_->GetDownloadBaseline(), 500000);

    // In 15 the connection attempts left play disabled; the check after the
    // reconnection leads back to 15 with play enabled.
    Finish(MainScreen::DataTorrentUrl());
    ASSERT_EQ(State(), 15);
    agent_.Stop();
    ASSERT_TRUE(WaitForDisconnection());
    ASSERT_TRUE(WaitFor([&] { return !IsButtonEnabled(0); }, 20000)) << "an attempt disables play";
    ASSERT_TRUE(agent_.Start());
    ASSERT_TRUE(WaitFor([&] { return State() == 12; }, 20000));
    Finish(MainScreen::DataTorrentUrl());
    EXPECT_EQ(State(), 15);
    EXPECT_TRUE(IsButtonEnabled(0));
}

TEST_F(MainScreenActionsTest, APhaseWithoutAStatusForAMinuteEndsInItsError)
{
    struct Case {
        const char* what;
        int32_t state;
        int32_t error;
    };
    // Each phase has an error state of its own: silence in the game check (7) ends in 11, in the
    // data download (14) in 16.
    for (const Case& c : {Case{"checking", 7, 11}, Case{"downloading", 14, 16}}) {
        SCOPED_TRACE(c.what);
        screen_ = nullptr;
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
        if (c.state == 7) IntoGameCheck();
        else IntoDataDownload(1000000, 1000, 1);
        const int64_t last = screen_->GetLastPhaseStatusAt();
        // The silence is counted from the last status, not from now. If 500 ms have passed since
        // it, this advances 59500 and stops exactly at the limit, where the phase still holds; one
        // millisecond more ends it.
        Advance(last + MainScreen::kStatusSilenceMs - Now());
        EXPECT_EQ(State(), c.state) << "at 60000 ms";
        Advance(1);
        ASSERT_EQ(State(), c.error);
        IntrusivePtr<PopupScreen> popup = Popup();
        ASSERT_TRUE(popup);
        EXPECT_NE(popup->GetMessageComponent()->GetCaption().find("(" + Text("msg_agent_access_error") + ")"),
                  std::string::npos);
        // Stopped and seen as disconnected, so that the next case can connect and enter its own
        // phase afresh.
        agent_.Stop();
        EXPECT_TRUE(WaitForDisconnection());
    }
}

}  // namespace
}  // namespace mainscreentest
