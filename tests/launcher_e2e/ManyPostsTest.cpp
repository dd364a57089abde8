// The launcher end to end with a news feed of 100,000 posts, a small answer
// that once cost the launcher gigabytes and a long freeze: it keeps a
// screenful of posts, says how many it left out, and its peak memory stays
// near that of a start with the usual two posts, measured in the same test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "core/Constants.h"
#include "launcher/TrackingData.h"
#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

using Clock = std::chrono::steady_clock;

// The end of the post build: its last step shows the first post.
constexpr char kPostsShown[] = "MainScreen::SwitchToPost: 0";
// A safety limit, not a speed measure: a start with two posts takes a few
// seconds in the sanitizer build, half a minute on a machine under load.
constexpr int kMainScreenSeconds = 240;
// Far above what a 2.9 MB feed needs held a few times over and its screenful
// of posts built (a few MB), far below the 3.7 GB and more that the whole feed
// built into widgets took in the sanitizer build.
constexpr long kExtraPeakKb = 256 * 1024;

// The process's peak resident size (VmHWM) in kB; -1 when it cannot be read.
long PeakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

struct StartFigures {
    bool shown = false;
    long peakKb = -1;
    double seconds = 0;
};

// Starts the launcher and waits until it shows its first post, or its peak
// passed peakLimitKb (when above 0), or the safety limit ran out; the peak is
// read while the launcher still runs. The launcher is ended on return.
StartFigures StartUntilPostsShown(LauncherWorld& world, long peakLimitKb)
{
    StartFigures figures;
    const int before = world.CountInLog(kPostsShown);
    const Clock::time_point start = Clock::now();
    auto launcher = world.StartLauncher();
    agenttest::WaitFor(
        [&] {
            world.ShootNewStates();
            figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher->Pid()));
            figures.shown = world.CountInLog(kPostsShown) > before;
            return figures.shown || !launcher->Running() || (peakLimitKb > 0 && figures.peakKb > peakLimitKb);
        },
        kMainScreenSeconds);
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.peakKb = std::max(figures.peakKb, PeakResidentKb(launcher->Pid()));
    return figures;
}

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
    EXPECT_EQ(world.CountInLog("Posts count: 100000"), 1);
    EXPECT_EQ(world.CountInLog("PostManager::LoadPosts: posts left out beyond the first 15: 99985"), 1);
}

}  // namespace
}  // namespace launchertest
