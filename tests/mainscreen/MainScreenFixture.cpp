/*
 * Builds the process-wide surroundings once, then walks each test's screen from its first
 * connection to the download phase. The walking helpers stack: the download step calls the data
 * check, which calls the game check, which calls the connection, and each asserts the state it
 * reached. Agent traffic is awaited by comparing process-wide counters, fed by the agent client's
 * signals, with a snapshot taken beforehand. Because the world, the posts and the client outlive a
 * test, teardown has to disconnect the agent and put back a replaced feed.
 */
#include "tests/mainscreen/MainScreenFixture.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/TextUtils.h"
#include "engine/SceneRepository.h"
#include "launcher/AgentClient.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

namespace mainscreentest {
namespace {

GUIManager& Manager() { return *Singleton<GUIManager>::Instance(); }

// Two complete posts that differ in one respect besides their text and picture: the second has an
// empty url. The world's constructor expects exactly two posts from this feed.
std::string Feed()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n"
           "<post><background>/news/img/a.png</background><title>First post</title><summary>One</summary>"
           "<url>/news/post/1/</url><comments>c</comments><when>w</when></post>\n"
           "<post><background>/news/img/b.png</background><title>Second post</title><summary>Two</summary>"
           "<url></url><comments>c</comments><when>w</when></post>\n</posts>\n";
}

// Counts the statuses the agent client hands out.
class StatusCounter : public sigslot::has_slots {
public:
    void OnStatus(const Agent::TaskStatus&) { ++count; }
    int count = 0;
};

// A function-local static, so the connection made once by the world stays valid across tests. The
// count is never reset; callers compare it with an earlier reading.
StatusCounter& Counter()
{
    static StatusCounter counter;
    return counter;
}

// Counts the agent's answers the agent client hands out.
class ResultCounter : public sigslot::has_slots {
public:
    void OnResult(const Agent::cmdRequestResult&) { ++count; }
    int count = 0;
};

ResultCounter& Results()
{
    static ResultCounter counter;
    return counter;
}

}  // namespace

LauncherWorld& LauncherWorld::Get()
{
    static LauncherWorld world;
    return world;
}

LauncherWorld::LauncherWorld()
{
    // A proxy named in the environment could otherwise be given the requests meant for the local
    // server.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    std::filesystem::create_directories(www_ / "news/img");
    enginetest::WritePng(www_ / "news/img/a.png", 32, 32, std::vector<uint32_t>(32 * 32, kPictureA));
    enginetest::WritePng(www_ / "news/img/b.png", 32, 32, std::vector<uint32_t>(32 * 32, kPictureB));
    qvtest::WriteFile(www_ / "news/xml/index", Feed());
    qvtest::WriteFile(www_ / "static/build/agv2.success", "ok");
    qvtest::LocalUpdateServer::Options options;
    options.root = www_.path();
    options.port = 12180;
    server_ = std::make_unique<qvtest::LocalUpdateServer>(options);
    // The launcher's own addresses start from this constant, so the port chosen above has to agree
    // with it.
    EXPECT_EQ(server_->BaseUrl(), std::string(Constants::kServerBase));

    std::filesystem::create_directories(game_ / "game");
    qvtest::WriteFile(game_ / "game/core.exe", "#!/bin/sh\n");
    gameFolder_ = game_.WindowsPath();
    ::GameFolder = gameFolder_;
    ::DataFolder = gameFolder_ + "\\game";
    Singleton<Core>::Instance()->storagePath = storage_.WindowsPath() + "\\";

    // Without the variable the expectation fails, but the constructor still runs on with "."
    // because a string cannot be built from a null pointer.
    const char* data = std::getenv("QV_LAUNCHER_DATA");
    EXPECT_NE(data, nullptr);
    DataRoot = platform::FromNative(data ? data : ".");
    EXPECT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true));
    Singleton<LocaleManager>::Instance();

    // Set before the first use of the post manager below, which creates it and starts its only
    // automatic load.
    PostManager::DefaultSettings().siteBase = server_->BaseUrl();
    PostManager* posts = Singleton<PostManager>::Instance();
    EXPECT_TRUE(launchertest::PumpUntil([] { Singleton<DownloadManager>::Instance()->Update(); },
                                        [posts] { return posts->IsLoaded(); }));
    EXPECT_EQ(posts->GetPosts().size(), 2u);
    Singleton<AgentClient>::Instance()->TaskStatusReceived.connect(&Counter(), &StatusCounter::OnStatus);
    Singleton<AgentClient>::Instance()->RequestResultReceived.connect(&Results(), &ResultCounter::OnResult);
}

void MainScreenTest::SetUp()
{
    WindowTest::SetUp();
    LauncherWorld& world = LauncherWorld::Get();
    world.Server().ClearRules();
    ::GameFolder = world.GameFolder();
    ::DataFolder = world.GameFolder() + "\\game";
    SelfUpdateCheck = true;
    MainScreen::ResetProcessValues();
    startSeam_ = std::make_unique<platform::ScopedSeam<platform::ProgramLauncher>>(starts_);
    // The hook captures this fixture, so teardown replaces it with a null hook before the object
    // goes away.
    Singleton<Core>::Instance()->SetQuitHook([this] {
        ++shutdowns_;
        return false;
    });
    // Begun anew for each test, so the log-based counts below see no lines of an earlier one.
    log_ = std::make_unique<qvtest::LogCapture>();
}

void MainScreenTest::TearDown()
{
    agent_.Stop();
    // The launcher's side learns at its next keep-alive that the agent is gone.
    for (int i = 0; i < 30 && Singleton<AgentClient>::Instance()->IsConnected(); ++i) Advance(1000);
    EXPECT_FALSE(Singleton<AgentClient>::Instance()->IsConnected());
    Advance(5000);
    screen_.reset();
    WindowTest::TearDown();
    // The rules go first: an empty feed sets none, so the reload then reads the world's own file.
    // Otherwise the next test would start with this test's posts.
    if (feedReplaced_) {
        LauncherWorld::Get().Server().ClearRules();
        LoadFeed(std::string());
        feedReplaced_ = false;
    }
    Singleton<Core>::Instance()->SetQuitHook(nullptr);
    startSeam_.reset();
    LauncherGuard = LauncherGuardHooks();
}

void MainScreenTest::OpenScreen(bool firstStart)
{
    // The furthest tracking state decides whether this is a first start.
    TrackingData tracking(Constants::kGameTitle, Constants::kServerBase);
    tracking.StoreState(firstStart ? TrackingData::kLoader : TrackingData::kLaunched);
    screen_ = new MainScreen;
    Manager().AddScreen(screen_, 0, true);
    Frame({}, 0);
}

void MainScreenTest::LoadFeed(const std::string& feed)
{
    if (!feed.empty()) {
        qvtest::ServerRule served;
        served.path = Constants::kNewsFeedPath;
        served.body = feed;
        LauncherWorld::Get().Server().SetRules({served});
        feedReplaced_ = true;
    }
    PostManager* posts = Singleton<PostManager>::Instance();
    ASSERT_TRUE(posts->LoadPosts());
    ASSERT_TRUE(launchertest::PumpUntil([] { Singleton<DownloadManager>::Instance()->Update(); },
                                        [posts] { return posts->IsLoaded(); }));
}

bool MainScreenTest::WaitFor(const std::function<bool()>& condition, int frames)
{
    // Loopback datagrams can wait for the peer's delayed acknowledgement (tens
    // of real milliseconds), so a wait runs on real time too: past the first
    // frames each one gives the other side a moment, up to a bound far beyond
    // any delivery.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each round also moves the test clock by 1 ms, so the default 3000 frames can pass 3 seconds
    // of launcher time. Timers in the screen may fire during a long wait.
    for (int i = 0; i < frames; ++i) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) break;
        Frame({}, 1);
        if (i >= 50) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Asked once more, since the last frame may have been the one that fulfilled it.
    return condition();
}

Agent::TaskStatus MainScreenTest::Status(const std::string& url, int status, bool uploadMode, int64_t done,
                                         int64_t total, int seeds, int peers)
{
    Agent::TaskStatus s(url, FolderOf(url), AgentClient::kGameId);
    s.status = status;
    s.is_upload_mode = uploadMode;
    s.is_paused = false;
    s.bytes_done = done;
    s.bytes_total = total;
    s.num_seeds = seeds;
    s.num_peers = peers;
    return s;
}

// Only the argument is lowered, so the match relies on the three torrent addresses being lower
// case already. The folders are read at the call, and the launcher's one keeps its trailing
// backslash.
std::string MainScreenTest::FolderOf(const std::string& url)
{
    const std::string lower = ToLower(url);
    if (lower == MainScreen::LauncherTorrentUrl()) return Singleton<Core>::Instance()->storagePath;
    if (lower == MainScreen::GameTorrentUrl()) return ::GameFolder;
    if (lower == MainScreen::DataTorrentUrl()) return ::DataFolder;
    return std::string();
}

void MainScreenTest::Deliver(const Agent::TaskStatus& status)
{
    TakeChecks();
    Send(status);
}

void MainScreenTest::Send(const Agent::TaskStatus& status)
{
    // Read before sending, so that an arrival in the very first frame is still noticed. Any status
    // raises the count, not just this one.
    const int before = Counter().count;
    agent_.SendStatus(status);
    ASSERT_TRUE(WaitFor([&] { return Counter().count > before; })) << "the status did not arrive";
}

// Starts over at each connection line: check, connected, check, check gives 2. The count depends
// on the wording of both log messages.
int MainScreenTest::ChecksSentOnConnection() const
{
    int sent = 0;
    for (const auto& line : log_->Lines()) {
        if (line.text.find("* Connected to QuarvelAgent.") != std::string::npos) sent = 0;
        else if (line.text.find("[AgentClient::DoUpdateCheck()] ") != std::string::npos) ++sent;
    }
    return sent;
}

void MainScreenTest::TakeChecks()
{
    const int before = Results().count;
    // Checks may come in over several frames, so the answers given on each pass are summed. With 3
    // results seen before and 2 answers given, the second wait ends at 5. With nothing
    // outstanding, both waits end at once.
    int answered = 0;
    ASSERT_TRUE(WaitFor([&] {
        answered += agent_.AnswerChecks();
        return agent_.AnsweredChecks() >= ChecksSentOnConnection();
    })) << "a check did not come";
    ASSERT_TRUE(WaitFor([&] { return Results().count >= before + answered; })) << "an answer did not arrive";
}

void MainScreenTest::ConnectToCheck(bool taken)
{
    if (!screen_) OpenScreen();
    ASSERT_TRUE(agent_.Start());
    // The first connection attempt comes within the client's attempt interval.
    for (int i = 0; i < 10 && State() != 2; ++i) {
        // Ten quarter steps cover two and a half attempt intervals, and each is followed by up to
        // 50 short frames for the connection to be made.
        Advance(AgentClient::kAttemptIntervalMs / 4);
        WaitFor([&] { return State() == 2; }, 50);
    }
    ASSERT_EQ(State(), 2);
    // The screen can reach state 2 before its request has crossed to the agent, hence a separate
    // wait.
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskCheck) >= 1; })) << log_->Text();
    if (taken) TakeChecks();
}

// The flag governs only the game's check; the launcher's is always answered, as the finished
// status that ends that phase would not count otherwise.
void MainScreenTest::IntoGameCheck(bool taken)
{
    ConnectToCheck();
    Deliver(Status(MainScreen::LauncherTorrentUrl(), 2, true, 100, 100));
    ASSERT_EQ(State(), 7);
    if (taken) TakeChecks();
}

void MainScreenTest::IntoDataCheck(bool taken)
{
    IntoGameCheck();
    Deliver(Status(MainScreen::GameTorrentUrl(), 2, true, 100, 100));
    ASSERT_EQ(State(), 12);
    if (taken) TakeChecks();
}

void MainScreenTest::IntoDataDownload(int64_t total, int64_t done, int seeds)
{
    IntoDataCheck();
    // Status 1 outside upload mode is what turns the check into a download; a finished status
    // would skip state 14.
    Deliver(Status(MainScreen::DataTorrentUrl(), 1, false, done, total, seeds));
    ASSERT_EQ(State(), 14);
}

IntrusivePtr<PopupScreen> MainScreenTest::Popup() const
{
    if (!screen_ || screen_->GetPopupId() <= 0) return IntrusivePtr<PopupScreen>();
    ScreenPtr popup = Manager().GetScreen(screen_->GetPopupId());
    // The cast yields null when the id belongs to another kind of screen or to none.
    return IntrusivePtr<PopupScreen>(dynamic_cast<PopupScreen*>(popup.get()));
}

// A missing button reads as not shown, but the screen itself must already be open.
bool MainScreenTest::IsButtonShown(int index) const
{
    const GUIComponentPtr& button = screen_->GetButton(index);
    return button && button->IsOwnVisible();
}

bool MainScreenTest::IsButtonEnabled(int index) const
{
    const GUIComponentPtr& button = screen_->GetButton(index);
    return button && button->IsOwnEnabled();
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int MainScreenTest::Count(const std::string& text) const
{
    int n = 0;
    for (const auto& line : log_->Lines()) n += line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace mainscreentest
