// The main screen's state machine against the scripted agent: the road of one
// update through the three torrents, what each state asks of the agent and
// shows, the time-outs at their edges, and the statuses that must not count.
#include "tests/mainscreen/MainScreenFixture.h"

#include <algorithm>

#include "core/protocol/FastExpireHash.h"
#include "launcher/AgentClient.h"

namespace mainscreentest {
namespace {

// Plays one update on a single screen: each status starts from the state the one before it left,
// and at the end the requests the agent recorded are counted.
TEST_F(MainScreenTest, TheRoadOfOneUpdateGoesThroughTheThreeTorrents)
{
    OpenScreen();
    EXPECT_EQ(State(), 0);
    ConnectToCheck();
    std::vector<Request> checks;
    // Searches the recorded requests from oldest to newest, so the last match wins. With no check
    // recorded it gives back a default Request, and the comparisons below then fail on its url.
    auto lastCheck = [&] {
        Request last;
        for (const Request& r : agent_.Requests())
            if (r.command == Agent::kCmdTaskCheck) last = r;
        return last;
    };
    EXPECT_EQ(lastCheck().url, MainScreen::LauncherTorrentUrl());
    EXPECT_EQ(lastCheck().targetpath, Singleton<Core>::Instance()->storagePath);
    EXPECT_TRUE(IsButtonShown(1)) << "cancel while checking, not on a first start";

    struct Step {
        std::string url;
        int status;
        // Splits status 1 in two: with true the torrent is only available (states 3, 8, 13), with
        // false it is being downloaded (4, 9, 14).
        bool uploadMode;
        int64_t done, total;
        int32_t state;
    };
    const std::string launcher = MainScreen::LauncherTorrentUrl();
    const std::string game = MainScreen::GameTorrentUrl();
    const std::string data = MainScreen::DataTorrentUrl();
    // The order of the rows matters. The game's rows count only once the launcher's torrent has
    // brought the screen to 7, and the data's only once the game's has brought it to 12. States 5
    // and 10 are passed through within one delivery, so no row expects them.
    const Step steps[] = {
        {launcher, 1, true, 0, 100, 3},   // pieces missing: available, 8004 at once
        {launcher, 1, false, 10, 100, 4},
        {launcher, 0, false, 10, 100, 2},
        {launcher, 1, false, 50, 100, 4},
        {launcher, 2, false, 100, 100, 7},  // 5 decides on no newer version: 7
        {game, 1, true, 0, 100, 8},
        {game, 1, false, 20, 100, 9},
        {game, 2, false, 100, 100, 12},  // 10 goes on to 12
        {data, 1, true, 0, 100, 13},
        {data, 1, false, 20, 100, 14},
        {data, 2, false, 100, 100, 15},
    };
    for (const Step& step : steps) {
        Deliver(Status(step.url, step.status, step.uploadMode, step.done, step.total));
        EXPECT_EQ(State(), step.state) << step.url << " status " << step.status;
    }
    // One download request for each row with uploadMode true, so three in all. The wait is for the
    // agent, which may record the last one a little after the screen has sent it.
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskDownload) == 3; }));
    int checksSeen = 0;
    for (const Request& r : agent_.Requests()) {
        if (r.command != Agent::kCmdTaskCheck) continue;
        ++checksSeen;
    }
    EXPECT_EQ(checksSeen, 4) << "the launcher's torrent twice (2 re-entered), the game's and the data's once";
    EXPECT_EQ(lastCheck().url, data);
    EXPECT_EQ(lastCheck().targetpath, ::DataFolder);
    EXPECT_TRUE(IsButtonShown(0));
    EXPECT_TRUE(IsButtonEnabled(0));
    EXPECT_FALSE(IsButtonShown(1));
    EXPECT_EQ(screen_->GetButton(0)->GetCaption(), Text("play"));
    EXPECT_EQ(screen_->GetMessage()->GetCaption(), Text("msg_dataupdate_complete"));
}

// Checks both sides of the limit: the time-out needs more than 60000 ms, so state 0 holds at 60000
// and state 1 comes at 60001.
TEST_F(MainScreenTest, WithoutAgentTheScreenWaitsSixtySecondsThenShowsItsErrorUntilTheAgentComes)
{
    OpenScreen();
    const int64_t created = screen_->GetCreatedAt();
    // Counts from the screen's own creation time, so that time already spent in opening it does
    // not shift the edge.
    Advance(created + MainScreen::kAgentAccessTimeoutMs - Now());
    EXPECT_EQ(State(), 0) << "at 60000 ms exactly";
    EXPECT_TRUE(IsButtonShown(1)) << "cancel while waiting";
    EXPECT_EQ(screen_->GetMessage()->GetCaption(), Text("msg_init"));
    Advance(1);
    ASSERT_EQ(State(), 1);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->yesCallback, &MainScreen::OnConfirmTerminate);
    EXPECT_NE(popup->GetMessageComponent()->GetCaption().find(Text("msg_agent_access_error")), std::string::npos);
    EXPECT_FALSE(IsButtonShown(0));
    EXPECT_FALSE(IsButtonShown(1));

    // State 1 is not final: an agent that connects late still takes the screen on to its first
    // check.
    ConnectToCheck();
    EXPECT_FALSE(Popup()) << "the state change closed the popup";
    EXPECT_EQ(screen_->GetPopupId(), 0);
}

// With nothing queued the bar stands at 99%. A transfer added afterwards would give a lower value,
// and the bar must keep its highest.
TEST_F(MainScreenTest, StateZeroBarShowsTheQueueOrNinetyNinePercentAndNeverFalls)
{
    OpenScreen();
    ASSERT_EQ(State(), 0);
    EXPECT_TRUE(screen_->GetProgressBar()->GetRootComponent()->IsOwnVisible());
    EXPECT_FLOAT_EQ(screen_->GetProgressBar()->GetValue(), 0.99f);
    EXPECT_EQ(screen_->GetPercentLabel()->GetCaption(), "99%");
    // A transfer queued later shows less, but the bar stays where it was.
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    // Its body breaks off, so that the transfer ends soon after.
    qvtest::ServerRule broken = qvtest::ServerRule::BrokenBody("/news/img/a.png", 100);
    broken.method = "GET";
    LauncherWorld::Get().Server().SetRules({broken});
    ASSERT_TRUE(Singleton<DownloadManager>::Instance()->Add(LauncherWorld::Get().Server().Url("/news/img/a.png"), target, 0));
    // Called directly, so that the bar is worked out again while the new transfer is still in the
    // queue.
    screen_->UpdateProgress();
    EXPECT_FLOAT_EQ(screen_->GetProgressBar()->GetValue(), 0.99f);
    EXPECT_EQ(screen_->GetPercentLabel()->GetCaption(), "99%");
    LauncherWorld::Get().Server().ClearRules();
    // The queue is a singleton that outlives this screen: a transfer left in it would count in the
    // totals a later test sees. Only the count decides here, the byte totals are not looked at.
    ASSERT_TRUE(WaitFor([] {
        int count = 0, received = 0, expected = 0;
        Singleton<DownloadManager>::Instance()->GetTotals(count, received, expected);
        return count == 0;
    }));
}

// The first start differs only while checking: there cancel is hidden, and it appears as soon as
// state 4 begins.
TEST_F(MainScreenTest, OnAFirstStartNoCancelIsShownWhileChecking)
{
    OpenScreen(true);
    ConnectToCheck();
    EXPECT_TRUE(screen_->IsFirstStart());
    EXPECT_FALSE(IsButtonShown(0));
    EXPECT_FALSE(IsButtonShown(1));
    Deliver(Status(MainScreen::LauncherTorrentUrl(), 1, false, 10, 100));
    EXPECT_EQ(State(), 4);
    EXPECT_TRUE(IsButtonShown(1)) << "cancel while downloading";
}

// Statuses that must not move the screen, each from the state it names.
TEST_F(MainScreenTest, StatusesOutsideTheirPhaseOrIncompleteChangeNothing)
{
    IntoGameCheck();
    struct Case {
        const char* what;
        Agent::TaskStatus status;
        int32_t expected;
    };
    // The game torrent's address in capitals, scheme and path included: it must still be taken for
    // the same torrent.
    const std::string upper = "HTTP://127.0.0.1:12180/STATIC/BUILD/AGV2WINDOWS.TORRENT";
    // All cases run on one screen. The first five must leave it at 7, so each finds the state it
    // needs; the one that does move it, to 9, has to stay last.
    const Case cases[] = {
        {"the launcher's torrent in the game phase", Status(MainScreen::LauncherTorrentUrl(), 1, false, 1, 100), 7},
        {"the data torrent in the game phase", Status(MainScreen::DataTorrentUrl(), 2, false, 100, 100), 7},
        {"another url", Status("http://127.0.0.1:12180/other.torrent", 1, false, 1, 100), 7},
        {"finished with bytes missing", Status(MainScreen::GameTorrentUrl(), 2, false, 99, 100), 7},
        {"an unknown status value", Status(MainScreen::GameTorrentUrl(), 5, false, 1, 100), 7},
        {"the game torrent in capitals", Status(upper, 1, false, 1, 100), 9},
    };
    for (const Case& c : cases) {
        Deliver(c.status);
        EXPECT_EQ(State(), c.expected) << c.what;
    }
}

TEST_F(MainScreenTest, APausedStatusWithAnErrorEntersThePhasesErrorWithItsText)
{
    IntoDataCheck();
    Agent::TaskStatus failed = Status(MainScreen::DataTorrentUrl(), 1, false, 1, 100);
    failed.is_paused = true;
    // The dash's three bytes must come out as the single byte 0x97, its place in both Windows-1251
    // and Windows-1252. The space after the last escape also ends it: a hex digit there would be
    // read as part of the escape.
    failed.error_message = "disk full \xe2\x80\x94 no space";  // an em dash in UTF-8
    Deliver(failed);
    ASSERT_EQ(State(), 16);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    // The agent's UTF-8 text in the launcher's code page.
    EXPECT_NE(popup->GetMessageComponent()->GetCaption().find("(disk full \x97 no space)"), std::string::npos)
        << popup->GetMessageComponent()->GetCaption();
    // Nothing leaves an error state.
    Deliver(Status(MainScreen::DataTorrentUrl(), 2, false, 100, 100));
    // The status just delivered is a complete one, which leads to 15 during a download; here it
    // must be ignored.
    EXPECT_EQ(State(), 16);
    // The same button that asks for confirmation in state 7 quits at once here, with no popup
    // between.
    screen_->OnMainButton(screen_->GetButton(1), 0, 0);
    EXPECT_EQ(shutdowns_, 1) << "the button of an error state quits";
}

// An error text that is a language reference is shown in the language's words.
TEST_F(MainScreenTest, AnErrorTextBeginningWithDollarIsTheLanguagesText)
{
    IntoGameCheck();
    Agent::TaskStatus failed = Status(MainScreen::GameTorrentUrl(), 1, false, 1, 100);
    failed.is_paused = true;
    failed.error_message = "$hierarchy.msg_no_seed_error";
    Deliver(failed);
    ASSERT_EQ(State(), 11);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    const std::string caption = popup->GetMessageComponent()->GetCaption();
    // Without this an empty language text would turn the search below into one for "()", which
    // says nothing about the words.
    ASSERT_FALSE(Text("msg_no_seed_error").empty());
    EXPECT_NE(caption.find("(" + Text("msg_no_seed_error") + ")"), std::string::npos) << caption;
    EXPECT_EQ(caption.find("$hierarchy"), std::string::npos) << caption;
}

TEST_F(MainScreenTest, ARefusedRequestEntersTheCurrentPhasesError)
{
    IntoGameCheck();
    // Taken before the refusal, so that the later count shows this refusal entered state 11
    // exactly once.
    const int before = Count("MainScreen::SetState: 11");
    agent_.SendResult(Agent::kCmdTaskCheck, 25, "failed to parse URL");
    ASSERT_TRUE(WaitFor([&] { return State() == 11; }));
    EXPECT_EQ(Count("MainScreen::SetState: 11"), before + 1);
    struct Case {
        int32_t state;
        int32_t error;
    };
    // Samples of the three phases with both ends of each: 0 to 6 give error 6, 7 to 11 give 11,
    // and 12 to 17 give 16. An error state maps to itself, so a refusal that arrives there does
    // not change the phase.
    for (const Case& c : {Case{0, 6}, Case{1, 6}, Case{2, 6}, Case{5, 6}, Case{7, 11}, Case{10, 11}, Case{12, 16},
                          Case{15, 16}, Case{17, 16}, Case{6, 6}, Case{11, 11}, Case{16, 16}})
        EXPECT_EQ(MainScreen::ErrorStateOf(c.state), c.error) << c.state;
}

TEST_F(MainScreenTest, AStateChangeClosesThePopupButTheSameStateKeepsIt)
{
    IntoGameCheck();
    screen_->SetState(11);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    const int32_t id = screen_->GetPopupId();
    // A refusal in the error state enters it again: its popup stays the one.
    screen_->OnRequestResult(Agent::cmdRequestResult(Agent::kCmdTaskDownload, 8, "invalid"));
    EXPECT_EQ(screen_->GetPopupId(), id);
    EXPECT_TRUE(Singleton<GUIManager>::Instance()->GetScreen(id));
    // The same id alone would not rule out a second popup opened beside the first, so the popups
    // among the manager's screens are counted too.
    int popups = 0;
    for (const ScreenPtr& s : Singleton<GUIManager>::Instance()->GetScreens())
        popups += dynamic_cast<PopupScreen*>(s.get()) ? 1 : 0;
    EXPECT_EQ(popups, 1);
    screen_->SetState(18);
    screen_->SetState(99);
    EXPECT_EQ(State(), 11) << "states past 17 are ignored";
    // A real change of state, from 11 to 7: the screen forgets the popup's id and the manager no
    // longer finds the popup.
    screen_->SetState(7);
    EXPECT_EQ(screen_->GetPopupId(), 0);
    EXPECT_FALSE(Singleton<GUIManager>::Instance()->GetScreen(id));
}

TEST_F(MainScreenTest, CancelAsksForConfirmationAndYesQuits)
{
    IntoGameCheck();
    ASSERT_TRUE(IsButtonShown(1));
    screen_->OnMainButton(screen_->GetButton(1), 0, 0);
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->GetMessageComponent()->GetCaption(), Text("confirm_terminate"));
    EXPECT_TRUE(popup->GetNoButton()) << "a confirmation";
    EXPECT_EQ(shutdowns_, 0);
    // Stands in for a click on yes: the callback gets the popup itself as its screen.
    popup->yesCallback(GUIScreenPtr(popup.get()));
    EXPECT_EQ(shutdowns_, 1);
}

TEST_F(MainScreenTest, ADownloadClickLocksTheButtonsForTwoHundredSeconds)
{
    IntoDataCheck();
    Deliver(Status(MainScreen::DataTorrentUrl(), 1, true, 0, 100));
    ASSERT_EQ(State(), 13);
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskDownload) == 1; })) << "8004 at once";
    EXPECT_FALSE(IsButtonShown(0));
    EXPECT_FALSE(IsButtonShown(1));
    // The handler is called directly, so it acts although the button is hidden. The first download
    // request came from entering state 13, this click sends the second.
    screen_->OnMainButton(screen_->GetButton(1), 0, 0);
    const int64_t clicked = Now();
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskDownload) == 2; }));
    EXPECT_EQ(screen_->GetButtonsDeadline(), clicked + MainScreen::kDownloadClickLockMs);
    // The agent repeats its status meanwhile (a silent agent would end the phase).
    const Agent::TaskStatus available = Status(MainScreen::DataTorrentUrl(), 1, true, 0, 100);
    // Steps of at most 50 s cover the 200 s lock in four rounds, each followed by a status. The
    // last step is cut to what remains, so the loop ends on the deadline itself, where the buttons
    // must still be locked; one millisecond more frees them.
    while (Now() < clicked + MainScreen::kDownloadClickLockMs) {
        Advance(std::min<int64_t>(50000, clicked + MainScreen::kDownloadClickLockMs - Now()));
        screen_->OnTaskStatus(available);
    }
    EXPECT_EQ(State(), 13);
    EXPECT_FALSE(IsButtonEnabled(0));
    EXPECT_FALSE(IsButtonEnabled(1));
    Advance(1);
    EXPECT_TRUE(IsButtonEnabled(0));
    EXPECT_TRUE(IsButtonEnabled(1));
    // Zero means that no lock is running.
    EXPECT_EQ(screen_->GetButtonsDeadline(), 0);
}

// The no-seed watch runs on each status of the download; fed straight into
// the screen's slot so that each arrives at the instant the case names.
TEST_F(MainScreenTest, NoSeedsForMoreThanSevenSecondsEndTheDownload)
{
    IntoDataDownload(1000000, 0, 0);
    const int64_t since = screen_->GetNoSeedSince();
    // Zero means that no count is running. The status that began this download already had no
    // seeds, so the count starts with it.
    ASSERT_NE(since, 0);
    const Agent::TaskStatus seedless = Status(MainScreen::DataTorrentUrl(), 1, false, 1000, 1000000, 0);
    Advance(since + MainScreen::kNoSeedTimeoutMs - Now());
    screen_->OnTaskStatus(seedless);
    EXPECT_EQ(State(), 14) << "at 7000 ms exactly";
    Advance(1);
    screen_->OnTaskStatus(seedless);
    ASSERT_EQ(State(), 16);
    // The screen writes the no-seed text into its own copy of the status, and the popup then shows
    // it in brackets as it does an agent's error.
    EXPECT_EQ(screen_->GetLastStatus().error_message, Text("msg_no_seed_error"));
    IntrusivePtr<PopupScreen> popup = Popup();
    ASSERT_TRUE(popup);
    EXPECT_NE(popup->GetMessageComponent()->GetCaption().find("(" + Text("msg_no_seed_error") + ")"),
              std::string::npos);
}

// Seconds from the start: a seed at 5 clears the count, a status without seeds at 10 starts it
// again, the check comes at 15 and the new download at 20. A count kept from 10 would be 10 s old
// by then, past the limit of 7, and would end in state 16.
TEST_F(MainScreenTest, ASeedStopsTheCountAndANewDownloadCountsAfresh)
{
    IntoDataDownload(1000000, 0, 0);
    const Agent::TaskStatus seedless = Status(MainScreen::DataTorrentUrl(), 1, false, 1000, 1000000, 0);
    Advance(5000);
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, 1000, 1000000, 1));
    EXPECT_EQ(screen_->GetNoSeedSince(), 0);
    Advance(5000);
    screen_->OnTaskStatus(seedless);
    const int64_t restarted = screen_->GetNoSeedSince();
    EXPECT_EQ(restarted, Now());
    // Back to the check and into a new download: a count left from before is not this one's.
    Advance(5000);
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 0, false, 1000, 1000000, 0));
    EXPECT_EQ(State(), 12);
    TakeChecks();
    Advance(5000);
    screen_->OnTaskStatus(seedless);
    EXPECT_EQ(State(), 14) << "10 s after the old count began";
    EXPECT_EQ(screen_->GetNoSeedSince(), Now());
}

TEST_F(MainScreenTest, TheLogSaysWhenTheDownloadGainsOrLosesItsSeeds)
{
    IntoDataDownload(1000000, 0, 0);
    EXPECT_EQ(Count("MainScreen: the download has no seed"), 1) << "the status that began it";
    // Only a change between none and some is logged. After the opening 0 the list gives: nothing,
    // "seeds: 2", nothing for 1, "no seed", nothing, "seeds: 3".
    for (int seeds : {0, 2, 1, 0, 0, 3})
        screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, 1000, 1000000, seeds));
    EXPECT_EQ(Count("MainScreen: the download has no seed"), 2);
    EXPECT_EQ(Count("MainScreen: the download has seeds: 2"), 1);
    EXPECT_EQ(Count("MainScreen: the download has seeds: 3"), 1);
    // The text without a number matches every such line, so a total of 2 proves that the step from
    // 2 seeds to 1 wrote none.
    EXPECT_EQ(Count("MainScreen: the download has seeds: "), 2);
    // A new download says it afresh, though its seeds are the same.
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 0, false, 1000, 1000000, 3));
    ASSERT_EQ(State(), 12);
    TakeChecks();
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, 1000, 1000000, 3));
    ASSERT_EQ(State(), 14);
    EXPECT_EQ(Count("MainScreen: the download has seeds: 3"), 2);
}

TEST_F(MainScreenTest, TheDownloadTextAndFractionFollowTheBaselineAndNeverFall)
{
    // 1 MiB missing when the download starts; the agent reports 256 KiB more after 2 s.
    IntoDataDownload(2 * 1048576, 1048576, 3);
    // The baseline is what was missing when the download began: 2097152 - 1048576 = 1048576 bytes.
    EXPECT_EQ(screen_->GetDownloadBaseline(), 1048576);
    Advance(2000);
    Agent::TaskStatus status = Status(MainScreen::DataTorrentUrl(), 1, false, 1048576 + 262144, 2 * 1048576, 3, 7);
    screen_->OnTaskStatus(status);
    const int64_t elapsed = Now() - (Now() - 2000);
    (void)elapsed;
    // Measured against the baseline, 262144 / 1048576 = 0.25. Against the whole torrent it would
    // be 1310720 / 2097152 = 0.625, counting bytes that were there before.
    EXPECT_FLOAT_EQ(screen_->GetBestFraction(), 0.25f);
    EXPECT_EQ(screen_->GetPercentLabel()->GetCaption(), "25%");
    // 256 KiB in about 2 s: the text's numbers from the language file's own format.
    const std::string progress = screen_->GetProgressLabel()->GetCaption();
    EXPECT_NE(progress.find("256"), std::string::npos) << progress;
    EXPECT_NE(progress.find("1024"), std::string::npos) << progress;
    char peers[64];
    // The text takes the peers first and the seeds second, the reverse of their order in Status.
    std::snprintf(peers, sizeof peers, Text("msg_download_peers").c_str(), 7, 3);
    EXPECT_NE(progress.find(peers), std::string::npos) << progress;
    // Fewer bytes done later: the bar stays.
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, 1048576 + 1024, 2 * 1048576, 3));
    EXPECT_FLOAT_EQ(screen_->GetBestFraction(), 0.25f);
    EXPECT_EQ(screen_->GetPercentLabel()->GetCaption(), "25%");
}

// The download text's numbers to the digit: amounts in KB of the baseline,
// the speed since the download began, and the time the rest takes at it.
struct DownloadTextCase {
    const char* name;
    // In bytes: what is missing at the start, which becomes the baseline, and what has arrived
    // since, reported afterMs milliseconds into the download.
    int64_t missing, done, afterMs;
    int doneKb, baselineKb;
    double speedKb;
    // The speed as the user reads it, written out by hand, as is the time left below, so that the
    // language file's format is checked as well as the numbers put into it.
    const char* speed;
    int hours, minutes, seconds;
    const char* left;
};

// Found by GoogleTest through the type's namespace; a failing case is then printed by its name
// rather than as raw bytes.
void PrintTo(const DownloadTextCase& c, std::ostream* os) { *os << c.name; }

class DownloadTextTest : public MainScreenTest, public ::testing::WithParamInterface<DownloadTextCase> {};

TEST_P(DownloadTextTest, GivesAmountsSpeedAndTimeLeftExactly)
{
    const DownloadTextCase& c = GetParam();
    // Present before the download begins, so it must show up in neither the amounts nor the speed.
    constexpr int64_t kAlreadyThere = 5 * 1048576;
    const int64_t total = c.missing + kAlreadyThere;
    IntoDataDownload(total, kAlreadyThere, 3);
    ASSERT_EQ(screen_->GetDownloadBaseline(), c.missing);
    Advance(c.afterMs);
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, kAlreadyThere + c.done, total, 3, 7));
    char expected[256];
    // The arguments must keep the order and types the language text's format expects: two ints, a
    // double, three ints.
    std::snprintf(expected, sizeof expected, Text("msg_download_progress").c_str(), c.doneKb, c.baselineKb, c.speedKb,
                  c.hours, c.minutes, c.seconds);
    char peers[64];
    std::snprintf(peers, sizeof peers, Text("msg_download_peers").c_str(), 7, 3);
    const std::string progress = screen_->GetProgressLabel()->GetCaption();
    EXPECT_EQ(progress, std::string(expected) + peers);
    EXPECT_NE(progress.find(c.speed), std::string::npos) << progress;
    EXPECT_NE(progress.find(c.left), std::string::npos) << progress;
}

// First case: 256 KB in 2 s is 128 KB/s, and the other 768 KB take 6 s. Second: 1024 KB in 10 s is
// 102.4 KB/s, and the other 3070976 KB take 29990 s, which is 8:19:50. Its 3145728000 bytes exceed
// a 32-bit int, hence the ll in the product.
INSTANTIATE_TEST_SUITE_P(
    Examples, DownloadTextTest,
    ::testing::Values(DownloadTextCase{"QuarterOfAMegabyteInTwoSeconds", 1048576, 262144, 2000, 256, 1024, 128.0,
                                       "128.0 KB/s", 0, 0, 6, "0:00:06"},
                      DownloadTextCase{"OneOf3000MegabytesInTenSeconds", 3000 * 1048576ll, 1048576, 10000, 1024,
                                       3072000, 102.4, "102.4 KB/s", 8, 19, 50, "8:19:50"}));

TEST_F(MainScreenTest, ByteCountsPastFourGigabytesKeepTheirBaseline)
{
    // The cast comes before the shift because 6 << 30 does not fit an int. A baseline cut to 32
    // bits would turn the 5 GiB below into 1 GiB.
    const int64_t total = int64_t(6) << 30;
    IntoDataDownload(total, int64_t(1) << 30, 2);
    EXPECT_EQ(screen_->GetDownloadBaseline(), int64_t(5) << 30);
    // 7 << 29 is 3.5 GiB done, 2.5 GiB more than the 1 GiB at the start.
    screen_->OnTaskStatus(Status(MainScreen::DataTorrentUrl(), 1, false, (int64_t(7) << 29), total, 2));
    // 2.5 GiB of 5 GiB still missing: half way.
    EXPECT_FLOAT_EQ(screen_->GetBestFraction(), 0.5f);
}

}  // namespace
}  // namespace mainscreentest
