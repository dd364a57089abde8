// The GUI on the real frame loop at 945 × 500, each frame finished by a
// one-pixel read-back: frames per second of a screen of 500 captioned buttons
// and an animated progress bar while a transition is restarted each second,
// then the latency from pushing a release into SDL's queue to the button's
// click callback, median and worst, at 100 frames per second and uncapped.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIManager.h"
#include "gui/GUIScreen.h"
#include "gui/GUIStyleManager.h"
#include "gui/TransitionScreen.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/gui_benchmark/GuiBenchmarkSupport.h"

namespace {

using guibenchmark::kHeight;
using guibenchmark::kWidth;
using guibenchmark::WriteText;
// 25 × 20 makes the 500 buttons that the result line names in fixed text; change both together.
constexpr int kColumns = 25;
constexpr int kRows = 20;

using Clock = std::chrono::steady_clock;

// Writes the theme with the progress bar's style and the screen that uses it. The two are tied by
// the style name "bar", and the buttons' names by their running number: row 1, column 0 is b25.
void WriteData(const std::filesystem::path& data)
{
    guibenchmark::WriteBaseData(data);
    WriteText(data / "bars.xml",
              "<theme><progressbar name=\"bar\"><background cornerwidth=\"4\"><texture>/white.png</texture>"
              "<mesh width=\"8\" height=\"10\" color=\"0xFF203040\"/></background><foreground cornerwidth=\"4\">"
              "<texture>/white.png</texture><mesh width=\"8\" height=\"12\" color=\"0x80FFFFFF\"/></foreground>"
              "<indicator><static><texture>/white.png</texture><mesh width=\"8\" height=\"10\"/></static>"
              "<animated><texture>/white.png</texture><mesh width=\"64\" height=\"10\" anchorx=\"0\" "
              "color=\"0xFF50AA3C\"/></animated></indicator></progressbar></theme>");
    std::string screen = "<screen><name>buttons</name><rootcomponent><name>root</name><event><name>create</name>"
                         "<node><mesh width=\"1\" height=\"1\"/></node></event>";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Positions count from the middle of the window. Columns run from -452 to 412 in steps
            // of 36, which leaves 2 pixels between buttons 34 wide; rows run from -236 to 182 in
            // steps of 22, clear of the progress bar at 230. Sample repeats the offsets 20 and 14
            // to find button 0.
            const int x = -kWidth / 2 + 20 + c * 36, y = -kHeight / 2 + 14 + r * 22;
            // This piece ends inside the open colour attribute and the next one closes it, so that
            // one colour can be set between them for each of the three events.
            const std::string look = "<node><texture>/white.png</texture><mesh width=\"34\" height=\"20\" color=\"";
            const std::string at = "\" colorappliestochild=\"0\"/><position><x>" + std::to_string(x) + "</x><y>" +
                                   std::to_string(y) + "</y></position></node>";
            screen += "<component><name>b" + std::to_string(r * kColumns + c) +
                      "</name><width>34</width><height>20</height><caption font=\"0\" color=\"0xFFFFFFFF\">b" +
                      std::to_string(r * kColumns + c) + "</caption><event><name>create</name>" + look +
                      "0xFF3C5A78" + at + "</event><event><name>mousein</name>" + look + "0xFF5A82AA" + at +
                      "</event><event><name>mouseout</name>" + look + "0xFF3C5A78" + at + "</event></component>";
        }
    }
    screen += "<progressbar name=\"progress\" style=\"bar\" vertical=\"0\" length=\"600\" thikness=\"12\" "
              "value=\"0.6\" animation=\"2\"><position><y>230</y></position></progressbar>";
    WriteText(data / "buttons.xml", screen + "</rootcomponent></screen>");
}

// A screen on top for each transition to take away, so the buttons stay.
class Placeholder : public Screen {
public:
    void ProcessInput() override {}
};

// Zero means that no click has come since the last release was pushed. It lives outside the driver
// because the callback is a plain function. The time is taken in the callback itself, so the wait
// until the driver's next pass is not counted.
int64_t clickedAt = 0;
void OnClick(const GUIComponentPtr&, int32_t, int32_t) { clickedAt = SDL_GetPerformanceCounter(); }

// The position goes into motion events alone; button events leave those fields at zero, and Sample
// queues a move ahead of the press.
SDL_Event MouseEvent(Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    return e;
}

// The benchmark's own steps, one per pass of the loop.
class Driver : public Task {
public:
    Driver(double seconds, int samples) : Task("*Benchmark"), seconds_(seconds), samples_(samples) {}

    // Phase 0 measures the frame rate, phases 1 and 2 the latency with and without a cap, and
    // phase 3 falls to the default branch, which ends the loop. Each pass returns quickly, because
    // frames are drawn and events handled by the same loop.
    void Update() override
    {
        const auto now = Clock::now();
        switch (phase_) {
        case 0:  // frames per second, uncapped, a transition each second
            // The clock starts on the first pass, not in the constructor, so loading and start-up
            // stay out of the figure. Setting the last transition one second back makes the first
            // one due at once.
            if (framesAtStart_ < 0) {
                framesAtStart_ = guibenchmark::FramesDrawn();
                start_ = now;
                lastTransition_ = now - std::chrono::seconds(1);
            }
            if (now - lastTransition_ >= std::chrono::seconds(1)) {
                lastTransition_ = now;
                GUIManager& manager = *Singleton<GUIManager>::Instance();
                // The order matters: the placeholder goes over the buttons and the transition over
                // the placeholder.
                manager.AddScreen(ScreenPtr(new Placeholder), 0, true);
                manager.AddScreen(ScreenPtr(new TransitionScreen(true)), 0, true);
            }
            if (std::chrono::duration<double>(now - start_).count() >= seconds_) {
                // Divides by the time really passed, which overshoots the wanted seconds by up to
                // a pass: 3006 frames in 10.02 s are 300 fps. The frames come from the render
                // hook's counter, not from the number of updates.
                const double elapsed = std::chrono::duration<double>(now - start_).count();
                std::printf("gui_benchmark: 500 captioned buttons, an animated progress bar, a transition each "
                            "second: %.1f fps\n",
                            static_cast<double>(guibenchmark::FramesDrawn() - framesAtStart_) / elapsed);
                phase_ = 1;
                // Phase 1 needs the cap from its first sample on.
                Singleton<SceneGraph>::Instance()->GetEngine()->SetMaxFPS(100);
            }
            break;
        case 1:  // latency at 100 fps, then uncapped
        case 2:
            Sample();
            break;
        default:
            Singleton<Core>::Instance()->Shutdown(0);
        }
    }

private:
    // Takes one sample in three steps spread over passes, so the loop can handle the press before
    // the release is pushed. For button 0 the window position works out as x = 472 - 452 = 20 and
    // y = 250 - 236 = 14.
    void Sample()
    {
        // The centre of button 0, in window pixels.
        const int x = kWidth / 2 + (-kWidth / 2 + 20), y = kHeight / 2 + (-kHeight / 2 + 14);
        switch (step_) {
        case 0: {
            // Only the top screen takes the pointer: the last transition must be over.
            ScreenPtr top = Singleton<GUIManager>::Instance()->GetTopScreen();
            // Leaving the step at 0 tries again on the next pass. The name compared is the one
            // written into the screen's own file.
            if (!top || top->GetName() != "buttons") break;
            SDL_Event move = MouseEvent(SDL_MOUSEMOTION, x, y), down = MouseEvent(SDL_MOUSEBUTTONDOWN, x, y);
            SDL_PushEvent(&move);
            SDL_PushEvent(&down);
            step_ = 1;
            break;
        }
        case 1: {
            SDL_Event up = MouseEvent(SDL_MOUSEBUTTONUP, x, y);
            // Cleared before the push, or the click of the previous sample would be taken for this
            // one. The start time is also read before the push, so queuing the event counts as
            // part of the latency.
            clickedAt = 0;
            pushedAt_ = SDL_GetPerformanceCounter();
            SDL_PushEvent(&up);
            step_ = 2;
            break;
        }
        default:
            // No click yet: stay in this step and look again on the next pass.
            if (clickedAt == 0) break;
            // Counter ticks to milliseconds: 25000 ticks at 10 MHz are 2.5 ms.
            latencies_.push_back(static_cast<double>(clickedAt - pushedAt_) * 1000.0 /
                                 static_cast<double>(SDL_GetPerformanceFrequency()));
            // Far enough apart that no release makes a double click.
            step_ = 0;
            if (static_cast<int>(latencies_.size()) < samples_) break;
            // A value has just been added, so the list is not empty here. With an even count the
            // upper of the two middle values is reported: for 200 samples, index 100.
            std::sort(latencies_.begin(), latencies_.end());
            std::printf("gui_benchmark: release to click callback, %s: median %.2f ms, worst %.2f ms (%d samples)\n",
                        phase_ == 1 ? "100 fps" : "uncapped", latencies_[latencies_.size() / 2], latencies_.back(),
                        samples_);
            // Phase 2 must start with an empty list, or the capped samples would mix into the
            // uncapped figures. The cap is lifted here for it; after phase 2 the same call changes
            // nothing.
            latencies_.clear();
            ++phase_;
            Singleton<SceneGraph>::Instance()->GetEngine()->SetMaxFPS(0);
        }
    }

    double seconds_;
    int samples_;
    int phase_ = 0;
    // -1 marks that phase 0 has not begun; a real frame count is never negative.
    int64_t framesAtStart_ = -1;
    Clock::time_point start_, lastTransition_;
    int step_ = 0;
    // In performance counter ticks, the same unit as clickedAt, so that the two can be subtracted.
    uint64_t pushedAt_ = 0;
    std::vector<double> latencies_;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    int samples = 200;
    if (!benchmark_support::ReadCounts(argc, argv, "gui_benchmark", {{"seconds", seconds}, {"samples", samples}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_gui_benchmark";
    // The files have to exist before the theme and the screen are loaded from them further down.
    WriteData(folder / "data");
    std::filesystem::current_path(folder);

    ForcedScreenWidth = kWidth;
    ForcedScreenHeight = kHeight;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    if (!graph.IsStarted()) {
        std::fprintf(stderr, "gui_benchmark: the window did not start: %s\n", SDL_GetError());
        return 1;
    }
    graph.GetEngine()->SetMaxFPS(0);
    // FramesDrawn is raised in this hook alone, so without it phase 0 would report no frames.
    graph.GetEngine()->SetRenderCallback(&guibenchmark::RenderAndFinish);
    // Loaded before the screen, whose progress bar asks for the style "bar".
    Singleton<GUIStyleManager>::Instance()->LoadTheme("/bars.xml", true);
    GUIScreenPtr screen(new GUIScreen);
    if (!screen->Start("/buttons.xml")) {
        std::fprintf(stderr, "gui_benchmark: the screen did not load\n");
        return 1;
    }
    // b0 is the button Sample aims at; the two have to stay the same.
    screen->GetComponent("b0")->SetEventCallback(kEventClick, &OnClick);
    Singleton<GUIManager>::Instance()->AddScreen(screen, 0, true);
    Singleton<Core>::Instance()->GetTaskList().Add(TaskPtr(new Driver(seconds, samples)), 0);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("gui_benchmark: %dx%d, LP_NUM_THREADS=%s, video %s, each frame finished by a one-pixel read-back\n",
                kWidth, kHeight, threads ? threads : "default", SDL_GetCurrentVideoDriver());
    // Stays in the loop until the driver calls Shutdown, so the results are printed from inside
    // this call.
    graph.Run();
    screen.reset();
    return 0;
}
