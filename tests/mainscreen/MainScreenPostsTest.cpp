// The main screen's news posts (two in the feed, with plain-coloured pictures)
// and each state's frame, checked by probes whose colours follow from the
// screen file's meshes and the popups' alphas.
#include <cstdio>

#include "core/Clock.h"
#include "launcher/AgentClient.h"
#include "launcher/RegistryKey.h"
#include "platform/ShellOpen.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/mainscreen/MainScreenFixture.h"

namespace mainscreentest {
namespace {

using enginetest::Rgb;
using screentest::ExpectAreas;
using screentest::ExpectProbes;
using screentest::Motion;

class RecordingShell : public platform::ShellOpener {
public:
    uint32_t Open(const std::string& target) override
    {
        opened.push_back(target);
        return 0;
    }
    std::vector<std::string> opened;
};

// Colours of the screen file: the window's background, the two buttons and
// the disabled play button; the picture colours of the feed's posts.
const Rgb kBackground{0x14, 0x1C, 0x28};
const Rgb kRed{0xB0, 0x3A, 0x2E};
const Rgb kGreen{0x2E, 0x8B, 0x3A};
const Rgb kGreyedGreen{0x46, 0x52, 0x4A};
// The download line's box (600 x 20 about its caption's place, 140 left of and
// 216 below the centre) and how many of its pixels show its text's colour
// (0xFFB4BCC8), the colour of its glyphs' fully covered pixels.
qvtest::AreaProbe ProgressLine(int atLeast, int atMost)
{
    return {945 / 2 - 140 - 300, 500 / 2 + 216 - 10, 600, 20, Rgb{0xB4, 0xBC, 0xC8}, atLeast, atMost, "download line"};
}
const Rgb kPostA = enginetest::RgbOf(kPictureA);
const Rgb kPostB = enginetest::RgbOf(kPictureB);

// c drawn with alpha a (0..255) over under.
Rgb Over(Rgb c, int a, Rgb under)
{
    auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
    return Rgb{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)};
}

// Window pixels: the picture area away from the texts, a switch button each,
// a main button's corner (its caption sits in the middle), the background.
constexpr int kPictureX = 850, kPictureY = 300;
constexpr int kSwitchY = 335;
constexpr int kFirstSwitchX = 40, kSecondSwitchX = 98;
constexpr int kButtonX = 785, kButtonY = 450;
constexpr int kBackgroundX = 10, kBackgroundY = 490;

class MainScreenPostsTest : public MainScreenTest {
protected:
    RecordingShell shell_;
    platform::ScopedSeam<platform::ShellOpener> shellSeam_{shell_};
};

TEST_F(MainScreenPostsTest, BothPostsAreBuiltAndTheFirstIsShown)
{
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    ASSERT_EQ(screen_->GetPostComponents().size(), 2u);
    ASSERT_EQ(screen_->GetSwitchComponents().size(), 2u);
    EXPECT_EQ(screen_->GetCurrentPost(), 0);
    EXPECT_EQ(screen_->GetSwitchComponents()[1]->GetPosition().x - screen_->GetSwitchComponents()[0]->GetPosition().x,
              MainScreen::kSwitchSpacing);
    EXPECT_FALSE(screen_->GetSwitchComponents()[0]->IsOwnEnabled()) << "the shown post's switch does nothing";
    EXPECT_TRUE(screen_->GetSwitchComponents()[1]->IsOwnEnabled());
    EXPECT_EQ(screen_->GetPostComponents()[0]->FindChild("title")->GetCaption(), "First post");
    EXPECT_EQ(screen_->GetPostComponents()[1]->FindChild("title_shadow")->GetCaption(), "Second post");
    EXPECT_EQ(screen_->GetPostComponents()[1]->FindChild("description")->GetCaption(), "Two");
    EXPECT_TRUE(screen_->GetPostComponents()[0]->IsOwnVisible());
    EXPECT_FALSE(screen_->GetPostComponents()[1]->IsOwnVisible());
    ASSERT_TRUE(WaitFor([&] { return !screen_->ArePostPicturesPending(); }));
    uint32_t guard = 7;
    EXPECT_TRUE(RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).ReadDword("crash_jpeg", guard));
    EXPECT_EQ(guard, 0u) << "the build ended";
    Advance(MainScreen::kPostFadeMs + 100);
    ExpectProbes(DrawnFrame(), {{kPictureX, kPictureY, kPostA, "first picture"},
                                {kFirstSwitchX, kSwitchY, Rgb{0xE8, 0xE8, 0xE8}, "current switch"},
                                {kSecondSwitchX, kSwitchY, Over(Rgb{0xE8, 0xE8, 0xE8}, 119, kBackground), "other switch"},
                                {kBackgroundX, kBackgroundY, kBackground, "background"}},
                 "mainscreen_posts");
}

// Each picture's decode may take a good part of a second: the frame that
// builds the posts decodes none, each later frame one, the crash guard set
// until the last.
TEST_F(MainScreenPostsTest, PicturesComeOneAFrameAfterThePostsAreBuilt)
{
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    ASSERT_EQ(screen_->GetPostComponents().size(), 2u);
    auto picture = [&](size_t post) {
        return screen_->GetPostComponents()[post]->FindChild("bg")->GetNode()->GetTexture();
    };
    auto guard = [] {
        uint32_t value = 7;
        RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).ReadDword("crash_jpeg", value);
        return value;
    };
    EXPECT_FALSE(picture(0));
    EXPECT_FALSE(picture(1));
    EXPECT_TRUE(screen_->ArePostPicturesPending());
    EXPECT_EQ(guard(), 1u);
    Frame({}, 1);
    ASSERT_TRUE(picture(0));
    EXPECT_TRUE(picture(0)->HasSurface());
    EXPECT_FALSE(picture(1));
    EXPECT_EQ(guard(), 1u);
    Frame({}, 1);
    ASSERT_TRUE(picture(1));
    EXPECT_TRUE(picture(1)->HasSurface());
    EXPECT_FALSE(screen_->ArePostPicturesPending());
    EXPECT_EQ(guard(), 0u) << "the decodes ended";
}

TEST_F(MainScreenPostsTest, PostsRotateEveryFiveSecondsUnlessThePointerIsOnTheLinkArea)
{
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    int64_t last = screen_->GetLastPostSwitch();
    Advance(last + MainScreen::kPostRotationMs - Now());
    EXPECT_EQ(screen_->GetCurrentPost(), 0) << "at 5000 ms";
    Advance(1);
    EXPECT_EQ(screen_->GetCurrentPost(), 1);
    EXPECT_TRUE(screen_->GetPostComponents()[0]->IsOwnVisible()) << "the previous post stays under the new one";
    EXPECT_EQ(screen_->GetPostComponents()[0]->GetPosition().z, 1000.0f);
    EXPECT_EQ(screen_->GetPostComponents()[1]->GetPosition().z, 0.0f);
    Advance(MainScreen::kPostFadeMs + 100);
    ExpectProbes(DrawnFrame(), {{kPictureX, kPictureY, kPostB, "second picture"}}, "mainscreen_rotated");

    // The pointer on the link area: no rotation, but the timer starts again.
    last = screen_->GetLastPostSwitch();
    Frame({Motion(kPictureX, kPictureY)}, last + MainScreen::kPostRotationMs + 1 - Now());
    Frame({}, 0);
    EXPECT_EQ(screen_->GetCurrentPost(), 1);
    EXPECT_GT(screen_->GetLastPostSwitch(), last);
    Frame({Motion(kBackgroundX, kBackgroundY)}, 0);
    Advance(screen_->GetLastPostSwitch() + MainScreen::kPostRotationMs + 1 - Now());
    EXPECT_EQ(screen_->GetCurrentPost(), 0) << "round to the first";
}

TEST_F(MainScreenPostsTest, SwitchingAndLinks)
{
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    MainScreen::OnSwitchClick(screen_->GetSwitchComponents()[1], 0, 0);
    EXPECT_EQ(screen_->GetCurrentPost(), 1);
    MainScreen::OnLinkClick(GUIComponentPtr(), 0, 0);
    EXPECT_TRUE(shell_.opened.empty()) << "the second post has no link";
    MainScreen::OnSwitchClick(screen_->GetSwitchComponents()[0], 0, 0);
    MainScreen::OnLinkClick(GUIComponentPtr(), 0, 0);
    ASSERT_EQ(shell_.opened.size(), 1u);
    EXPECT_EQ(shell_.opened[0].rfind(std::string(Constants::kServerBase) + "/news/post/1/", 0), 0u) << shell_.opened[0];

    // An index beyond the posts: only the previous post stays, none is current.
    screen_->SwitchToPost(5);
    EXPECT_EQ(screen_->GetCurrentPost(), -1);
    EXPECT_TRUE(screen_->GetPostComponents()[0]->IsOwnVisible());
    EXPECT_FALSE(screen_->GetPostComponents()[1]->IsOwnVisible());
    MainScreen::OnLinkClick(GUIComponentPtr(), 0, 0);
    EXPECT_EQ(shell_.opened.size(), 1u);
}

TEST_F(MainScreenPostsTest, OnAFirstStartNoPostIsBuilt)
{
    OpenScreen(true);
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    EXPECT_TRUE(screen_->GetPostComponents().empty());
    EXPECT_TRUE(screen_->GetSwitchComponents().empty());
    EXPECT_EQ(screen_->GetCurrentPost(), -1);
    MainScreen::OnLinkClick(GUIComponentPtr(), 0, 0);
    EXPECT_TRUE(shell_.opened.empty());
    Advance(MainScreen::kPostFadeMs + 100);
    ExpectProbes(DrawnFrame(), {{kPictureX, kPictureY, kBackground, "no picture"}}, "mainscreen_first_start");
}

TEST_F(MainScreenPostsTest, AfterACrashWhileBuildingThePicturesAreLeftOut)
{
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).WriteDword("crash_jpeg", 1);
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    EXPECT_EQ(Count("MainScreen::RebuildPosts: is_jpeg_crashed: 1"), 1);
    ASSERT_EQ(screen_->GetPostComponents().size(), 2u);
    EXPECT_FALSE(screen_->GetPostComponents()[0]->FindChild("bg")->GetNode()->GetTexture());
    uint32_t guard = 0;
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).ReadDword("crash_jpeg", guard);
    EXPECT_EQ(guard, 1u) << "stays until cleared";
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle)).WriteDword("crash_jpeg", 0);
}

// A picture host that trickles holds the screen in its first state only until
// the queue's time bound ends that download: then the posts show, that one
// without its picture, and the update begins.
TEST_F(MainScreenPostsTest, ATricklingPictureHoldsTheStartOnlyUntilItsTimeBound)
{
    PostManager& posts = *Singleton<PostManager>::Instance();
    DownloadManager& queue = *Singleton<DownloadManager>::Instance();
    qvtest::LocalUpdateServer& server = LauncherWorld::Get().Server();
    // Whatever happens below, the world gets its cached pictures back.
    struct Restore {
        ~Restore()
        {
            server.ClearRules();
            posts.LoadPosts();
            launchertest::PumpUntil([&] { queue.Update(); }, [&] { return posts.IsLoaded(); });
        }
        qvtest::LocalUpdateServer& server;
        PostManager& posts;
        DownloadManager& queue;
    } restore{server, posts, queue};

    // The second post's picture is fetched again, one byte a second.
    qvtest::ServerRule trickled = qvtest::ServerRule::Status("/news/img/b.png", 200);
    trickled.method = "GET";
    trickled.trickleBytesPerSecond = 1;
    server.SetRules({trickled});
    const std::string pictureB = platform::ToNative(posts.GetPosts()[1].background);
    ASSERT_EQ(std::remove(pictureB.c_str()), 0);
    launchertest::QueueRecorder recorder(queue);
    const int64_t queuedAt = TicksToMs(GetPerformanceCounter());  // the clock stands still meanwhile
    ASSERT_TRUE(posts.LoadPosts());
    ASSERT_FALSE(posts.IsLoaded());

    ASSERT_TRUE(agent_.Start());
    OpenScreen();
    AgentClient& client = *Singleton<AgentClient>::Instance();
    for (int i = 0; i < 10 && !client.IsConnected(); ++i) {
        Advance(AgentClient::kAttemptIntervalMs / 4);
        WaitFor([&] { return client.IsConnected(); }, 50);
    }
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(WaitFor([&] { return recorder.progressCalls > 0; })) << "the picture trickles";

    // Just short of the bound the screen still waits for the pictures.
    Advance(queuedAt + DownloadManager::QueueLimits::kItemTimeMs - 100 - TicksToMs(GetPerformanceCounter()));
    for (int i = 0; i < 20; ++i) Advance(1);
    EXPECT_TRUE(recorder.ended.empty());
    EXPECT_FALSE(screen_->ArePostsBuilt());
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(agent_.Count(Agent::kCmdTaskCheck), 0);

    Advance(200);
    ASSERT_TRUE(WaitFor([&] { return State() == 2; })) << log_->Text();
    ASSERT_EQ(recorder.ended.size(), 1u);
    EXPECT_EQ(recorder.ended[0].code, 28);
    EXPECT_EQ(recorder.ended[0].userData, 1);
    EXPECT_EQ(Count("Download failed with code #28. Url: " + server.Url("/news/img/b.png")), 1);
    EXPECT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskCheck) >= 1; }));
    ASSERT_EQ(screen_->GetPostComponents().size(), 2u);
    EXPECT_FALSE(qvtest::FileExists(pictureB));
    EXPECT_EQ(screen_->GetPostComponents()[1]->FindChild("title")->GetCaption(), "Second post");
    Advance(MainScreen::kPostFadeMs + 100);
    ExpectProbes(DrawnFrame(), {{kPictureX, kPictureY, kPostA, "first picture"}}, "mainscreen_trickled_picture");
}

// Each kind of state as the user sees it: the button of the state in its
// colour, the error popup's box over the dimmed screen.
TEST_F(MainScreenPostsTest, TheWaitingStatesFrames)
{
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    Advance(MainScreen::kPostFadeMs + 100);
    ASSERT_EQ(State(), 0);
    const std::vector<uint32_t> waiting = DrawnFrame();
    ExpectProbes(waiting, {{kButtonX, kButtonY, kRed, "cancel"}, {kPictureX, kPictureY, kPostA, "picture"},
                           {kBackgroundX, kBackgroundY, kBackground, "background"}},
                 "mainscreen_state0");
    ExpectAreas(waiting, {ProgressLine(0, 0)}, "mainscreen_state0_text");  // nothing is downloaded
    screen_->SetState(1);
    Advance(200);
    ExpectProbes(DrawnFrame(), {{310, 180, Over(Rgb{0x20, 0x28, 0x30}, 0xF0, Over(Rgb{0, 0, 0}, 0x80, kPostA)), "box"},
                                {kBackgroundX, kBackgroundY, Over(Rgb{0, 0, 0}, 0x80, kBackground), "dimmed"}},
                 "mainscreen_state1");
}

TEST_F(MainScreenPostsTest, EachStatesFrame)
{
    IntoDataDownload(1000000, 1000, 1);
    // The first post from here on: no rotation falls within the frames below,
    // however long the way into the download took on the screen's clock.
    screen_->SwitchToPost(0);
    Advance(MainScreen::kPostFadeMs + 100);
    const std::vector<uint32_t> downloading = DrawnFrame();
    ExpectProbes(downloading, {{kButtonX, kButtonY, kRed, "cancel"}, {kPictureX, kPictureY, kPostA, "picture"}},
                 "mainscreen_state14");
    // A line of some fifty characters in the small font has dozens of such pixels.
    ExpectAreas(downloading, {ProgressLine(20, 100000)}, "mainscreen_state14_text");

    Deliver(Status(MainScreen::DataTorrentUrl(), 2, true, 100, 100));
    ASSERT_EQ(State(), 15);
    ExpectProbes(DrawnFrame(), {{kButtonX, kButtonY, kGreen, "play"}}, "mainscreen_state15");

    screen_->SetState(17);
    ExpectProbes(DrawnFrame(), {{kButtonX, kButtonY, kGreyedGreen, "play disabled"}}, "mainscreen_state17");

    screen_->SetState(16);
    Advance(200);
    // The popup's root dims with 0x80000000, its box is 0xF0202830.
    const Rgb dim = Over(Rgb{0, 0, 0}, 0x80, kPostA);
    ExpectProbes(DrawnFrame(), {{kPictureX, kPictureY, dim, "dimmed picture"},
                                {310, 180, Over(Rgb{0x20, 0x28, 0x30}, 0xF0, Over(Rgb{0, 0, 0}, 0x80, kPostA)), "box"},
                                {kButtonX, kButtonY, Over(Rgb{0, 0, 0}, 0x80, kBackground), "no button under the dim"}},
                 "mainscreen_state16");
}

}  // namespace
}  // namespace mainscreentest
