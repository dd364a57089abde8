// The frame-figures script over recordings of a known rate (a present every
// 10 ms): the frames a second it prints are 100 whether the recording is
// longer than its window or shorter, however long a window is asked for; a
// recording of one frame holds no rate at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/benchmarks/BoundedRun.h"
#include "tests/support/TempDir.h"

namespace benchmarktest {
namespace {

struct Recording {
    std::string name;  // the row's name
    int frames;        // presented 10 ms apart
    std::vector<std::string> args;
    std::string rateLine;  // the last line it prints
};

std::string Name(const testing::TestParamInfo<Recording>& info) { return info.param.name; }
void PrintTo(const Recording& row, std::ostream* out) { *out << row.name; }

class FrameFiguresTest : public testing::TestWithParam<Recording> {};

TEST_P(FrameFiguresTest, PrintsTheRateOfTheFramesRecorded)
{
    const Recording& row = GetParam();
    qvtest::TempDir folder("qv-frame-figures");
    std::string times;
    const int64_t start = int64_t{5000} * 1000000000;  // some time after the machine's start
    for (int i = 0; i < row.frames; ++i) times += std::to_string(start + int64_t{i} * 10000000) + "\n";
    qvtest::WriteFile(folder / "frames.txt", times);

    std::vector<std::string> argv{"/usr/bin/python3", QV_FRAME_FIGURES, folder / "frames.txt"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const RunResult result = RunBounded(argv, {}, 60);
    EXPECT_TRUE(result.ExitedWith(0)) << result.Describe() << "\n" << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "frames: " + std::to_string(row.frames) +
                                 "\nlongest gap after the first frame: " +
                                 (row.frames > 1 ? "0.010 s (from 0.000 s)" : "0.000 s (from 0.000 s)") + "\n" +
                                 row.rateLine + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, FrameFiguresTest,
    testing::Values(
        Recording{"LongerThanItsWindow", 1001, {}, "frames a second over the last 5 s: 100.0"},
        Recording{"ShorterThanItsWindow", 305, {},
                  "frames a second over the whole recording (3.040 s, not longer than the last 5 s): 100.0"},
        Recording{"AsLongAsItsWindow", 301, {"--last", "3"},
                  "frames a second over the whole recording (3.000 s, not longer than the last 3 s): 100.0"},
        Recording{"HugeWindow", 305, {"--last", "1e308"},
                  "frames a second over the whole recording (3.040 s, not longer than the last 1e+308 s): 100.0"},
        Recording{"OneFrame", 1, {}, "frames a second: none, the recording holds a single frame and no time"}),
    Name);

}  // namespace
}  // namespace benchmarktest
