// Command lines a benchmark cannot use end it at once with the usage line and
// 64, before it opens a window or a namespace is needed; the engine
// benchmark's runs script and the frame-figures script refuse theirs likewise,
// and the latter names a file it cannot read.
#include <gtest/gtest.h>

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
};

std::string Name(const testing::TestParamInfo<Refusal>& info) { return info.param.name; }
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class RefusedArgumentsTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedArgumentsTest, EndsAtOnceSayingWhy)
{
    const Refusal& row = GetParam();
    const RunResult result = RunBounded(row.argv, {}, 60);
    EXPECT_TRUE(result.ExitedWith(row.status)) << result.Describe() << "\n" << result.errors;
    EXPECT_NE(result.errors.find(row.says), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Traceback"), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
}

const std::string kUsage = "usage: ";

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
                "frame_figures.py: cannot read /nonexistent/frames.txt"}),
    Name);

}  // namespace
}  // namespace benchmarktest
