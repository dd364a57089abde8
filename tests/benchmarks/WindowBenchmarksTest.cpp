// The benchmarks that need neither root nor a namespace, each run once with
// its smallest counts (the window ones on the offscreen window): it ends with
// 0 and prints each of its figure lines. Its figures are not judged here.
#include "tests/benchmarks/BriefRun.h"

namespace benchmarktest {
namespace {

// Holds no state: each row starts a process of its own, so rows share nothing through the fixture.
// The row's name becomes part of the test's name, as in
// Briefly/WindowBenchmarkTest.RunsAndReports/engine, so names must be unique and made of letters,
// digits and underscores.
class WindowBenchmarkTest : public testing::TestWithParam<BriefRun> {};

// The check inside is an EXPECT in a plain function, so a failure is recorded against the row
// being run and the other rows still run.
TEST_P(WindowBenchmarkTest, RunsAndReports) { ExpectRunsAndReports(GetParam()); }

// Numbers written out in a pattern must match exactly, and some repeat the arguments: gui's second
// "1" is why its lines end in "(1 samples)", and node's first "1" gives "median of 1". Change such
// an argument and its pattern together. Other fixed numbers are real checks: of editbox's 60560
// bytes with short resets, 60000 must be kept and 560 cut. In " +#" the plus repeats the space,
// which allows for padded columns. Neighbouring string literals without a comma form one pattern;
// a comma added there would demand two lines.
INSTANTIATE_TEST_SUITE_P(
    Briefly, WindowBenchmarkTest,
    testing::Values(
        BriefRun{"engine", QV_ENGINE_BENCHMARK, {"1", "1"}, kWindow,
                 {"engine_benchmark: 2000 quads +engine +# fps, anchor +# fps \\(over all turns\\), "
                  "engine/anchor # .*",
                  "engine_benchmark: main screen +engine +# fps, anchor +# fps \\(over all turns\\), "
                  "engine/anchor # .*"},
                 180},
        BriefRun{"scene", QV_SCENE_BENCHMARK, {"1", "1"}, kWindow,
                 {"scene_benchmark: anchor .* # fps", "scene_benchmark: scene .* # fps, scene/anchor #",
                  "scene_benchmark: per scene frame update # ms, render # ms .*, present # ms"},
                 180},
        BriefRun{"gui", QV_GUI_BENCHMARK, {"1", "1"}, kWindow,
                 {"gui_benchmark: 500 captioned buttons.*: # fps",
                  "gui_benchmark: release to click callback, 100 fps: median # ms, worst # ms \\(1 samples\\)",
                  "gui_benchmark: release to click callback, uncapped: median # ms, worst # ms \\(1 samples\\)"},
                 180},
        BriefRun{"widget", QV_WIDGET_BENCHMARK, {"1", "1"}, kWindow,
                 {"widget_benchmark: turn 1, the same screen without a widget: # fps",
                  "widget_benchmark: list of 10000 items.* / the same screen without it: min #, median #, max # .*",
                  "widget_benchmark: grid of 10000 items.* / the same screen without it: min #, median #, max # .*",
                  "widget_benchmark: single column of 10000 rows.* / the same screen without it: min #, median #, "
                  "max # .*"},
                 240},
        BriefRun{"editbox", QV_EDITBOX_BENCHMARK, {"1"}, kWindow,
                 {"anchors: std::string copy # ms, markup text node # ms",
                  "GUIEditBox::SetText: # ms = # x copy = # x markup node",
                  "one character typed in the middle: # ms = # x copy = # x markup node",
                  "60000 coloured bytes as the box writes them: limit 60000 # ms, no limit # ms, ratio #; "
                  "kept 60000 of the 60000 bytes the whole text is written as, 0 cut",
                  "60000 coloured bytes with short resets: limit 60000 # ms, no limit # ms, ratio #; "
                  "kept 60000 of the 60560 bytes the whole text is written as, 560 cut"},
                 180},
        BriefRun{"text", QV_TEXT_BENCHMARK, {"1"}, kWindow,
                 {"LayoutMarkupText: # ms, CreateMarkupTextNode: # ms",
                  "drawing: 1 frames, # fps, # glyphs per second"},
                 180},
        BriefRun{"node", QV_NODE_BENCHMARK, {"1", "1"}, kNoWindow,
                 {"load \\(read, parse, build\\), median of 1: # ms", "GetNode copy, median of 1: # ms",
                  "GetNode copy re-timed, median of 1: # ms"},
                 180},
        // The picture check's figures, one line per picture, then the JPEG
        // rows of noise and the decode charge's costs per unit.
        BriefRun{"picture", QV_PICTURE_BENCHMARK, {"1"}, kNoWindow,
                 {".* MiB: read +# ms/MiB, check and decode .* x read",
                  ".* MiB: read +# ms/MiB, check \\(refused\\) .* x read",
                  ".* MiB: decode +# ms/MiB .* x read; charged +# ms, accepted",
                  ".* MiB: decode +# ms/MiB .* x read; charged +# ms, refused",
                  "Huffman byte .*; weight +# units = +# ns", "arithmetic byte .*; weight +# units = +# ns",
                  "coefficient visit .*; weight +# units = +# ns", "pixel .*; weight +# units = +# ns",
                  ".* entropy-coded bytes, .* visits, .* pixels: decode +# ms, charge at measured costs .* ms"},
                 180}),
    RowName);

}  // namespace
}  // namespace benchmarktest
