// The posts' pictures through the real launcher against an update server that
// sends what costs the most for what it weighs: fifteen posts with pictures at
// the side bound in each accepted format, DDS headers without their data, PNG
// chunks beside the picture that inflate to gigabytes, JPEGs of thousands of
// scans; each row once served and once from the saved copies with the server
// gone. The launcher's peak stays within that of a usual start, measured in
// the same run, plus 256 MiB, and the main screen comes with its posts.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/TextUtils.h"
#include "launcher/PostManager.h"
#include "launcher/TrackingData.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/launcher_e2e/StartMeasure.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

using enginetest::Bytes;
using enginetest::JpegLayout;

constexpr char kRefused[] = "PostManager: picture refused, ";
constexpr char kPastBudget[] = "PostManager: picture refused, past the pictures' budget";
constexpr long kExtraPeakKb = 256 * 1024;
constexpr int kPosts = 15;
constexpr uint32_t kSide = 2048;
constexpr uint32_t kColour = 0xFF2080C0u;

std::string PictureUrl(const std::string& path) { return "http://127.0.0.1:12180" + path; }

struct Picture {
    std::string path;  // on the server
    Bytes bytes;
};

struct BudgetCase {
    const char* name;
    std::function<std::vector<Picture>()> pictures;
    int refusals;        // lines "picture refused, " in all
    int pastBudget;      // of them, those past the budget
};

// The same picture under n names: n textures, n downloads.
std::vector<Picture> Times(int n, const std::string& stem, const std::string& extension, const Bytes& bytes)
{
    std::vector<Picture> pictures;
    for (int i = 0; i < n; ++i) pictures.push_back({"/news/img/" + stem + std::to_string(i) + extension, bytes});
    return pictures;
}

std::vector<BudgetCase> Cases()
{
    const auto jpeg = [](JpegLayout layout) { return enginetest::SolidJpeg(kSide, kSide, kColour, layout); };
    return {
        // Each picture at the side bound keeps 32 MiB and peaks at 48 or more:
        // the first is shown, the 14 after it are past the budget.
        {"15 PNG of 2048 x 2048", [] { return Times(kPosts, "png", ".png", enginetest::SolidPng(kSide, kSide, kColour)); },
         14, 14},
        {"15 baseline JPEG of 2048 x 2048", [=] { return Times(kPosts, "base", ".jpg", jpeg(JpegLayout::kBaseline)); },
         14, 14},
        {"15 progressive JPEG of 2048 x 2048",
         [=] { return Times(kPosts, "prog", ".jpg", jpeg(JpegLayout::kProgressive)); }, 14, 14},
        {"15 CMYK JPEG of 2048 x 2048", [=] { return Times(kPosts, "cmyk", ".jpg", jpeg(JpegLayout::kCmyk)); }, 14,
         14},
        // Its whole-image coefficients (32 MiB) on top: not even the first fits.
        {"15 progressive CMYK JPEG of 2048 x 2048",
         [=] { return Times(kPosts, "cmykprog", ".jpg", jpeg(JpegLayout::kCmykProgressive)); }, 15, 15},
        {"15 DXT1 of 2048 x 2048",
         [] { return Times(kPosts, "dxt1", ".dds", enginetest::SolidDxt("DXT1", kSide, kSide, 0x07E0)); }, 14, 14},
        {"15 DXT5 of 2048 x 2048",
         [] { return Times(kPosts, "dxt5", ".dds", enginetest::SolidDxt("DXT5", kSide, kSide, 0x07E0)); }, 14, 14},
        // Its 16 MiB of data held twice while it is read: not even the first fits.
        {"15 uncompressed 32-bit DDS of 2048 x 2048",
         [] { return Times(kPosts, "raw", ".dds", enginetest::UncompressedDds(kSide, kSide, 32)); }, 15, 15},
        {"15 uncompressed 32-bit DDS of 1024 x 1024",
         [] { return Times(kPosts, "raw1k", ".dds", enginetest::UncompressedDds(1024, 1024, 32)); }, 9, 9},
        {"15 uncompressed DDS headers of 2048 x 2048 of each layout, data short or absent",
         [] {
             std::vector<Picture> pictures;
             const uint32_t layouts[4] = {8, 16, 24, 32};  // bits a pixel
             for (int i = 0; i < kPosts; ++i) {
                 // The first eight without data, the others one byte short.
                 const uint32_t bits = layouts[i % 4];
                 const size_t data = i < 8 ? 0 : static_cast<size_t>(kSide) * kSide * bits / 8 - 1;
                 pictures.push_back({"/news/img/short" + std::to_string(i) + ".dds",
                                     enginetest::UncompressedDds(kSide, kSide, bits, data)});
             }
             return pictures;
         },
         15, 0},
        {"a PNG of 1 x 1 with 200 compressed texts of 7.9 MB",
         [] {
             const Bytes text = enginetest::CompressedPngChunk("zTXt", 7900000);
             return std::vector<Picture>{{"/news/img/texts.png",
                                          enginetest::SolidPng(1, 1, kColour, std::vector<Bytes>(200, text))}};
         },
         1, 0},
        {"a PNG of 1 x 1 with 100 compressed international texts, a profile and a private chunk",
         [] {
             std::vector<Bytes> chunks(100, enginetest::CompressedPngChunk("iTXt", 7900000));
             chunks.push_back(enginetest::CompressedPngChunk("iCCP", 7900000));
             chunks.push_back(enginetest::PngChunk("prVt", Bytes(8u << 20, 0)));
             return std::vector<Picture>{{"/news/img/chunks.png", enginetest::SolidPng(1, 1, kColour, chunks)}};
         },
         1, 0},
        {"a progressive JPEG of 2048 x 2048 with 10,000 empty scans",
         [=] {
             return std::vector<Picture>{
                 {"/news/img/scans.jpg", enginetest::WithEmptyScans(jpeg(JpegLayout::kProgressive), 10000)}};
         },
         1, 0},
        {"a progressive CMYK JPEG of 1024 x 1024 with 10,000 empty scans",
         [] {
             return std::vector<Picture>{
                 {"/news/img/cmykscans.jpg",
                  enginetest::WithEmptyScans(enginetest::SolidJpeg(1024, 1024, kColour, JpegLayout::kCmykProgressive),
                                             10000)}};
         },
         1, 0},
    };
}

std::string FeedOf(const std::vector<Picture>& pictures)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    for (size_t i = 0; i < pictures.size(); ++i)
        xml += "<post><background>" + pictures[i].path + "</background><title>Post " + std::to_string(i) +
               "</title><summary>s</summary><url>/news/" + std::to_string(i) + "/</url></post>\n";
    return xml + "</posts>\n";
}

void ExpectWithinBounds(const BudgetCase& c, const std::vector<Picture>& pictures, const StartFigures& start,
                        long limitKb, const std::string& how)
{
    std::cout << "[ " << c.name << ", " << how << " ] launcher " << start.pid << ", peak " << start.peakKb
              << " kB (limit " << limitKb << "), first post after " << start.seconds << " s" << std::endl;
    EXPECT_TRUE(start.shown) << "no post shown within " << kMainScreenSeconds << " s";
    EXPECT_GT(start.peakKb, 0);
    EXPECT_LE(start.peakKb, limitKb);
    EXPECT_EQ(CountIn(start.lines, "* is_first_start: false"), 1);
    EXPECT_EQ(CountIn(start.lines, "is_jpeg_crashed: 1"), 0);
    EXPECT_EQ(CountIn(start.lines, kRefused), c.refusals);
    EXPECT_EQ(CountIn(start.lines, kPastBudget), c.pastBudget);
    EXPECT_EQ(CountIn(start.lines, "Posts count: " + std::to_string(pictures.size())), 1);
}

TEST(LauncherPictureBudgetE2E, PicturesCostWhatTheyWeighServedAndSaved)
{
    LauncherWorld world("picture_budget");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    // A returning user: the posts are built (a first start shows none).
    ASSERT_TRUE(TrackingData(Constants::kGameTitle, Constants::kServerBase).StoreState(TrackingData::kLaunched));

    const StartFigures usual = StartUntilPostsShown(world, 0);
    ASSERT_TRUE(usual.shown);
    ASSERT_GT(usual.peakKb, 0);
    const long limitKb = usual.peakKb + kExtraPeakKb;
    std::cout << "usual start: peak " << usual.peakKb << " kB, first post after " << usual.seconds << " s"
              << std::endl;

    const std::vector<BudgetCase> cases = Cases();
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", served");
        const std::vector<Picture> pictures = c.pictures();
        for (const Picture& picture : pictures) enginetest::WriteBytes(swarm.WwwDir() + picture.path, picture.bytes);
        qvtest::WriteFile(swarm.WwwDir() + "/news/xml/index", FeedOf(pictures));
        ExpectWithinBounds(c, pictures, StartUntilPostsShown(world, limitKb), limitKb, "served");
        for (const Picture& picture : pictures) std::remove((swarm.WwwDir() + picture.path).c_str());
    }

    // The saved copies with the server gone: the saved feed names the
    // pictures, each in the cache as an earlier start may have left it.
    swarm.Server().Stop();
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", saved");
        const std::vector<Picture> pictures = c.pictures();
        qvtest::WriteFile(world.LauncherStorage() + "/banner.xml", FeedOf(pictures));
        for (const Picture& picture : pictures)
            enginetest::WriteBytes(
                world.LauncherStorage() + "/" + ToLower(PostManager::GetImageCacheName(PictureUrl(picture.path))),
                picture.bytes);
        const StartFigures saved = StartUntilPostsShown(world, limitKb);
        EXPECT_EQ(CountIn(saved.lines, "* Banner loaded."), 0);
        ExpectWithinBounds(c, pictures, saved, limitKb, "saved, the server gone");
        for (const Picture& picture : pictures)
            std::remove(
                (world.LauncherStorage() + "/" + ToLower(PostManager::GetImageCacheName(PictureUrl(picture.path))))
                    .c_str());
    }
}

}  // namespace
}  // namespace launchertest
