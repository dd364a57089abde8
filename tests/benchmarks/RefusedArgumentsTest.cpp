// Command lines a benchmark cannot use end it at once with the usage line and
// 64, before it opens a window or a namespace is needed; the engine
// benchmark's runs script and the frame-figures script refuse theirs likewise,
// and the latter names a file it cannot read. A benchmark that needs a
// namespace of its own ends at once outside one (this test runs in the
// machine's). The fuzz script refuses its run time, the picture seeds' script
// its arguments, and the stand-in server's tools theirs, each before it sets
// up, writes or starts anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/benchmarks/BoundedRun.h"

namespace benchmarktest {
namespace {

struct Refusal {
    std::string name;  // the row's name
    std::vector<std::string> argv;
    int status;
    std::string says;  // on standard error
    std::vector<std::string> environment = {};  // "NAME=value" set for the run
};

std::string Name(const testing::TestParamInfo<Refusal>& info) { return info.param.name; }
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class RefusedArgumentsTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedArgumentsTest, EndsAtOnceSayingWhy)
{
    const Refusal& row = GetParam();
    const RunResult result = RunBounded(row.argv, row.environment, 60);
    EXPECT_TRUE(result.ExitedWith(row.status)) << result.Describe() << "\n" << result.errors;
    EXPECT_NE(result.errors.find(row.says), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Traceback"), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
}

const std::string kUsage = "usage: ";
const std::string kPython = "/usr/bin/python3";
const std::string kServerTools = QV_UPDATE_SERVER_TOOLS;
const std::string kFuzzSeconds = "fuzz: QV_FUZZ_SECONDS must be a whole number of seconds from 1 to 999999999, not ";
// Nothing can be made below /proc, not even by root: a tool that went on would fail there.
const std::string kNowhere = "/proc/qv-refused";
const std::string kTracker = "http://127.0.0.1:12180/announce";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedArgumentsTest,
    testing::Values(
        Refusal{"SceneNoFrames", {QV_SCENE_BENCHMARK, "0"}, 64, kUsage + "scene_benchmark [frames per turn [turns]]"},
        Refusal{"SceneNoTurns", {QV_SCENE_BENCHMARK, "1", "0"}, 64, kUsage + "scene_benchmark"},
        Refusal{"EngineNoFrames", {QV_ENGINE_BENCHMARK, "0"}, 64,
                kUsage + "engine_benchmark [frames per turn [turns]]"},
        Refusal{"EngineWord", {QV_ENGINE_BENCHMARK, "x"}, 64, "frames per turn takes a whole number of 1 or more"},
        Refusal{"EngineTooMany", {QV_ENGINE_BENCHMARK, "1", "1", "1"}, 64, "one argument too many"},
        Refusal{"EngineRunsNone", {"/bin/bash", QV_ENGINE_RUNS, "0"}, 64, kUsage + "runs.sh [runs [benchmark binary]]"},
        Refusal{"GuiWord", {QV_GUI_BENCHMARK, "x"}, 64, kUsage + "gui_benchmark [seconds [samples]]"},
        Refusal{"GuiFraction", {QV_GUI_BENCHMARK, "0.5"}, 64, kUsage + "gui_benchmark"},
        Refusal{"WidgetNoTurns", {QV_WIDGET_BENCHMARK, "1", "0"}, 64, kUsage + "widget_benchmark"},
        Refusal{"EditBoxNegative", {QV_EDITBOX_BENCHMARK, "-1"}, 64, kUsage + "editbox_benchmark [runs]"},
        Refusal{"TextNoFrames", {QV_TEXT_BENCHMARK, "0"}, 64, kUsage + "text_benchmark [frames]"},
        Refusal{"NodeWord", {QV_NODE_BENCHMARK, "1", "x"}, 64, kUsage + "node_benchmark [loads [copies]]"},
        Refusal{"PictureNoTurns", {QV_PICTURE_BENCHMARK, "0"}, 64, kUsage + "picture_benchmark [turns]"},
        Refusal{"StartupWord", {QV_STARTUP_BENCHMARK, "x"}, 64, kUsage + "startup_benchmark [rounds]"},
        Refusal{"StartupModeAndRounds", {QV_STARTUP_BENCHMARK, "--launcher", "1"}, 64, kUsage + "startup_benchmark"},
        Refusal{"MainScreenNoSeconds", {QV_MAINSCREEN_BENCHMARK, "0"}, 64, kUsage + "mainscreen_benchmark [seconds]"},
        Refusal{"TorrentNoRounds", {QV_TORRENT_BENCHMARK, "--rounds", "0"}, 64, kUsage + "torrent_benchmark"},
        Refusal{"TorrentUnknown", {QV_TORRENT_BENCHMARK, "--turns", "1"}, 64, "unknown option"},
        Refusal{"FiguresNoWindow", {"/usr/bin/python3", QV_FRAME_FIGURES, "--last", "0", "/dev/null"}, 64,
                kUsage + "frame_figures.py"},
        Refusal{"FiguresNegativeWindow", {"/usr/bin/python3", QV_FRAME_FIGURES, "--last", "-1", "/dev/null"}, 64,
                "--last"},
        Refusal{"FiguresMissingFile",
                {"/usr/bin/python3", QV_FRAME_FIGURES, "/nonexistent/frames.txt"},
                1,
                "frame_figures.py: cannot read /nonexistent/frames.txt"},
        Refusal{"StartupOutsideANamespace", {QV_STARTUP_BENCHMARK}, 1,
                "network namespace; run through scripts/netns-run.sh"},
        Refusal{"StartupRoundsOutsideANamespace", {QV_STARTUP_BENCHMARK, "1"}, 1,
                "network namespace; run through scripts/netns-run.sh"},
        Refusal{"FuzzNoSeconds", {"/bin/bash", QV_FUZZ_SCRIPT}, 64, kFuzzSeconds + "\"0\"", {"QV_FUZZ_SECONDS=0"}},
        Refusal{"FuzzWord", {"/bin/bash", QV_FUZZ_SCRIPT}, 64, kFuzzSeconds + "\"abc\"", {"QV_FUZZ_SECONDS=abc"}},
        Refusal{"FuzzNegative", {"/bin/bash", QV_FUZZ_SCRIPT}, 64, kFuzzSeconds + "\"-1\"", {"QV_FUZZ_SECONDS=-1"}},
        Refusal{"PictureSeedsTooMany", {kPython, QV_PICTURE_SEEDS, kNowhere, "again"}, 64,
                "make-picture-seeds.py: unrecognized arguments: again"},
        Refusal{"ServerNegativePort", {kPython, kServerTools + "/server.py", "--root", "/", "--port", "-1"}, 2,
                "server.py: error: argument --port: takes a port from 0 to 65535"},
        Refusal{"ServerMissingRoot", {kPython, kServerTools + "/server.py", "--root", "/nonexistent", "--port", "0"},
                2, "server.py: error: argument --root: '/nonexistent' is not a folder"},
        Refusal{"SeederMissingManifest", {kPython, kServerTools + "/seeder.py", "--manifest", "/nonexistent.json"}, 1,
                "seeder: cannot read the manifest /nonexistent.json: No such file or directory"},
        Refusal{"SeederNoManifest", {kPython, kServerTools + "/seeder.py", "--manifest", "/dev/null"}, 1,
                "seeder: /dev/null is not a manifest make_content.py wrote"},
        Refusal{"ContentNoTracker", {kPython, kServerTools + "/make_content.py", "--out", kNowhere}, 2,
                "make_content.py: error: the following arguments are required: --tracker"},
        Refusal{"ContentNoDataFiles",
                {kPython, kServerTools + "/make_content.py", "--out", kNowhere, "--tracker", kTracker, "--data-files",
                 "0"},
                2,
                "make_content.py: error: argument --data-files: takes a whole number of 1 or more, not '0'"},
        Refusal{"ContentNoDataSize",
                {kPython, kServerTools + "/make_content.py", "--out", kNowhere, "--tracker", kTracker, "--data-size",
                 "0"},
                2,
                "make_content.py: error: argument --data-size: takes a size in bytes of 1 or more"}),
    Name);

// Asked for its usage, the picture seeds' script prints it and writes no seeds
// (into a folder named "--help", say).
TEST(PictureSeedsScriptTest, HelpPrintsTheUsageAndWritesNothing)
{
    const RunResult result = RunBounded({kPython, QV_PICTURE_SEEDS, "--help"}, {}, 60);
    const bool made = std::filesystem::exists("--help");
    std::error_code ignored;
    std::filesystem::remove_all("--help", ignored);
    EXPECT_TRUE(result.ExitedWith(0)) << result.Describe() << "\n" << result.errors;
    EXPECT_NE(result.output.find("usage: make-picture-seeds.py [-h] [folder]"), std::string::npos) << result.output;
    EXPECT_FALSE(made);
}

}  // namespace
}  // namespace benchmarktest
