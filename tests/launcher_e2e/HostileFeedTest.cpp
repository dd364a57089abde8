// The news feed through the real launcher when the update server, or the
// saved copy an earlier start left, holds what would cost the launcher far
// more than it weighs: texts of megabytes, a feed nested millions deep,
// answers of gigabytes or claiming them. Every start must come to its posts
// within a usual start's peak (measured first, in the same run) plus 256 MiB;
// the control's 15 ordinary posts are all kept whole. Each start's frame
// times are recorded and printed (the longest gap after the first frame, the
// frames a second at the end), never asserted on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "launcher/TrackingData.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/launcher_e2e/RecordedStart.h"
#include "tests/launcher_e2e/StartMeasure.h"
#include "tests/support/TempDir.h"
#include "tests/support/frame_times/FrameTimes.h"

namespace fs = std::filesystem;

namespace launchertest {
namespace {

using qvtest::ServerRule;

// Far above what a feed of a few MiB and 15 posts cost held a few times over,
// far below what the old starts took (0.3 to 6 GB and more).
constexpr long kExtraPeakKb = 256 * 1024;
constexpr char kFeedPath[] = "/news/xml/";
constexpr char kTooLarge[] = "DownloadManager::GetUrlFile failed with code #63. Url: ";
constexpr char kSavedRefused[] = "PostManager::LoadPosts: the saved feed is refused";
constexpr char kTooDeep[] = "elements nested deeper than 64";
constexpr char kTextCut[] = "PostManager::LoadPosts: bytes of titles and summaries left out beyond what their captions show: ";
constexpr char kNoFeed[] = "PostManager::LoadPosts failed: invalid XML data loaded";
// The seconds of frames recorded after the posts came that the end rate is read over.
constexpr double kEndSeconds = 5;

struct TextPost {
    std::string background, title, summary;
};

std::string FeedOf(const std::vector<TextPost>& posts)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    for (size_t i = 0; i < posts.size(); ++i)
        xml += "<post><background>" + posts[i].background + "</background><title>" + posts[i].title +
               "</title><summary>" + posts[i].summary + "</summary><url>/news/post/" + std::to_string(i + 1) +
               "/</url><comments>c</comments><when>w</when></post>\n";
    return xml + "</posts>\n";
}

std::string Words(size_t bytes)
{
    std::string text;
    while (text.size() < bytes) text += "word ";
    text.resize(bytes);
    return text;
}

// 15 posts whose titles and summaries are each textBytes of words.
std::string FeedOfLongTexts(size_t textBytes)
{
    std::vector<TextPost> posts(15, {"", Words(textBytes), Words(textBytes)});
    return FeedOf(posts);
}

// One post, then elements nested depth deep.
std::string NestedFeed(int depth)
{
    std::string xml = "<posts><post><title>deep</title></post>";
    xml.reserve(xml.size() + 7 * static_cast<size_t>(depth) + 16);
    for (int i = 0; i < depth; ++i) xml += "<n>";
    for (int i = 0; i < depth; ++i) xml += "</n>";
    return xml + "</posts>";
}

// The control: 15 posts with pictures of the post's size and texts of the
// usual length.
std::string ControlFeed()
{
    std::vector<TextPost> posts;
    for (int i = 1; i <= 15; ++i)
        posts.push_back({"/news/img/control" + std::to_string(i) + ".png", "News post " + std::to_string(i),
                         "What is new this week: the servers of the north were moved, two maps were mended, "
                         "and the spring tournament opens its lists on Friday."});
    return FeedOf(posts);
}

void PutControlPictures(const std::string& www)
{
    for (int i = 1; i <= 15; ++i) {
        const uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(i) * 0x0F0A05u);
        ASSERT_TRUE(enginetest::WritePng(www + "/news/img/control" + std::to_string(i) + ".png", 890, 290,
                                         std::vector<uint32_t>(890 * 290, colour)));
    }
}

void Print(const char* name, const Measured& m, long usualKb)
{
    std::printf("[ %s ] peak %ld kB (usual + %ld kB), posts after %.1f s, %zu frames, longest gap %.3f s, "
                "end %.1f frames/s\n",
                name, m.start.peakKb, m.start.peakKb - usualKb, m.start.seconds, m.frames.frames,
                m.frames.longestGapSeconds, m.frames.endRate);
    std::fflush(stdout);
}

struct HostileCase {
    const char* name;
    std::string served;  // the feed on the server; "" serves the control's
    std::vector<ServerRule> rules;
    bool serverGone = false;  // the server is stopped before the start (rows after it too)
    std::string saved;        // banner.xml before the start; "" writes the control's
    int64_t zeroSavedBytes = 0;  // above 0: banner.xml is this many zero bytes that take no disk
    int postsCount = 15;
    std::string line;  // a line of the start that says why; "" for none
};

TEST(LauncherHostileFeedE2E, WhatTheFeedHoldsCostsNoMoreThanAUsualStartAndTheControlKeepsEverything)
{
    LauncherWorld world("hostile_feed");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    // A returning user: the posts are built (a first start shows none).
    ASSERT_TRUE(TrackingData(Constants::kGameTitle, Constants::kServerBase).StoreState(TrackingData::kLaunched));
    const std::string www = swarm.WwwDir();
    PutControlPictures(www);
    qvtest::TempDir frames;

    const Measured usual = MeasureStart(world, frames.path() + "/usual.txt", 0, kEndSeconds);
    ASSERT_TRUE(usual.start.shown);
    ASSERT_GT(usual.start.peakKb, 0);
    Print("usual start", usual, usual.start.peakKb);
    const long limitKb = usual.start.peakKb + kExtraPeakKb;

    const std::string control = ControlFeed();
    const std::string megabyteTexts = FeedOfLongTexts(1 << 20);
    const std::string longTexts = FeedOfLongTexts(100 << 10);
    // What 15 posts of 100 KB keep: a title and a summary at their captions' bounds.
    const std::string longTextsCut = std::string(kTextCut) + std::to_string(15 * (2 * (100 << 10) - 236 - 760));
    const std::string deepLarge = NestedFeed(3000000);
    const std::string deepSmall = NestedFeed(400000);
    ServerRule gigabytes;
    gigabytes.path = kFeedPath;
    gigabytes.body = std::string(64 << 10, ' ');
    gigabytes.repeat = 1500000000 / (64 << 10);
    const std::string little = FeedOf({{"", "Claims two GiB", "s"}});
    ServerRule claims = ServerRule::BrokenBody(kFeedPath, (int64_t{2} << 30) - static_cast<int64_t>(little.size()));
    claims.body = little;

    const std::vector<HostileCase> cases = {
        {"control: 15 ordinary posts", control, {}, false, "", 0, 15, ""},
        {"15 posts of 1 MB texts", megabyteTexts, {}, false, "", 0, 15, kTooLarge},
        {"15 posts of 100 KB texts", longTexts, {}, false, "", 0, 15, longTextsCut},
        {"3,000,000 nested elements (21 MB)", deepLarge, {}, false, "", 0, 15, kTooLarge},
        {"400,000 nested elements (2.8 MB)", deepSmall, {}, false, "", 0, 15, kTooDeep},
        {"a feed of 1.5 GB", "", {gigabytes}, false, "", 0, 15, kTooLarge},
        {"a feed that claims 2 GiB and sends little", "", {claims}, false, "", 0, 15, kTooLarge},
        // The server gone from here on: the saved copy serves, held to the same bounds.
        {"saved: the control, server gone", "", {}, true, control, 0, 15, ""},
        {"saved: 15 posts of 1 MB texts", "", {}, true, megabyteTexts, 0, 0, kSavedRefused},
        {"saved: 15 posts of 100 KB texts", "", {}, true, longTexts, 0, 15, longTextsCut},
        {"saved: 3,000,000 nested elements", "", {}, true, deepLarge, 0, 0, kSavedRefused},
        {"saved: 400,000 nested elements", "", {}, true, deepSmall, 0, 0, kTooDeep},
        {"saved: a feed of 1.5 GB", "", {}, true, "", 1500000000, 0, kSavedRefused},
    };
    const std::string saved = world.LauncherStorage() + "/banner.xml";
    int start = 1;
    bool serverUp = true;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverGone && serverUp) {
            swarm.Server().Stop();
            serverUp = false;
        }
        if (serverUp) {
            qvtest::WriteFile(www + "/news/xml/index", c.served.empty() ? control : c.served);
            swarm.Server().SetRules(c.rules);
        }
        qvtest::WriteFile(saved, c.zeroSavedBytes > 0 ? std::string() : c.saved.empty() ? control : c.saved);
        if (c.zeroSavedBytes > 0) fs::resize_file(saved, static_cast<uintmax_t>(c.zeroSavedBytes));

        const Measured m = MeasureStart(world, frames.path() + "/" + std::to_string(++start) + ".txt", limitKb, kEndSeconds);
        Print(c.name, m, usual.start.peakKb);
        EXPECT_TRUE(m.start.shown) << "no post shown within " << kMainScreenSeconds << " s";
        EXPECT_GT(m.start.peakKb, 0);
        EXPECT_LE(m.start.peakKb, limitKb);
        const std::vector<std::string> lines = world.LogLines();
        EXPECT_EQ(CountIn(lines, "Posts count: " + std::to_string(c.postsCount)), 1);
        EXPECT_EQ(CountIn(lines, "* is_first_start: false"), 1);
        if (!c.line.empty()) {
            EXPECT_EQ(CountIn(lines, c.line), 1) << c.line;
        } else {
            // The control's posts are kept whole, each with its picture.
            EXPECT_EQ(CountIn(lines, "left out"), 0);
            EXPECT_EQ(CountIn(lines, "refused"), 0);
            EXPECT_EQ(CountIn(lines, kNoFeed), 0);
        }
        EXPECT_EQ(CountIn(lines, kNoFeed), c.postsCount == 0 ? 1 : 0);
    }
    fs::remove(saved);
}

}  // namespace
}  // namespace launchertest
