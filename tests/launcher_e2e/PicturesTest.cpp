// The news posts' pictures through the real launcher: pictures whose headers
// claim a huge size (served, or cached by an earlier start and the server
// gone), or that are cut short, leave the post without its picture and the
// launcher's peak memory small; sound pictures still show on the screen, and
// so do the posts of pictures whose bytes would make a reader work far past
// their pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Constants.h"
#include "core/TextUtils.h"
#include "engine/DecodeBudget.h"
#include "launcher/PostManager.h"
#include "launcher/TrackingData.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/CostlyPictures.h"
#include "tests/engine/HostilePictures.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/launcher_e2e/RecordedStart.h"
#include "tests/support/PixelProbes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace launchertest {
namespace {

using Bytes = std::vector<uint8_t>;

// Far above the launcher's own peak (about 0.3 GB in the sanitizer build,
// 0.1 GB in Release), far below what a decoded bomb costs (1 GiB and more).
constexpr int64_t kPeakBound = 768ll << 20;

constexpr char kRefused[] = "PostManager: picture refused, ";
constexpr char kStartLine[] = "Current language is: ";

// The pictures' colours: a solid PNG, and a DDS of DXT1 blocks whose two
// endpoints are both pure cyan in RGB565.
constexpr uint32_t kPngColour = 0xFF19E6A0u;
const qvtest::Rgb kDdsColour{0, 255, 255};

std::string PictureUrl(const std::string& path) { return "http://127.0.0.1:12180" + path; }

void ServeFeed(LauncherWorld& world, const std::string& picture)
{
    qvtest::WriteFile(world.Swarm().WwwDir() + "/news/xml/index",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n<post><background>" + picture +
                          "</background><title>Picture</title><summary>s</summary><url>/news/1/</url>"
                          "<comments>c</comments><when>w</when></post>\n</posts>\n");
}

Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }

void Serve(LauncherWorld& world, const std::string& path, const Bytes& bytes)
{
    enginetest::WriteBytes(world.Swarm().WwwDir() + path, bytes);
    ServeFeed(world, path);
}

Bytes SolidDds(uint32_t side)
{
    const Bytes block = enginetest::Dxt1Block(enginetest::Rgb565(0, 63, 31), enginetest::Rgb565(0, 63, 31),
                                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes blocks;
    for (uint32_t i = 0; i < side / 4 * (side / 4); ++i) blocks.insert(blocks.end(), block.begin(), block.end());
    return enginetest::MakeDds("DXT1", side, side, blocks);
}

// The game has been played once: the main screen shows the posts (a first
// start shows none).
void MakeInstallPlayedBefore(LauncherWorld& world)
{
    world.MakeInstall();
    TrackingData(Constants::kGameTitle, Constants::kServerBase).StoreState(TrackingData::kLaunched);
}

// The log lines of the launcher's n-th start (from 1), as far as written.
std::vector<std::string> LinesOfStart(const LauncherWorld& world, int n)
{
    std::vector<std::string> lines;
    int starts = 0;
    for (const std::string& line : world.LogLines()) {
        if (line.find(kStartLine) != std::string::npos) ++starts;
        if (starts == n) lines.push_back(line);
    }
    return lines;
}

// Waits (bounded) until the n-th start has built its posts and shows the first.
bool WaitForPosts(LauncherWorld& world, int n)
{
    return agenttest::WaitFor([&] {
        world.ShootNewStates();
        return CountIn(LinesOfStart(world, n), kPostsShown) > 0;
    }, 240);
}

int64_t PeakResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// The X server's screen, read back from a screenshot.
qvtest::Image Screen(LauncherWorld& world, const std::string& folder)
{
    qvtest::Image image;
    const std::string path = folder + "/screen.png";
    if (!world.Display().Screenshot(path)) return image;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* argb = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (!argb) return image;
    image.width = argb->w;
    image.height = argb->h;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        image.pixels.insert(image.pixels.end(), row, row + argb->w);
    }
    SDL_FreeSurface(argb);
    return image;
}

// Waits (bounded) until a good part of the post's picture area (890 x 290)
// shows the colour.
bool PictureShown(LauncherWorld& world, qvtest::Rgb colour)
{
    qvtest::TempDir shots;
    return agenttest::WaitFor([&] {
        const qvtest::Image screen = Screen(world, shots.path());
        const qvtest::AreaProbe all{0, 0, screen.width, screen.height, colour, 0, 0, "picture"};
        return screen.width > 0 && qvtest::CountPixels(screen, all) > 100000;
    }, 60);
}

struct ServedCase {
    const char* name;
    std::string path;  // on the server
    Bytes bytes;
    std::string refusal;  // "" for a picture that shows
};

// Each picture served in turn to a start of the launcher.
TEST(LauncherPicturesE2E, ServedPicturesAreCheckedBeforeTheyAreShown)
{
    LauncherWorld world("served_pictures");
    MakeInstallPlayedBefore(world);
    world.StartServer();
    qvtest::TempDir folder;
    const std::string sound = folder.path() + "/sound.png";
    ASSERT_TRUE(enginetest::WritePng(sound, 512, 512, std::vector<uint32_t>(512 * 512, kPngColour)));
    const std::string soundText = qvtest::ReadFile(sound);
    const std::vector<ServedCase> cases = {
        {"DDS header of 16384 x 16384, no data", "/news/img/bomb.dds",
         enginetest::MakeDds("DXT1", 16384, 16384, {}), "it claims 16384 x 16384 pixels"},
        {"PNG claiming 20000 x 20000", "/news/img/bomb.png", enginetest::MakeClaimingPng(20000, 20000),
         "it claims 20000 x 20000 pixels"},
        // The signature, IHDR and a text chunk, then the end of the file: once
        // the decoder read its last chunk again for ever.
        {"PNG cut short after a text chunk", "/news/img/cut.png",
         Cut(enginetest::SolidPng(64, 64, kPngColour, {enginetest::TextChunk("tEXt")}),
             8 + 25 + enginetest::TextChunk("tEXt").size()),
         "the file ends before its picture does"},
        {"PNG of 512 x 512", "/news/img/sound.png", Bytes(soundText.begin(), soundText.end()), ""},
    };
    int start = 0;
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(world, c.path, c.bytes);
        auto launcher = world.StartLauncher();
        ++start;
        ASSERT_TRUE(WaitForPosts(world, start));
        const int64_t peak = PeakResidentBytes(launcher->Pid());
        std::printf("[ %s ] peak resident memory: %lld kB\n", c.name, static_cast<long long>(peak / 1024));
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kPeakBound);
        const std::vector<std::string> lines = LinesOfStart(world, start);
        EXPECT_EQ(CountIn(lines, "Posts count: 1"), 1);
        EXPECT_EQ(CountIn(lines, "* is_first_start: false"), 1);
        if (c.refusal.empty()) {
            EXPECT_EQ(CountIn(lines, kRefused), 0);
            EXPECT_TRUE(PictureShown(world, qvtest::RgbOf(kPngColour)));
        } else {
            EXPECT_EQ(CountIn(lines, kRefused + c.refusal), 1);
        }
    }
}

// A bomb in the picture cache, the saved feed naming it, the server gone: the
// post shows without it, and its header is all it costs.
TEST(LauncherPicturesE2E, ACachedBombWithTheServerGoneIsRefused)
{
    LauncherWorld world("cached_bomb");
    MakeInstallPlayedBefore(world);
    qvtest::LocalSwarm& swarm = world.StartServer();
    const std::string path = "/news/img/cached.dds";
    Serve(world, path, SolidDds(512));
    {
        auto first = world.StartLauncher();
        ASSERT_TRUE(WaitForPosts(world, 1));
        EXPECT_TRUE(PictureShown(world, kDdsColour));
    }
    // As an earlier version left it: the bomb in the cached picture's place.
    const std::string cached =
        world.LauncherStorage() + "/" + ToLower(PostManager::GetImageCacheName(PictureUrl(path)));
    ASSERT_TRUE(fs::exists(cached));
    enginetest::WriteBytes(cached, enginetest::MakeDds("DXT1", 16384, 16384, {}));
    swarm.Server().Stop();

    auto again = world.StartLauncher();
    ASSERT_TRUE(WaitForPosts(world, 2));
    const int64_t peak = PeakResidentBytes(again->Pid());
    std::printf("[ cached bomb ] peak resident memory: %lld kB\n", static_cast<long long>(peak / 1024));
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakBound);
    const std::vector<std::string> lines = LinesOfStart(world, 2);
    EXPECT_EQ(CountIn(lines, "Posts count: 1"), 1);
    EXPECT_EQ(CountIn(lines, "* is_first_start: false"), 1);
    EXPECT_EQ(CountIn(lines, "* Banner loaded."), 0);
    EXPECT_EQ(CountIn(lines, std::string(kRefused) + "it claims 16384 x 16384 pixels"), 1);
}

Bytes Repeated(std::initializer_list<uint8_t> unit, size_t bytes)
{
    Bytes out;
    out.reserve(bytes);
    while (out.size() < bytes) out.insert(out.end(), unit);
    return out;
}

// Pictures whose reading once took seconds to minutes each: JPEG entropy
// data of fill bytes, stuffed zeros and restart markers, which pass the
// check; PNGs of more image data than their one row needs, inflating to
// 4 GiB past it or holding 31 MiB of empty deflate blocks before it, which
// the check refuses. A feed of them, after a sound picture, reaches the main
// screen with all its posts, those refused without their pictures, served
// and then again from the cache.
TEST(LauncherPicturesE2E, SlowPicturesReachTheMainScreenWithThePosts)
{
    LauncherWorld world("slow_pictures");
    MakeInstallPlayedBefore(world);
    world.StartServer();
    const std::string www = world.Swarm().WwwDir();
    const Bytes post = enginetest::SolidJpeg(890, 290, 0xFF3366CCu, enginetest::JpegLayout::kBaseline);
    Bytes restarts(2 * 1000000);
    for (size_t i = 0; i < restarts.size() / 2; ++i)
        restarts[2 * i] = 0xFF, restarts[2 * i + 1] = static_cast<uint8_t>(0xD0 + i % 8);
    struct SlowPicture {
        std::string path;
        Bytes bytes;
        bool refused;
    };
    const std::vector<SlowPicture> pictures = {
        {"/news/img/sound.png", enginetest::SolidPng(890, 290, kPngColour), false},
        {"/news/img/fill.jpg", enginetest::WithEntropyData(post, Bytes(4u << 20, 0xFF)), false},
        {"/news/img/stuffed.jpg", enginetest::WithEntropyData(post, Repeated({0xFF, 0x00}, 1u << 20)), false},
        {"/news/img/restarts.jpg", enginetest::WithEntropyData(post, restarts), false},
        {"/news/img/inflating.png", enginetest::OverInflatingPng(1, 1, uint64_t{4} << 30), true},
        {"/news/img/empty_blocks.png", enginetest::EmptyBlocksPng(1, 1, 31u << 20), true},
    };
    std::string feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    for (size_t i = 0; i < pictures.size(); ++i) {
        enginetest::WriteBytes(www + pictures[i].path, pictures[i].bytes);
        feed += "<post><background>" + pictures[i].path + "</background><title>Picture " + std::to_string(i + 1) +
                "</title><summary>s</summary><url>/news/" + std::to_string(i + 1) +
                "/</url><comments>c</comments><when>w</when></post>\n";
    }
    qvtest::WriteFile(www + "/news/xml/index", feed + "</posts>\n");

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "served" : "from the cache");
        auto launcher = world.StartLauncher();
        ASSERT_TRUE(WaitForPosts(world, start));
        const std::vector<std::string> lines = LinesOfStart(world, start);
        EXPECT_EQ(CountIn(lines, "Posts count: " + std::to_string(pictures.size())), 1);
        int refused = 0;
        for (const SlowPicture& picture : pictures) refused += picture.refused ? 1 : 0;
        EXPECT_EQ(CountIn(lines, kRefused), refused);
        EXPECT_EQ(CountIn(lines, std::string(kRefused) + "its image data is longer than any encoder makes of its rows"),
                  refused);
        EXPECT_EQ(CountIn(lines, "unable to load"), 0);
        EXPECT_TRUE(PictureShown(world, qvtest::RgbOf(kPngColour)));
        // A refused picture goes as a failed download: no file, the post without it.
        for (const SlowPicture& picture : pictures)
            EXPECT_EQ(fs::exists(world.LauncherStorage() + "/" +
                                 ToLower(PostManager::GetImageCacheName(PictureUrl(picture.path)))),
                      !picture.refused)
                << picture.path;
    }
}

// Pictures the check lets through whose decode would take seconds each:
// arithmetic-coded JPEGs of large coefficients (15 posts of the post area's
// size, or one of 2048 x 2048), a 16-bit PNG of 2048 x 2048 whose image data
// begins with 31 MiB of empty deflate blocks. Each start reaches its main
// screen, each decode stops at its budget and its post shows without its
// picture, and the frame loop goes on drawing between the decodes: no gap
// between two frames over a second once it draws, by the frames it presents.
// At the end, the pictures all handled, it draws 50 frames a second or more.
// The sanitizer build's budget is three times as long (see DecodeBudget.h):
// there the post-sized JPEGs decode whole, and a frame that decodes one
// picture may take the budget, the file's read and its check, up to some 3 s
// on a loaded machine.
TEST(LauncherPicturesE2E, PicturesThatCostSecondsToDecodeLeaveTheFramesGoing)
{
    // Bounded in the frame loop's own processor time: on a loaded machine the
    // time between two frames, and the frames a second, also count the time
    // others ran, which no decode budget of the launcher's can bound.
    const double longestWorkedGapSeconds = DecodeBudget::kSlowdown == 1 ? 1.0 : 4.0;
    constexpr double kEndSeconds = 3.0;
    // The sanitizer build's frames cost as many times more as its budget.
    constexpr double kEndRate = 50.0;
    constexpr char kStopped[] = "picture refused, its decode took more than its budget";
    constexpr char kPicturesHandled[] = "MainScreen::ShowNextPostPicture: every post has its picture";
    LauncherWorld world("costly_pictures");
    MakeInstallPlayedBefore(world);
    world.StartServer();
    const std::string www = world.Swarm().WwwDir();
    const Bytes post = enginetest::HostilePostJpeg();
    std::vector<std::string> posts;
    for (int i = 1; i <= 15; ++i) {
        posts.push_back("/news/img/costly" + std::to_string(i) + ".jpg");
        enginetest::WriteBytes(www + posts.back(), post);
    }
    enginetest::WriteBytes(www + "/news/img/largest.jpg", enginetest::HostileLargestJpeg());
    enginetest::WriteBytes(www + "/news/img/padded.png", enginetest::HostilePaddedPng());
    // The small JPEG costs little more than the budget: a quiet core may
    // decode it whole, so only the large pictures are stopped for certain.
    struct CostlyStart {
        const char* name;
        std::vector<std::string> pictures;
        bool alwaysStopped;
    };
    const std::vector<CostlyStart> starts = {
        {"15 arithmetic JPEGs of 890 x 290", posts, false},
        {"an arithmetic JPEG of 2048 x 2048", {"/news/img/largest.jpg"}, true},
        {"a 16-bit PNG of 2048 x 2048 after 31 MiB of empty deflate blocks", {"/news/img/padded.png"}, true},
    };
    qvtest::TempDir frames;
    int n = 0;
    for (const CostlyStart& start : starts) {
        SCOPED_TRACE(start.name);
        std::string feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
        for (size_t i = 0; i < start.pictures.size(); ++i)
            feed += "<post><background>" + start.pictures[i] + "</background><title>Picture " +
                    std::to_string(i + 1) + "</title><summary>s</summary><url>/news/" + std::to_string(i + 1) +
                    "/</url><comments>c</comments><when>w</when></post>\n";
        qvtest::WriteFile(www + "/news/xml/index", feed + "</posts>\n");
        const int pictures = static_cast<int>(start.pictures.size());
        // The end rate is read once every picture was handled.
        const Measured m = MeasureStart(world, frames.path() + "/" + std::to_string(++n) + ".txt", 0, kEndSeconds,
                                        {kPicturesHandled, 1});
        std::printf("[ %s ] posts after %.1f s, %zu frames, longest gap %.3f s (%.3f s of the frame loop's processor "
                    "time), end %.1f frames/s (%.1f a second of its processor time)\n",
                    start.name, m.start.seconds, m.frames.frames, m.frames.longestGapSeconds,
                    m.frames.longestWorkedGapSeconds, m.frames.endRate, m.frames.endWorkedRate);
        std::fflush(stdout);
        ASSERT_TRUE(m.start.shown) << "no post shown within " << kMainScreenSeconds << " s";
        const std::vector<std::string> lines = world.LogLines();
        EXPECT_EQ(CountIn(lines, "Posts count: " + std::to_string(pictures)), 1);
        if (DecodeBudget::kSlowdown == 1 && start.alwaysStopped) {
            EXPECT_EQ(CountIn(lines, kStopped), pictures);
        }
        EXPECT_EQ(CountIn(lines, kRefused), 0) << "the check lets them through";
        EXPECT_GT(m.frames.frames, 0u);
        EXPECT_GE(m.frames.longestWorkedGapSeconds, 0.0) << "the recorder gave no processor times";
        EXPECT_LE(m.frames.longestWorkedGapSeconds, longestWorkedGapSeconds);
        EXPECT_GE(m.frames.endWorkedRate, kEndRate / DecodeBudget::kSlowdown);
    }
}

}  // namespace
}  // namespace launchertest
