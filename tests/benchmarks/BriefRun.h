#pragma once
// A benchmark's shortest run as the suite makes it: its smallest counts, the
// environment of its command in the README, the figure lines it must print
// (one pattern each; what they say is left alone) and the time it may take.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace benchmarktest {

struct BriefRun {
    std::string name;  // the row's name
    std::string program;
    std::vector<std::string> args;
    bool window = false;  // it opens a window: WindowEnvironment()
    // Each a pattern (ECMAScript) a whole line must match, "#" standing for a
    // number as the benchmarks print one ("12", "0.031").
    std::vector<std::string> figures;
    int boundSeconds = 60;
};

// What the window benchmarks' commands set: the offscreen window, no sound,
// two rasteriser threads, Mesa's software renderer. In the sanitizer build
// their leaks are not checked, as the launcher's are not in its end-to-end
// tests: the software GL driver's generated code keeps a few bytes to the
// end under frames no suppression can name. The suites on a window in one
// process check the engine's and the toolkit's.
std::vector<std::string> WindowEnvironment();
constexpr bool kWindow = true;
constexpr bool kNoWindow = false;

// It ends with 0 within its bound and prints a line matching each pattern.
void ExpectRunsAndReports(const BriefRun& run);

inline std::string RowName(const testing::TestParamInfo<BriefRun>& info) { return info.param.name; }
// A row is shown by its name (in the test's name too), not by its bytes.
inline void PrintTo(const BriefRun& run, std::ostream* out) { *out << run.name; }

}  // namespace benchmarktest
