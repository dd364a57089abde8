// Display modes filtered and sorted from an injected display.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/ScreenResolution.h"
#include "tests/support/FakeDisplay.h"

using namespace enginetest;
using platform::DisplayMode;
using qvtest::FakeDisplay;

namespace {

// Checks which display modes ScreenResolution offers. The first two tests put a FakeDisplay behind
// a ScopedSeam before they construct ScreenResolution, because its constructor is what reads the
// display; the last test goes without a seam. The expected lists hold landscape sizes from 800 x
// 600 up to the desktop's, one row per size, in ascending order. AsRows turns the modes into plain
// rows of width, height and rate, which EXPECT_EQ can compare and print.
std::vector<std::vector<int32_t>> AsRows(const std::vector<DisplayMode>& modes)
{
    std::vector<std::vector<int32_t>> rows;
    for (const DisplayMode& m : modes) rows.push_back({m.width, m.height, m.refreshRate});
    return rows;
}

}  // namespace

TEST(ScreenModesTest, FilterAndSort)
{
    struct Case {
        const char* name;
        bool hasDesktop;
        DisplayMode desktop;
        std::vector<DisplayMode> modes;
        std::vector<std::vector<int32_t>> expected;
    };
    // In the first row 1920 x 1080 is listed at 60 and 59 Hz and comes back once, at 60; 640 x 480
    // is too small and 768 x 1024 is upright. In the second, four modes each miss a bound by one
    // pixel: 1025 wide, 769 high, 799 wide and 599 high.
    const std::vector<Case> cases = {
        {"desktop 1920x1080",
         true,
         {1920, 1080, 60},
         {{1920, 1080, 60}, {1920, 1080, 59}, {1280, 1024, 60}, {640, 480, 60}, {768, 1024, 60}},
         {{1280, 1024, 60}, {1920, 1080, 60}}},
        {"bounds are inclusive",
         true,
         {1024, 768, 75},
         {{1024, 768, 75}, {800, 600, 60}, {1025, 700, 60}, {1000, 769, 60}, {799, 600, 60}, {900, 599, 60}},
         {{800, 600, 60}, {1024, 768, 75}}},
        {"square modes are not landscape", true, {1920, 1200, 60}, {{1024, 1024, 60}, {1200, 1200, 60}}, {}},
        {"sorted by width then height",
         true,
         {2560, 1440, 60},
         {{1920, 1200, 60}, {1280, 720, 60}, {1920, 1080, 60}, {1280, 1024, 60}, {2560, 1440, 144}},
         {{1280, 720, 60}, {1280, 1024, 60}, {1920, 1080, 60}, {1920, 1200, 60}, {2560, 1440, 144}}},
        // Without a desktop mode the desktop is taken as 800 × 600.
        {"no desktop mode", false, {}, {{1024, 768, 60}, {800, 600, 60}}, {{800, 600, 60}}},
        {"no modes", true, {1920, 1080, 60}, {}, {}},
    };
    for (const Case& c : cases) {
        FakeDisplay display;
        display.hasDesktop = c.hasDesktop;
        display.desktop = c.desktop;
        display.modes = c.modes;
        platform::ScopedSeam<platform::Display> seam(display);
        ScreenResolution resolution;
        EXPECT_EQ(c.expected, AsRows(resolution.GetModes())) << c.name;
        // Counted while resolution is still alive, so the one quit cannot come from its
        // destructor.
        EXPECT_EQ(1, display.inits) << c.name;
        EXPECT_EQ(1, display.quits) << c.name;
    }
}

TEST(ScreenModesTest, HasModeAndTheLogLines)
{
    FakeDisplay display;
    display.desktop = {1600, 900, 59};
    display.modes = {{1600, 900, 59}, {1280, 720, 60}};
    platform::ScopedSeam<platform::Display> seam(display);
    LogCapture log;
    ScreenResolution resolution;
    EXPECT_EQ(1, log.Count("ScreenResolution::ScreenResolution: Desktop: 1600x900 59Hz"));
    EXPECT_TRUE(resolution.HasMode(1280, 720));
    EXPECT_TRUE(resolution.HasMode(1600, 900));
    EXPECT_FALSE(resolution.HasMode(1024, 768));
    // A listed mode with its sides swapped does not match.
    EXPECT_FALSE(resolution.HasMode(720, 1280));

    FakeDisplay empty;
    empty.numModes = 0;
    platform::ScopedSeam<platform::Display> noModes(empty);
    // Leaves only the second construction's lines for the exact comparison of errors below.
    log.Clear();
    ScreenResolution none;
    EXPECT_TRUE(none.GetModes().empty());
    EXPECT_EQ(std::vector<std::string>{"ScreenResolution::ScreenResolution no display here"}, log.Errors());
}

// The real display under the headless driver: one desktop mode, at most one mode.
TEST(ScreenModesTest, HeadlessDisplayAnswers)
{
    int32_t w = 0, h = 0;
    ASSERT_TRUE(platform::GetDesktopSize(w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    ScreenResolution resolution;
    // An empty list passes too.
    EXPECT_LE(resolution.GetModes().size(), 1u);
}
