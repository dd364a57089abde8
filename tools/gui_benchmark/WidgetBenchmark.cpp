// The list and the grid on the real frame loop at 945 × 500, each frame
// finished by a one-pixel read-back: frames per second while a widget of 10000
// items is scrolled by one row each frame - a list, a grid of cells and a
// single column of rows - each as a ratio to the same screen without a widget,
// measured in the same turn right before it. Prints every turn, then min,
// median and max of the ratios over the turns.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIGrid.h"
#include "gui/GUIList.h"
#include "gui/GUIManager.h"
#include "gui/GUIScreen.h"
#include "gui/GUIStyleManager.h"
#include "gui/WidgetParts.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/gui_benchmark/GuiBenchmarkSupport.h"

namespace {

using guibenchmark::FramesDrawn;
using guibenchmark::WriteText;
using Clock = std::chrono::steady_clock;

// The scenario names spell this number out, so they need the same change.
constexpr int kItems = 10000;
// Passes run after a screen opens and before its clock starts, which keeps the costs of filling
// and first drawing out of the rate.
constexpr int kWarmUpFrames = 10;

// A scroll-bar style over the white texture.
const char* const kTheme = R"(<theme><scrollbar name="scrollbar" arrowwidth="12" arrowheight="12">
  <background filltype="1"><texture>/white.png</texture><mesh width="12" height="8" color="0xC8202020"/></background>
  <arrow><texture>/white.png</texture><mesh width="12" height="12" color="0xFFAAAAAA"/></arrow>
  <arrow_highlighted><texture>/white.png</texture><mesh width="12" height="12"/></arrow_highlighted>
  <cursor width="12" height="4"><top><texture>/white.png</texture><mesh width="12" height="2" color="0xFF5A5A5A"/></top></cursor>
  <cursor_highlighted width="12" height="4"><top><texture>/white.png</texture><mesh width="12" height="2"/></top></cursor_highlighted>
</scrollbar></theme>)";

struct Scenario {
    const char* name;
    const char* widget;  // the element, or none for the anchor
};

// The index ties things together: it numbers the screen file, picks the list of results and gives
// the order within a turn. The anchor must stay at 0, as Report divides by it. Each widget is
// named "w", which is how Filled finds it.
const Scenario kScenarios[] = {
    {"the same screen without a widget", nullptr},
    {"list of 10000 items, rows of 20", R"(<list name="w" width="400" height="400" lineheight="20" align="left"
        bgcolor="0xFF203040" selectorcolor="0xFF3C5A78" selectable="1"/>)"},
    {"grid of 10000 items, 4 x 8 cells of 100 x 50", R"(<grid name="w" width="400" height="400" cellwidth="100"
        cellheight="50" fixedcell="1" selectable="1"/>)"},
    {"single column of 10000 rows of 20", R"(<grid name="w" type="1" width="400" height="400" selectable="1"/>)"},
};
// Has to match the table above: loops, files and results are sized by it.
constexpr int kScenarioCount = 4;

void WriteData(const std::filesystem::path& data)
{
    guibenchmark::WriteBaseData(data);
    WriteText(data / "theme.xml", kTheme);
    // The screens differ in the widget alone. The anchor's null pointer is replaced by an empty
    // text, since a null must not be appended to a string.
    for (int i = 0; i < kScenarioCount; ++i)
        WriteText(data / ("screen" + std::to_string(i) + ".xml"),
                  std::string("<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" "
                              "height=\"1\"/></node></event>") +
                      (kScenarios[i].widget ? kScenarios[i].widget : "") + "</rootcomponent></screen>");
}

// Fills the widget of a scenario, and scrolls it by one row a frame.
class Filled {
public:
    // Looks for a list first and then for a grid. The anchor's screen has neither, so both
    // pointers stay null and Scroll does nothing, while the driver treats it like the others.
    explicit Filled(const GUIScreenPtr& screen)
    {
        if ((list_ = screen->GetObjectAs<GUIList>("w"))) {
            // The additions are bracketed as one update, so the list can put off its work until
            // the 10000 items are in.
            list_->BeginUpdate();
            for (int i = 0; i < kItems; ++i) list_->AddItem("item " + std::to_string(i));
            list_->EndUpdate();
            list_->SetCursor(3);
            // Moving the cursor may scroll the list, so the start position is set after it.
            list_->SetScrollPosition(0);
        } else if ((grid_ = screen->GetObjectAs<GUIGrid>("w"))) {
            for (int i = 0; i < kItems; ++i) grid_->AddItem(MakeColorQuad(0xFF5A82AA, 40, 14, true), "", true, 20);
            grid_->SelectItem(3);
        }
    }
    // Asks for one row further and reads the position back. If the widget did not accept it
    // exactly, the end is reached and scrolling starts again from the top. Rows of 20 in a list
    // 400 high end at 200000 - 400 = 199600: a request for 199620 that is cut back to 199600 leads
    // to 0.
    void Scroll()
    {
        if (list_) {
            const int32_t next = list_->GetScrollPosition() + static_cast<int32_t>(list_->GetLineHeight());
            list_->SetScrollPosition(next);
            if (list_->GetScrollPosition() != next) list_->SetScrollPosition(0);
        } else if (grid_) {
            // The step is the height of the row now at the top, so the same code serves the cells
            // of 50 and the single column's rows of 20.
            const int32_t next = grid_->GetScrollPosition() + grid_->GetRowHeight(grid_->GetFirstVisibleItem());
            grid_->SetScrollPosition(next);
            if (grid_->GetScrollPosition() != next) grid_->SetScrollPosition(0);
        }
    }

private:
    // At most one of the two is set, and that one decides which way Scroll goes.
    IntrusivePtr<GUIList> list_;
    IntrusivePtr<GUIGrid> grid_;
};

// Works on a copy, because Report still needs the values in turn order. It needs at least one
// value, and for an even count takes the upper middle one: index 2 of four.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The benchmark's steps, one per pass of the loop.
class Driver : public Task {
public:
    Driver(int frames, int turns) : Task("*Benchmark"), frames_(frames), turns_(turns), fps_(kScenarioCount) {}

    // One scenario goes through opening, warm-up, measuring and closing over many passes; the next
    // pass then opens the following one. Nothing here waits, since the frames being counted are
    // drawn between the calls.
    void Update() override
    {
        if (turn_ == turns_) {
            Report();
            Singleton<Core>::Instance()->Shutdown(0);
            return;
        }
        // An empty pointer means that the next scenario is due. Opening takes a pass of its own,
        // so scrolling begins with the one after it.
        if (!screen_) {
            Open();
            return;
        }
        // Scrolls during the warm-up as well, so the measured frames continue a movement already
        // under way.
        filled_->Scroll();
        if (warmUp_ > 0) {
            // Time and frame count are taken together at the end of the warm-up, so both cover the
            // same span.
            if (--warmUp_ == 0) {
                start_ = Clock::now();
                framesAtStart_ = FramesDrawn();
            }
            return;
        }
        // Counts frames drawn, not passes. The rate uses the real number even if it has gone past
        // the goal: 300 frames in 1.5 s are 200 fps.
        if (FramesDrawn() - framesAtStart_ < frames_) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        const double fps = static_cast<double>(FramesDrawn() - framesAtStart_) / elapsed;
        fps_[scenario_].push_back(fps);
        std::printf("widget_benchmark: turn %d, %s: %.1f fps\n", turn_ + 1, kScenarios[scenario_].name, fps);
        // The manager is handed the plain pointer, so the screen is removed there before our own
        // reference goes. Dropping the widget with it leaves nothing of this scenario in the next
        // one.
        Singleton<GUIManager>::Instance()->RemoveScreen(screen_.get());
        screen_.reset();
        filled_.reset();
        // A turn is complete after the last scenario, and the next begins with the anchor again,
        // so each ratio compares measurements of the same turn.
        if (++scenario_ == kScenarioCount) {
            scenario_ = 0;
            ++turn_;
        }
    }

private:
    // The widget is filled after its screen has been added and before the warm-up count is set, so
    // the filling is not timed.
    void Open()
    {
        screen_ = GUIScreenPtr(new GUIScreen);
        if (!screen_->Start("/screen" + std::to_string(scenario_) + ".xml")) {
            std::fprintf(stderr, "widget_benchmark: the screen did not load\n");
            Singleton<Core>::Instance()->Shutdown(1);
            return;
        }
        Singleton<GUIManager>::Instance()->AddScreen(screen_, 0, true);
        filled_.reset(new Filled(screen_));
        warmUp_ = kWarmUpFrames;
    }

    void Report() const
    {
        // Starts at 1, as the anchor would only be compared with itself.
        for (int s = 1; s < kScenarioCount; ++s) {
            std::vector<double> ratios;
            // Both rates come from the same turn t: 180 fps against 200 gives 0.90. A slow spell
            // of the machine that covers the whole turn largely cancels out.
            for (int t = 0; t < turns_; ++t) ratios.push_back(fps_[s][t] / fps_[0][t]);
            std::printf(
                "widget_benchmark: %s / the same screen without it: min %.2f, median %.2f, max %.2f "
                "(%.1f fps median, anchor %.1f)\n",
                kScenarios[s].name, *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), Median(fps_[s]), Median(fps_[0]));
        }
    }

    int frames_;
    int turns_;
    int turn_ = 0;
    int scenario_ = 0;
    // Passes left before the measurement starts; Open sets it and Update counts it down.
    int warmUp_ = 0;
    int64_t framesAtStart_ = 0;
    Clock::time_point start_;
    GUIScreenPtr screen_;
    std::unique_ptr<Filled> filled_;
    std::vector<std::vector<double>> fps_;
};

}  // namespace

int main(int argc, char** argv)
{
    int frames = 300;
    int turns = 3;
    if (!benchmark_support::ReadCounts(argc, argv, "widget_benchmark", {{"frames per turn", frames}, {"turns", turns}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_widget_benchmark";
    // Writes the theme and the numbered screens up front; Open then loads a screen afresh for each
    // measurement.
    WriteData(folder / "data");
    std::filesystem::current_path(folder);

    ForcedScreenWidth = guibenchmark::kWidth;
    ForcedScreenHeight = guibenchmark::kHeight;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    if (!graph.IsStarted()) {
        std::fprintf(stderr, "widget_benchmark: the window did not start: %s\n", SDL_GetError());
        return 1;
    }
    // A cap would hide the widgets' cost by bringing the rates to the same value.
    graph.GetEngine()->SetMaxFPS(0);
    // The driver waits for FramesDrawn to advance, and this hook is what advances it.
    graph.GetEngine()->SetRenderCallback(&guibenchmark::RenderAndFinish);
    // The screens are opened later, from inside the loop, so the scroll-bar style is in place
    // before a widget is created.
    if (!Singleton<GUIStyleManager>::Instance()->LoadTheme("/theme.xml", true)) {
        std::fprintf(stderr, "widget_benchmark: the theme did not load\n");
        return 1;
    }
    Singleton<Core>::Instance()->GetTaskList().Add(TaskPtr(new Driver(frames, turns)), 0);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf(
        "widget_benchmark: %dx%d, LP_NUM_THREADS=%s, video %s, %d frames a turn, %d turns, each frame "
        "finished by a one-pixel read-back\n",
        guibenchmark::kWidth, guibenchmark::kHeight, threads ? threads : "default", SDL_GetCurrentVideoDriver(), frames,
        turns);
    // Returns after the driver has printed its report and asked for the shutdown.
    graph.Run();
    return 0;
}
