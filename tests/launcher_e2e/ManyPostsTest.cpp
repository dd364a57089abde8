// The launcher end to end with a news feed of 100,000 posts, a small answer
// that once cost the launcher gigabytes and a long freeze: it keeps a
// screenful of posts, says how many it left out, and its peak memory stays
// near that of a start with the usual two posts, measured in the same test.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "core/Constants.h"
#include "launcher/TrackingData.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/launcher_e2e/StartMeasure.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

// Far above what a 2.9 MB feed needs held a few times over and its screenful
// of posts built (a few MB), far below the 3.7 GB and more that the whole feed
// built into widgets took in the sanitizer build.
constexpr long kExtraPeakKb = 256 * 1024;

std::string FeedOfTitles(int posts)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    for (int i = 0; i < posts; ++i) xml += "<post><title>x</title></post>";
    return xml + "</posts>\n";
}

TEST(LauncherManyPostsE2E, AFeedOfAHundredThousandPostsShowsAScreenfulWithinTheMemoryOfAUsualStart)
{
    LauncherWorld world("many_posts");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    // A returning user: the posts are built (a first start shows none).
    ASSERT_TRUE(TrackingData(Constants::kGameTitle, Constants::kServerBase).StoreState(TrackingData::kLaunched));

    const StartFigures usual = StartUntilPostsShown(world, 0);
    ASSERT_TRUE(usual.shown);
    ASSERT_GT(usual.peakKb, 0);
    EXPECT_EQ(world.CountInLog("* is_first_start: false"), 1);
    EXPECT_EQ(world.CountInLog("Posts count: 2"), 1);

    qvtest::WriteFile(swarm.WwwDir() + "/news/xml/index", FeedOfTitles(100000));
    const long limitKb = usual.peakKb + kExtraPeakKb;
    const StartFigures many = StartUntilPostsShown(world, limitKb);
    std::cout << "peak kB: usual " << usual.peakKb << ", 100000 posts " << many.peakKb
              << "; seconds to the first post: usual " << usual.seconds << ", 100000 posts " << many.seconds
              << std::endl;
    EXPECT_TRUE(many.shown) << "no post shown within " << kMainScreenSeconds << " s";
    EXPECT_GT(many.peakKb, 0);
    EXPECT_LE(many.peakKb, limitKb);
    // The posts kept; the line of those left out says the rest.
    EXPECT_EQ(world.CountInLog("Posts count: 15"), 1);
    EXPECT_EQ(world.CountInLog("PostManager::LoadPosts: posts left out beyond the first 15: 99985"), 1);
}

}  // namespace
}  // namespace launchertest
