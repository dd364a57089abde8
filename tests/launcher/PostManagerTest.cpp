// The news posts against the real local update server: the feed and its saved
// copy, the image cache (names, modification times, one HEAD per image), and
// the URL and name rules as tables.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/MD5.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "launcher/CacheFileTime.h"
#include "launcher/NewsFeed.h"
#include "launcher/PostManager.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"
#include "tests/engine/NoiseJpegs.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using launchertest::PumpUntil;
using qvtest::ServerRule;
using Strings = std::vector<std::string>;

const long kImageTime = 1700000000;  // the images' modification time on the server

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The feed's two pictures: a picture's header (all the posts read of it) and a
// text that tells them apart.
const std::string kPictureA = Text(enginetest::MakeClaimingPng(64, 32)) + "picture a";
const std::string kPictureB = Text(enginetest::MakeClaimingJpeg(32, 16)) + "picture b";

struct FeedPost {
    std::string background, title, summary, url;
};

std::string Feed(const std::vector<FeedPost>& posts)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    for (const FeedPost& p : posts) {
        xml += "<post><background>" + p.background + "</background><title>" + p.title + "</title><summary>" +
               p.summary + "</summary><url>" + p.url + "</url><comments>c</comments><when>w</when></post>\n";
    }
    return xml + "</posts>\n";
}

class PostManagerTest : public ::testing::Test {
protected:
    PostManagerTest()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        PutImage("/news/img/a.png", kPictureA);
        PutImage("/news/img/b.JPG", kPictureB);
        PutFeed(Feed({{"/news/img/a.png", "First&amp;#160;post", "one", "/news/post/1/"},
                      {"news/img/b.JPG", "Second", "two", "http://example.invalid/x"}}));
        server_ = std::make_unique<qvtest::LocalUpdateServer>(www_.path());
        Singleton<Core>::Instance()->storagePath = platform::FromNative(storage_.path()) + "\\";
        settings_.siteBase = server_->BaseUrl();
        settings_.feedUrl = server_->Url("/news/xml/");
        settings_.codePage = 1251;
    }

    void PutImage(const std::string& path, const std::string& bytes)
    {
        qvtest::WriteFile(www_ / path, bytes);
        struct utimbuf times = {kImageTime, kImageTime};
        utime((www_ / path).c_str(), &times);
    }
    void PutFeed(const std::string& xml) { qvtest::WriteFile(www_ / "news/xml/index", xml); }

    // A manager made as the start-up makes it, its image downloads run to their end.
    std::unique_ptr<PostManager> Load() { return Load(downloads_); }
    std::unique_ptr<PostManager> Load(DownloadManager& downloads)
    {
        auto posts = std::make_unique<PostManager>(downloads, settings_);
        EXPECT_TRUE(PumpUntil([&] { downloads.Update(); }, [&] { return posts->IsLoaded(); }));
        return posts;
    }
    std::string CachePath(const std::string& imagePath) const
    {
        const std::string url = server_->Url(imagePath);
        // Files are created with lower-cased names; lookups ignore the case.
        return storage_.path() + "/" + ToLower(PostManager::GetImageCacheName(url));
    }
    std::string Saved() const { return qvtest::ReadFile(storage_ / "banner.xml"); }
    Strings Methods(const std::string& path) const
    {
        Strings methods;
        for (const auto& request : server_->RequestsTo(path)) methods.push_back(request.method);
        return methods;
    }

    qvtest::TempDir www_;
    qvtest::TempDir storage_;
    std::unique_ptr<qvtest::LocalUpdateServer> server_;
    DownloadManager downloads_;
    PostManager::Settings settings_;
};

TEST_F(PostManagerTest, FeedIsSavedAndImagesCached)
{
    auto manager = Load();
    const auto& posts = manager->GetPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].title, "First post");  // the literal "&#160;" is a blank
    EXPECT_EQ(posts[0].url, server_->Url("/news/post/1/"));
    EXPECT_EQ(posts[1].url, "http://example.invalid/x");
    EXPECT_EQ(posts[0].comments, "c");
    EXPECT_EQ(posts[1].when, "w");
    EXPECT_EQ(Saved(), qvtest::ReadFile(www_ / "news/xml/index"));
    EXPECT_FALSE(qvtest::FileExists(storage_ / "banner.xml.new"));

    for (const auto& [index, image, bytes] : {std::make_tuple(0, std::string("/news/img/a.png"), kPictureA),
                                               std::make_tuple(1, std::string("/news/img/b.JPG"), kPictureB)}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(platform::ToNative(posts[index].background), CachePath(image));
        EXPECT_EQ(qvtest::ReadFile(CachePath(image)), bytes);
        EXPECT_EQ(posts[index].imageFileTime, kImageTime);
        EXPECT_EQ(GetCacheFileTime(platform::FromNative(CachePath(image))), kImageTime);
        EXPECT_FALSE(posts[index].imagePending);
        EXPECT_EQ(Methods(image), (Strings{"HEAD", "GET"}));  // one HEAD per image
    }
}

// A feed keeps the posts its switch buttons' row can show: the first ones, in
// order; those beyond are counted in one line. The saved copy is the whole feed.
TEST_F(PostManagerTest, AFeedKeepsAScreenfulOfPostsAndSaysHowManyItLeftOut)
{
    struct Row {
        int feedPosts;
        size_t kept;
        std::string line;  // "" when nothing is left out
    };
    const std::vector<Row> rows = {
        {0, 0, ""},
        {1, 1, ""},
        {15, 15, ""},
        {16, 15, "PostManager::LoadPosts: posts left out beyond the first 15: 1"},
        {100000, 15, "PostManager::LoadPosts: posts left out beyond the first 15: 99985"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.feedPosts);
        std::string xml = "<posts>";
        for (int i = 0; i < row.feedPosts; ++i) xml += "<post><title>" + std::to_string(i) + "</title></post>";
        xml += "</posts>";
        PutFeed(xml);
        qvtest::LogCapture log;
        auto manager = Load();
        const auto& posts = manager->GetPosts();
        ASSERT_EQ(posts.size(), row.kept);
        for (size_t i = 0; i < posts.size(); ++i) EXPECT_EQ(posts[i].title, std::to_string(i));
        EXPECT_EQ(manager->GetFeedPostCount(), static_cast<size_t>(row.feedPosts));
        Strings leftOut;
        for (const std::string& text : log.Texts())
            if (text.find("left out") != std::string::npos) leftOut.push_back(text);
        EXPECT_EQ(leftOut, row.line.empty() ? Strings{} : Strings{row.line});
        EXPECT_EQ(Saved(), xml);
    }
}

// Only the kept posts' pictures are asked for: one HEAD each, one download
// for the picture they share.
TEST_F(PostManagerTest, PostsLeftOutAskForNoPicture)
{
    std::string xml = "<posts>";
    for (int i = 0; i < 40; ++i) xml += "<post><background>/news/img/a.png</background></post>";
    PutFeed(xml + "</posts>");
    auto manager = Load();
    ASSERT_EQ(manager->GetPosts().size(), 15u);
    Strings expected(15, "HEAD");
    expected.push_back("GET");
    Strings methods = Methods("/news/img/a.png");
    std::sort(methods.begin(), methods.end(), [](const std::string& a, const std::string& b) { return a > b; });
    EXPECT_EQ(methods, expected);
}

// A second start with the cache current fetches no image: loaded at once.
TEST_F(PostManagerTest, CurrentCacheStartsNoDownload)
{
    Load();
    server_->ClearRequests();
    PostManager again(downloads_, settings_);
    EXPECT_TRUE(again.IsLoaded());
    EXPECT_EQ(Methods("/news/img/a.png"), Strings{"HEAD"});
    EXPECT_EQ(Methods("/news/img/b.JPG"), Strings{"HEAD"});

    // A newer picture on the server is fetched again.
    PutImage("/news/img/a.png", kPictureA + ", new");
    struct utimbuf times = {kImageTime + 60, kImageTime + 60};
    utime((www_ / "news/img/a.png").c_str(), &times);
    server_->ClearRequests();
    auto third = Load();
    EXPECT_EQ(Methods("/news/img/a.png"), (Strings{"HEAD", "GET"}));
    EXPECT_EQ(qvtest::ReadFile(CachePath("/news/img/a.png")), kPictureA + ", new");
}

struct FeedFailureCase {
    const char* name;
    bool saved;                // a banner.xml from an earlier start exists
    std::vector<ServerRule> rules;
    bool stopServer;
    bool downloaded;           // the feed itself arrived
    bool loads;                // LoadPosts' result
    size_t posts;
};

// The saved copy serves whenever the download brings no document; it is never
// replaced by anything that does not parse.
TEST_F(PostManagerTest, SavedCopyServesWhenTheFeedFails)
{
    const std::string earlier = Feed({{"", "Saved", "from before", "/old/"}});
    ServerRule garbage;
    garbage.path = "/news/xml/";
    garbage.body = "<posts><post><title>cut";
    const std::vector<FeedFailureCase> cases = {
        {"feed answers 500, copy saved", true, {ServerRule::Status("/news/xml/", 500)}, false, false, true, 1},
        {"feed answers 500, no copy", false, {ServerRule::Status("/news/xml/", 500)}, false, false, false, 0},
        {"feed is no XML, copy saved", true, {garbage}, false, true, true, 1},
        {"feed is no XML, no copy", false, {garbage}, false, true, false, 0},
        {"server down, copy saved", true, {}, true, false, true, 1},
    };
    for (const FeedFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir storage;
        Singleton<Core>::Instance()->storagePath = platform::FromNative(storage.path()) + "\\";
        if (c.saved) qvtest::WriteFile(storage / "banner.xml", earlier);
        server_->SetRules(c.rules);
        if (c.stopServer) server_->Stop();

        qvtest::LogCapture log;
        PostManager manager(downloads_, settings_);
        EXPECT_TRUE(manager.IsLoaded());
        ASSERT_EQ(manager.GetPosts().size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(manager.GetPosts()[0].title, "Saved");
        }
        EXPECT_EQ(manager.LoadPosts(), c.loads);
        EXPECT_EQ(log.Contains(LOG_LEVEL_ERROR, "PostManager::LoadPosts failed: invalid XML data loaded"), !c.loads);
        EXPECT_EQ(log.Contains(LOG_LEVEL_INFO, "* Banner loaded."), c.downloaded);
        if (c.saved) {
            EXPECT_EQ(qvtest::ReadFile(storage / "banner.xml"), earlier);
        } else {
            EXPECT_FALSE(qvtest::FileExists(storage / "banner.xml"));
        }
    }
}

// The feed written at exactly size bytes: the posts, then a comment to fill.
std::string FeedOfSize(const std::vector<FeedPost>& posts, size_t size)
{
    const std::string xml = Feed(posts);
    const std::string open = "<!--", close = "-->";
    return xml + open + std::string(size - xml.size() - open.size() - close.size(), 'x') + close;
}

std::string Nested(int depth)
{
    std::string xml = "<posts><post><title>deep</title></post>";
    for (int i = 0; i < depth; ++i) xml += "<n>";
    for (int i = 0; i < depth; ++i) xml += "</n>";
    return xml + "</posts>";
}

struct BoundCase {
    const char* name;
    std::string served;  // the feed file on the server
    std::vector<ServerRule> rules;
    std::string saved;   // banner.xml before the start
    bool stopServer;
    std::string title;   // of the one post kept; "" for none
    std::string line;    // the warning or error that says why
};

// An answer past the feed's bound, a document nested past the parser's, and a
// saved copy past either fail as a failed download does: the saved copy
// serves and stays as it was; a refused saved copy leaves no posts.
TEST_F(PostManagerTest, FeedsPastTheBoundsFailLikeAFailedDownload)
{
    const size_t bound = kNewsFeedMaxBytes;
    const std::string earlier = Feed({{"", "Saved", "from before", "/old/"}});
    const std::string atBound = FeedOfSize({{"", "At the bound", "s", "/u/"}}, bound);
    const std::string pastBound = FeedOfSize({{"", "Past the bound", "s", "/u/"}}, bound + 1);
    const std::string deep = Nested(kNewsFeedMaxDepth);
    const std::string feedUrl = server_->Url("/news/xml/");
    const std::string code63 = "DownloadManager::GetUrlFile failed with code #63. Url: " + feedUrl;
    ServerRule endless;
    endless.path = "/news/xml/";
    endless.body = Feed({{"", "Endless", "s", "/u/"}});
    endless.endless = true;
    // Two GiB promised, one small feed sent, then the connection closes.
    const std::string small = Feed({{"", "Claims two GiB", "s", "/u/"}});
    const ServerRule claims = ServerRule::BrokenBody("/news/xml/", (int64_t{2} << 30) - int64_t(small.size()));
    const std::string deepLine = "Failed parsing \"\": elements nested deeper than 64 at line 1";
    const std::string savedTooLarge = "PostManager::LoadPosts: the saved feed is refused, it holds more than " +
                                      std::to_string(bound) + " bytes: ";
    const std::vector<BoundCase> cases = {
        {"answer at the bound", atBound, {}, earlier, false, "At the bound", ""},
        {"answer one byte past it", pastBound, {}, earlier, false, "Saved", code63},
        {"past it without a length", pastBound, {ServerRule::WithoutContentLength("/news/xml/")}, earlier, false,
         "Saved", code63},
        {"endless answer", small, {endless}, earlier, false, "Saved", code63},
        {"claims two GiB, sends little", small, {claims}, earlier, false, "Saved", code63},
        {"nested past the bound", deep, {}, earlier, false, "Saved", deepLine},
        {"saved copy at the bound, server gone", "", {}, atBound, true, "At the bound", ""},
        {"saved copy past the bound, server gone", "", {}, pastBound, true, "", savedTooLarge},
        {"saved copy nested past the bound, server gone", "", {}, deep, true, "", deepLine},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir storage;
        Singleton<Core>::Instance()->storagePath = platform::FromNative(storage.path()) + "\\";
        qvtest::WriteFile(storage / "banner.xml", c.saved);
        PutFeed(c.served);
        server_->SetRules(c.rules);
        server_->ClearRequests();
        if (c.stopServer) server_->Stop();

        qvtest::LogCapture log;
        PostManager manager(downloads_, settings_);
        Strings titles;
        for (const Post& post : manager.GetPosts()) titles.push_back(post.title);
        EXPECT_EQ(titles, c.title.empty() ? Strings{} : Strings{c.title});
        if (!c.line.empty()) {
            bool said = false;
            for (const std::string& text : log.Texts()) said = said || text.rfind(c.line, 0) == 0;
            EXPECT_TRUE(said) << c.line;
        }
        // Nothing refused replaces the saved copy.
        EXPECT_EQ(qvtest::ReadFile(storage / "banner.xml"), c.title == "At the bound" ? atBound : c.saved);
        // A claim past the bound is never fetched.
        const bool claimsTooMuch = (c.rules.size() == 1 && c.rules[0].brokenBody) || (c.served == pastBound && c.rules.empty());
        if (claimsTooMuch) {
            EXPECT_EQ(Methods("/news/xml/"), Strings{"HEAD"});
        }
    }
}

// With the server gone the saved feed's posts keep their cached pictures.
TEST_F(PostManagerTest, ServerDownKeepsCachedImages)
{
    Load();
    server_->Stop();
    PostManager offline(downloads_, settings_);
    ASSERT_EQ(offline.GetPosts().size(), 2u);
    EXPECT_TRUE(offline.IsLoaded());
    EXPECT_EQ(qvtest::ReadFile(platform::ToNative(offline.GetPosts()[0].background)), kPictureA);
    EXPECT_EQ(qvtest::ReadFile(platform::ToNative(offline.GetPosts()[1].background)), kPictureB);
}

struct ImageFailureCase {
    const char* name;
    ServerRule rule;
    Strings methods;
    DownloadManager::QueueLimits limits = {};
};

// A picture that cannot be fetched leaves no file behind, and loading still ends.
TEST_F(PostManagerTest, FailedImagesLeaveNoFile)
{
    DownloadManager::StallLimits limits;
    limits.lowSpeedSeconds = 1;
    DownloadManager::SetStallLimits(limits);
    ServerRule getFails = ServerRule::Status("/news/img/a.png", 500);
    getFails.method = "GET";
    ServerRule stalls = ServerRule::Status("/news/img/a.png", 200);
    stalls.method = "GET";
    stalls.delayMs = 30000;
    // A picture that would take minutes at 2 bytes a second, and one that never ends.
    ServerRule trickled = ServerRule::Status("/news/img/a.png", 200);
    trickled.method = "GET";
    trickled.body = std::string(1000, 'p');
    trickled.trickleBytesPerSecond = 2;
    ServerRule endless = ServerRule::Status("/news/img/a.png", 200);
    endless.method = "GET";
    endless.endless = true;
    DownloadManager::QueueLimits shortTime;
    shortTime.itemTimeMs = 1500;
    DownloadManager::QueueLimits smallSize;
    smallSize.itemBytes = 100000;
    const std::vector<ImageFailureCase> cases = {
        {"HEAD answers 404", ServerRule::Status("/news/img/a.png", 404), {"HEAD"}},
        {"GET trickles past the time bound", trickled, {"HEAD", "GET"}, shortTime},
        {"GET never ends its reply", endless, {"HEAD", "GET"}, smallSize},
        {"GET answers 500", getFails, {"HEAD", "GET"}},
        {"GET never answers", stalls, {"HEAD", "GET"}},
        {"body cut short", [] {
             ServerRule r = ServerRule::BrokenBody("/news/img/a.png", 50);
             r.method = "GET";
             return r;
         }(), {"HEAD", "GET"}},
    };
    for (const ImageFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir storage;
        Singleton<Core>::Instance()->storagePath = platform::FromNative(storage.path()) + "\\";
        server_->SetRules({c.rule});
        server_->ClearRequests();
        DownloadManager downloads(c.limits);
        auto manager = Load(downloads);
        ASSERT_EQ(manager->GetPosts().size(), 2u);
        EXPECT_EQ(Methods("/news/img/a.png"), c.methods);
        EXPECT_FALSE(qvtest::FileExists(platform::ToNative(manager->GetPosts()[0].background)));
        EXPECT_EQ(qvtest::ReadFile(platform::ToNative(manager->GetPosts()[1].background)), kPictureB);
    }
    DownloadManager::SetStallLimits(DownloadManager::StallLimits());
}

// Two posts with one picture: one download, one file, both posts show it.
TEST_F(PostManagerTest, SharedPictureDownloadedOnce)
{
    PutFeed(Feed({{"/news/img/a.png", "One", "", ""}, {"/news/img/a.png", "Two", "", ""}}));
    auto manager = Load();
    const auto& posts = manager->GetPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].background, posts[1].background);
    EXPECT_EQ(qvtest::ReadFile(platform::ToNative(posts[1].background)), kPictureA);
    EXPECT_EQ(Methods("/news/img/a.png"), (Strings{"HEAD", "HEAD", "GET"}));
}

// Two addresses that differ in letter case only give cache names that differ
// in case only, which the file system takes for one file: the first post's
// download fills it, and both posts show that one whole picture, also at the
// next start, when the second address's copy on the server is newer.
TEST_F(PostManagerTest, PicturesWhoseAddressesDifferInCaseOnlyShareOneDownload)
{
    const std::string other = Text(enginetest::MakeClaimingPng(32, 16)) + "the same address in capitals, other bytes";
    PutImage("/news/img/A.PNG", other);
    struct utimbuf newer = {kImageTime + 60, kImageTime + 60};
    utime((www_ / "news/img/A.PNG").c_str(), &newer);
    PutFeed(Feed({{"/news/img/a.png", "One", "", ""}, {"/news/img/A.PNG", "Two", "", ""}}));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        server_->ClearRequests();
        auto manager = Load();
        const auto& posts = manager->GetPosts();
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_NE(posts[0].background, posts[1].background);
        EXPECT_EQ(ToLower(posts[0].background), ToLower(posts[1].background));
        EXPECT_EQ(Methods("/news/img/a.png"), start == 1 ? (Strings{"HEAD", "GET"}) : Strings{"HEAD"});
        EXPECT_EQ(Methods("/news/img/A.PNG"), Strings{"HEAD"});
        for (const Post& post : posts) EXPECT_EQ(qvtest::ReadFile(platform::ToNative(post.background)), kPictureA);
        Strings files;
        for (const auto& entry : std::filesystem::directory_iterator(storage_.path()))
            if (entry.path().filename() != "banner.xml") files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, Strings{ToLower(PostManager::GetImageCacheName(server_->Url("/news/img/a.png")))});
    }
}

// Arithmetic-coded noise of 2048 x 2048 in twelve scans, ten of them
// refinements over the whole band: about a second of decoding.
const std::vector<uint8_t>& SlowJpeg()
{
    static const std::vector<uint8_t> jpeg =
        enginetest::NoiseJpeg({2048, enginetest::NoiseColour::kGrey, enginetest::NoiseScans::kRefinements, true});
    return jpeg;
}

uint64_t DecodeUnits(const std::vector<uint8_t>& jpeg)
{
    MemoryFile file;
    file.Write(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    file.Seek(0, BaseFile::kFromStart);
    return PictureCost::Of(file, 2048).jpegDecode.Units();  // the posts' bound on a side
}

struct PictureCase {
    const char* name;
    std::string image;  // the picture's path on the server
    std::string bytes;
    std::string refusal;  // the log line's text when refused, "" when kept
};

const std::vector<PictureCase>& PictureCases()
{
    static const std::vector<PictureCase> cases = {
        {"DDS header of 16384 x 16384, no data", "/news/img/big.dds",
         Text(enginetest::MakeDds("DXT1", 16384, 16384, {})), "it claims 16384 x 16384 pixels (at most 2048 a side)"},
        {"DDS of 256 x 256 without its data", "/news/img/short.dds",
         Text(enginetest::MakeDds("DXT1", 256, 256, {})), "it claims 256 x 256 pixels but holds less data"},
        {"PNG claiming 20000 x 20000", "/news/img/big.png", Text(enginetest::MakeClaimingPng(20000, 20000)),
         "it claims 20000 x 20000 pixels (at most 2048 a side)"},
        {"JPEG claiming 4097 x 100", "/news/img/wide.jpg", Text(enginetest::MakeClaimingJpeg(4097, 100)),
         "it claims 4097 x 100 pixels (at most 2048 a side)"},
        {"text named like a picture", "/news/img/text.png", "not a picture", "no header that can be read"},
        {"PNG with a compressed text of 8 MB", "/news/img/ztxt.png",
         Text(enginetest::SolidPng(1, 1, 0xFF000000u, {enginetest::CompressedPngChunk("zTXt", 8000000)})),
         "its chunks beside the picture hold more than 1048576 bytes"},
        {"progressive JPEG of 1000 scans", "/news/img/scans.jpg",
         Text(enginetest::WithEmptyScans(enginetest::SolidJpeg(16, 16, 0xFF000000u, enginetest::JpegLayout::kProgressive),
                                         1000)),
         "it has more than 32 scans"},
        {"JPEG whose decode is charged past half a second", "/news/img/slow.jpg", Text(SlowJpeg()),
         "decoding it would take too long (charged " + std::to_string(DecodeUnits(SlowJpeg())) +
             " units, at most 5000000000)"},
        {"DDS of 24-bit pixels without its data", "/news/img/short24.dds",
         Text(enginetest::UncompressedDds(256, 256, 24, 0)), "it claims 256 x 256 pixels but holds less data"},
        {"DDS of pixels of no known size", "/news/img/bits0.dds", Text(enginetest::MakeDds("", 256, 256, {})),
         "its pixels are of no known size"},
        {"PNG cut short after a text chunk", "/news/img/cut.png",
         // The signature, IHDR and the text chunk, then the end of the file.
         Text(enginetest::SolidPng(1, 1, 0xFF000000u, {enginetest::TextChunk("tEXt")}))
             .substr(0, 8 + 25 + enginetest::TextChunk("tEXt").size()),
         "the file ends before its picture does"},
        {"PNG of 512 x 512", "/news/img/fine.png", Text(enginetest::MakeClaimingPng(512, 512)), ""},
        {"DDS of 512 x 512 with its data", "/news/img/fine.dds",
         Text(enginetest::MakeDds("DXT1", 512, 512, std::vector<uint8_t>(128 * 128 * 8, 0))), ""},
    };
    return cases;
}

// A picture whose header claims too large a size, or cannot be read, goes as
// a failed download goes: no file left, the post shown without it.
TEST_F(PostManagerTest, OversizedPicturesAreRefusedLikeFailedDownloads)
{
    for (const PictureCase& c : PictureCases()) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir storage;
        Singleton<Core>::Instance()->storagePath = platform::FromNative(storage.path()) + "\\";
        PutImage(c.image, c.bytes);
        PutFeed(Feed({{c.image, "One", "", ""}}));
        qvtest::LogCapture log;
        auto manager = Load();
        ASSERT_EQ(manager->GetPosts().size(), 1u);
        const std::string cached = platform::ToNative(manager->GetPosts()[0].background);
        EXPECT_EQ(cached, storage.path() + "/" + ToLower(PostManager::GetImageCacheName(server_->Url(c.image))));
        if (c.refusal.empty()) {
            EXPECT_EQ(qvtest::ReadFile(cached), c.bytes);
            EXPECT_FALSE(log.Contains(LOG_LEVEL_WARNING, "picture refused"));
        } else {
            EXPECT_FALSE(qvtest::FileExists(cached));
            EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "PostManager: picture refused, " + c.refusal + ": " +
                                                            manager->GetPosts()[0].background));
        }
    }
}

// A picture cached by an earlier start is checked before it is shown, also
// with the server gone (the saved feed and the cached file bring it back).
TEST_F(PostManagerTest, OversizedCachedPicturesAreRefusedWithTheServerGone)
{
    std::vector<FeedPost> posts;
    for (const PictureCase& c : PictureCases()) posts.push_back({c.image, c.name, "", ""});
    qvtest::WriteFile(storage_ / "banner.xml", Feed(posts));
    for (const PictureCase& c : PictureCases())
        qvtest::WriteFile(storage_ / ToLower(PostManager::GetImageCacheName(server_->Url(c.image))), c.bytes);
    server_->Stop();

    qvtest::LogCapture log;
    PostManager offline(downloads_, settings_);
    EXPECT_TRUE(offline.IsLoaded());
    ASSERT_EQ(offline.GetPosts().size(), PictureCases().size());
    for (size_t i = 0; i < PictureCases().size(); ++i) {
        const PictureCase& c = PictureCases()[i];
        SCOPED_TRACE(c.name);
        const std::string cached = platform::ToNative(offline.GetPosts()[i].background);
        EXPECT_EQ(offline.GetPosts()[i].title, c.name);
        if (c.refusal.empty()) {
            EXPECT_EQ(qvtest::ReadFile(cached), c.bytes);
        } else {
            EXPECT_FALSE(qvtest::FileExists(cached));
            EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "PostManager: picture refused, " + c.refusal + ": " +
                                                            offline.GetPosts()[i].background));
        }
    }
}

// The pictures the posts show together fit one budget, taken in the posts'
// order: a picture past what is left goes as a failed download goes, and a
// smaller one after it may still fit. Served and cached alike.
TEST_F(PostManagerTest, PicturesPastTheBudgetAreRefusedInThePostsOrder)
{
    // Each keeps 32 MiB once shown and peaks at 48: the second no longer fits.
    const std::string large = Text(enginetest::SolidDxt("DXT1", 2048, 2048, 0));
    const std::vector<std::string> images = {"/news/img/1.dds", "/news/img/2.dds", "/news/img/3.png",
                                             "/news/img/4.dds"};
    PutImage(images[0], large);
    PutImage(images[1], large);
    PutImage(images[2], Text(enginetest::SolidPng(1024, 1024, 0xFF00FF00u)));  // 8 MiB kept, 12 at its peak
    PutImage(images[3], large);
    std::vector<FeedPost> feed;
    for (const std::string& image : images) feed.push_back({image, image, "", ""});
    feed.push_back({images[0], "the first picture again", "", ""});
    PutFeed(Feed(feed));
    // Per post: what is left of the budget when it is refused, or "" when it is kept.
    const std::vector<std::string> leftWhenRefused = {"", "33554432", "", "25165824", ""};
    for (const char* start : {"served", "cached, the server gone"}) {
        SCOPED_TRACE(start);
        if (std::string(start) != "served") {
            for (const std::string& image : images) qvtest::WriteFile(CachePath(image), qvtest::ReadFile(www_ / image));
            server_->Stop();
        }
        qvtest::LogCapture log;
        auto manager = Load();
        const auto& posts = manager->GetPosts();
        ASSERT_EQ(posts.size(), leftWhenRefused.size());
        for (size_t i = 0; i < posts.size(); ++i) {
            SCOPED_TRACE(posts[i].title);
            const bool kept = leftWhenRefused[i].empty();
            EXPECT_EQ(qvtest::FileExists(platform::ToNative(posts[i].background)), kept);
            EXPECT_EQ(log.Contains(LOG_LEVEL_WARNING, "PostManager: picture refused, past the pictures' budget: it "
                                                      "needs 50331648 bytes, " + leftWhenRefused[i] +
                                                          " of 67108864 are left: " + posts[i].background),
                      !kept);
        }
        EXPECT_EQ(log.Count("picture refused"), 2);
    }
}

// The queue is shared: another user's download with the same number is not ours.
TEST_F(PostManagerTest, OtherUsersDownloadsAreIgnored)
{
    ServerRule hold = ServerRule::Status("/news/img/a.png", 200);
    hold.method = "GET";
    hold.delayMs = 30000;
    server_->SetRules({hold});
    PostManager manager(downloads_, settings_);
    ASSERT_TRUE(manager.GetPosts()[0].imagePending);
    DownloadManager::Item foreign("http://127.0.0.1:1/other", new MemoryFile(0), 0);
    foreign.AddRef();  // lives on the stack
    manager.OnImageDownloaded(foreign);
    manager.OnImageDownloadFailed(foreign, 78);
    EXPECT_TRUE(manager.GetPosts()[0].imagePending);
    EXPECT_FALSE(manager.IsLoaded());
}

// Without a storage folder the posts still come from the feed, their links as
// written and no picture fetched.
TEST_F(PostManagerTest, NoStorageFolderFetchesNoImages)
{
    Singleton<Core>::Instance()->storagePath = "";
    qvtest::TempDir work;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    PostManager manager(downloads_, settings_);
    EXPECT_EQ(chdir(previous), 0);
    ASSERT_EQ(manager.GetPosts().size(), 2u);
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_EQ(manager.GetPosts()[0].url, "/news/post/1/");
    EXPECT_EQ(manager.GetPosts()[0].background, "/news/img/a.png");
    EXPECT_EQ(Methods("/news/img/a.png"), Strings{});
}

TEST(PostFeed, FieldsAndElementNames)
{
    IntrusivePtr<MemoryFile> doc(new MemoryFile(0));
    const std::string xml =
        "<feed><post><title>earlier</title><TITLE>Upper&amp;nbsp;case</TITLE><Summary>s&amp;#160;t</Summary>"
        "<other>x</other></post>"
        "<POST><title>not a post</title></POST><post/></feed>";
    doc->Write(xml.data(), static_cast<int32_t>(xml.size()));
    std::vector<Post> posts;
    ASSERT_TRUE(ParseNewsFeed(doc, 1251, posts));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].title, "Upper case");
    EXPECT_EQ(posts[0].summary, "s t");
    EXPECT_EQ(posts[0].background, "");
    EXPECT_EQ(posts[1].title, "");
}

// Titles and summaries keep what their captions can show, cut at a character
// of the code page; the bytes left out are counted.
TEST(PostFeed, TitlesAndSummariesKeepWhatTheirCaptionsShow)
{
    const std::string cyrillic = "\xD0\x96";       // one character, two bytes in UTF-8
    const std::string clef = "\xF0\x9D\x84\x9E";  // one character, four bytes in UTF-8
    auto times = [](const std::string& unit, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += unit;
        return text;
    };
    const size_t title = kNewsTitleMaxChars, summary = kNewsSummaryMaxChars;
    struct Case {
        const char* name;
        int32_t codePage;
        std::string title, summary;  // as the feed sends them (UTF-8)
        std::string keptTitle, keptSummary;
        uint64_t leftOut;
    };
    const std::vector<Case> cases = {
        {"at the bounds", 1251, times("t", title), times("s", summary), times("t", title), times("s", summary), 0},
        {"one past each", 1251, times("t", title + 1), times("s", summary + 1), times("t", title),
         times("s", summary), 2},
        {"a megabyte each", 1252, times("t", 1 << 20), times("s", 1 << 20), times("t", title), times("s", summary),
         2 * (1 << 20) - title - summary},
        {"code page 1251 counts its bytes", 1251, times(cyrillic, title + 10), "", times("\xC6", title), "", 10},
        {"UTF-8 counts characters", 0, times(cyrillic, title + 10), times(clef, summary + 1), times(cyrillic, title),
         times(clef, summary), 10 * 2 + 4},
        {"UTF-8 by its number", 65001, "a" + times(clef, title), "", "a" + times(clef, title - 1), "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<MemoryFile> doc(new MemoryFile(0));
        const std::string xml = "<feed><post><title>" + c.title + "</title><summary>" + c.summary +
                                "</summary><url>/u/</url></post><post><title>whole</title></post></feed>";
        doc->Write(xml.data(), static_cast<int32_t>(xml.size()));
        std::vector<Post> posts;
        NewsFeedCounts counts;
        ASSERT_TRUE(ParseNewsFeed(doc, c.codePage, posts, counts));
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[0].title, c.keptTitle);
        EXPECT_EQ(posts[0].summary, c.keptSummary);
        EXPECT_EQ(posts[0].url, "/u/");
        EXPECT_EQ(posts[1].title, "whole");
        EXPECT_EQ(counts.textBytesLeftOut, c.leftOut);
        EXPECT_EQ(counts.posts, 2u);
    }
}

TEST(PostFeed, FieldIndex)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"background", 0}, {"TITLE", 1}, {"Summary", 2}, {"url", 3}, {"comments", 4}, {"WHEN", 5},
        {"post", -1},      {"", -1},     {"titles", -1},
    };
    for (const auto& [tag, index] : cases) EXPECT_EQ(PostManager::GetFieldIndex(tag), index) << tag;
}

TEST(PostUrls, AbsoluteUrl)
{
    const std::string base = "http://news.example";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"http://a.example/x", "http://a.example/x"},
        {"HTTPS://a.example/x", "HTTPS://a.example/x"},
        {"Http:relative", "Http:relative"},
        {"www.a.example/x", "www.a.example/x"},
        {"/news/1/", "http://news.example/news/1/"},
        {"news/1/", "http://news.example/news/1/"},
        {"//evil.example/x", "http://news.example/evil.example/x"},
        {"x/http://a", "http://news.example/x/http://a"},
        {"ftp://a.example/x", "http://news.example/ftp://a.example/x"},
        {"/", "http://news.example/"},
    };
    for (const auto& [url, absolute] : cases) EXPECT_EQ(PostManager::GetAbsoluteUrl(base, url), absolute) << url;
}

TEST(PostUrls, ImageCacheName)
{
    auto md5 = [](const std::string& text) { return MD5().Hash(text); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"http://h.example/img/A.PNG", md5("http://h.example/img/a.png") + ".PNG"},
        {"http://h.example/img/a.jpeg?size=2.big", md5("http://h.example/img/a.jpeg?size=2.big") + ".jpeg"},
        {"http://h.example/img/a.png#frag.x", md5("http://h.example/img/a.png#frag.x") + ".png"},
        {"http://h.example/img/noext", md5("http://h.example/img/noext")},
        {"http://h.example", md5("http://h.example")},
        {"http://h.example/a.b/c", md5("http://h.example/a.b/c")},
        {"http://h.example/x.123456789", md5("http://h.example/x.123456789")},
        {"http://h.example/x.12345678", md5("http://h.example/x.12345678") + ".12345678"},
        {"http://h.example/x.png/..", md5("http://h.example/x.png/..")},
        {"http://h.example/x.p%2f..", md5("http://h.example/x.p%2f..")},
        {"http://h.example/x.", md5("http://h.example/x.")},
        {"http://h.example/x.p g", md5("http://h.example/x.p g")},
        {"http://h.example/a\\..\\..\\evil.exe", md5("http://h.example/a\\..\\..\\evil.exe") + ".exe"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(PostManager::GetImageCacheName(url), name) << url;
}

}  // namespace
