// The benchmarks that need root and a loopback-only namespace of their own,
// each run once with its smallest counts in the test's namespace: it ends with
// 0 and prints each of its figure lines. Its figures are not judged here.
#include "tests/benchmarks/BriefRun.h"

namespace benchmarktest {
namespace {

class NamespaceBenchmarkTest : public testing::TestWithParam<BriefRun> {};

TEST_P(NamespaceBenchmarkTest, RunsAndReports) { ExpectRunsAndReports(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Briefly, NamespaceBenchmarkTest,
    testing::Values(
        BriefRun{"torrent",
                 QV_TORRENT_BENCHMARK,
                 {"--rounds", "1", "--recheck-mib", "1", "--download-mib", "1", "--idle-seconds", "1"},
                 kNoWindow,
                 {"download 1 MiB at 100 Mbit/s / link rate +# +# +# .*",
                  "the same download / aria2c from the same seeder +# +# +# .*",
                  "full recheck of 1 MiB, warm / sha1sum on [0-9]+ allowed cores +# +# +# .*",
                  "peak resident memory \\(VmHWM\\) while checking, MiB +# +# +# .*",
                  "CPU 1 s idle, 1 launcher, 1 finished / bare 1 ms loop +# +# +# .*"},
                 240},
        BriefRun{"startup", QV_STARTUP_BENCHMARK, {"1"}, kNoWindow,
                 {"first frame / anchor +min +# +median +# +max +#",
                  "main screen's first frame / anchor +min +# +median +# +max +#"},
                 180},
        BriefRun{"mainscreen", QV_MAINSCREEN_BENCHMARK, {"1"}, kWindow,
                 {"mainscreen_benchmark: main screen, state 14, 2 posts: # fps",
                  "mainscreen_benchmark: the same loop without a screen: # fps",
                  "mainscreen_benchmark: main screen / empty loop # .*"},
                 120}),
    RowName);

}  // namespace
}  // namespace benchmarktest
