// Frames per second of the launcher's main screen at 945 × 500 while the data
// torrent downloads (state 14) with two news posts, the frame cap off, each
// frame finished by a one-pixel read-back; against the same frame loop on the
// same window with no screen at all (clear, read-back, present), measured in
// the same run. The screen runs as the launcher runs it: the real data folder,
// the post manager (its saved feed and cached pictures, no server), and a
// scripted agent on the agent's port that drives the screen to the download
// and repeats its status every second. Run it in its own network namespace:
//   scripts/netns-run.sh env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
//       build-rel/tests/mainscreen/mainscreen_benchmark [seconds]
// (one command line).
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneGraph.h"
#include "gui/GUIManager.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "launcher/AgentClient.h"
#include "launcher/MainScreen.h"
#include "launcher/PostManager.h"
#include "launcher/TrackingData.h"
#include "platform/Paths.h"
#include "tests/support/ScriptedAgent.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/gui_benchmark/GuiBenchmarkSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using guibenchmark::FramesDrawn;
using guibenchmark::kHeight;
using guibenchmark::kWidth;

// The saved feed and both pictures in the cache, as an earlier start left them.
void WriteSavedPosts(const std::filesystem::path& storage)
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n";
    const char* const names[] = {"a.png", "b.png"};
    for (int i = 0; i < 2; ++i) {
        const std::string picture = std::string(Constants::kServerBase) + "/news/img/" + names[i];
        feed += "<post><background>" + picture + "</background><title>Post " + std::to_string(i + 1) +
                "</title><summary>What is new in the world, told in a few words.</summary><url>/news/" +
                std::to_string(i) + "/</url><comments>c</comments><when>w</when></post>\n";
        guibenchmark::WritePng(storage / ToLower(PostManager::GetImageCacheName(picture)), 256, 128,
                               i == 0 ? 0xFFC83232u : 0xFF3232C8u);
    }
    std::ofstream(storage / Constants::kNewsCacheFile) << feed + "</posts>\n";
}

Agent::TaskStatus Status(const std::string& url, const std::string& folder, int status, bool uploadMode,
                         int64_t done)
{
    Agent::TaskStatus s(url, folder, AgentClient::kGameId);
    s.status = status;
    s.is_upload_mode = uploadMode;
    s.is_paused = false;
    s.bytes_done = done;
    s.bytes_total = int64_t(4) << 30;
    s.num_seeds = 3;
    s.num_peers = 8;
    return s;
}

// Drives the screen into the download, then counts frames with it and without it.
class Driver : public Task {
public:
    Driver(qvtest::ScriptedAgent& agent, double seconds)
        : Task("*Benchmark"), agent_(agent), seconds_(seconds)
    {
    }

    void Update() override
    {
        MainScreenPtr screen = MainScreen::Find();
        const auto now = Clock::now();
        if (phase_ == 0) {
            // The agent takes each check as the real one does (8006 with 0)
            // and then reports the torrent in the folder the check named: the
            // finished launcher and game, then the data downloading. The
            // screen counts no status of a check before its answer.
            const int32_t state = screen ? screen->GetState() : -1;
            if (agent_.AnswerChecks() > 0) {
                if (state == 2) Report(MainScreen::LauncherTorrentUrl(), 2, true, int64_t(4) << 30);
                if (state == 7) Report(MainScreen::GameTorrentUrl(), 2, true, int64_t(4) << 30);
                if (state == 12) Report(MainScreen::DataTorrentUrl(), 1, false, done_);
            }
            if (state != 14 || !screen->ArePostsBuilt()) return;
            Begin(now);
            return;
        }
        if (phase_ == 1 && now - lastStatus_ >= std::chrono::seconds(1)) {
            lastStatus_ = now;
            done_ += int64_t(4) << 20;
            Report(MainScreen::DataTorrentUrl(), 1, false, done_);
        }
        if (std::chrono::duration<double>(now - start_).count() < seconds_) return;
        const double fps = static_cast<double>(FramesDrawn() - framesAtStart_) /
                           std::chrono::duration<double>(now - start_).count();
        if (phase_ == 1) {
            screenFps_ = fps;
            const bool downloading = screen && screen->GetState() == 14;
            std::printf("mainscreen_benchmark: main screen, state %d, %zu posts: %.1f fps%s\n",
                        screen ? screen->GetState() : -1, screen ? screen->GetPosts().size() : 0, fps,
                        downloading ? "" : " (left the download: figure void)");
            Singleton<GUIManager>::Instance()->RemoveAllScreens();
            Begin(now);
            return;
        }
        std::printf("mainscreen_benchmark: the same loop without a screen: %.1f fps\n", fps);
        std::printf("mainscreen_benchmark: main screen / empty loop %.3f (goal: at least 200 fps)\n", screenFps_ / fps);
        Singleton<Core>::Instance()->Shutdown(0);
    }

private:
    void Report(const std::string& url, int status, bool uploadMode, int64_t done)
    {
        agent_.SendStatus(Status(url, agent_.CheckedFolder(url), status, uploadMode, done));
    }

    void Begin(Clock::time_point now)
    {
        ++phase_;
        start_ = now;
        lastStatus_ = now;
        framesAtStart_ = FramesDrawn();
    }

    qvtest::ScriptedAgent& agent_;
    double seconds_;
    int phase_ = 0;
    Clock::time_point start_, lastStatus_;
    int64_t framesAtStart_ = 0;
    int64_t done_ = int64_t(1) << 30;
    double screenFps_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    if (!benchmark_support::ReadCounts(argc, argv, "mainscreen_benchmark", {{"seconds", seconds}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qv_mainscreen_benchmark_" + std::to_string(getpid()));
    // The registry, the guards and the storage folder of this run only.
    for (const char* variable : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const std::filesystem::path sub = folder / variable;
        std::filesystem::create_directories(sub);
        std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
        setenv(variable, sub.c_str(), 1);
    }
    const std::filesystem::path storage = folder / "storage";
    std::filesystem::create_directories(storage);
    WriteSavedPosts(storage);
    Singleton<Core>::Instance()->storagePath = platform::FromNative(storage.string()) + "\\";
    DataRoot = platform::FromNative(QV_LAUNCHER_DATA_DIR);

    ForcedScreenWidth = kWidth;
    ForcedScreenHeight = kHeight;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    if (!graph.IsStarted()) {
        std::fprintf(stderr, "mainscreen_benchmark: the window did not start: %s\n", SDL_GetError());
        return 1;
    }
    graph.GetEngine()->SetMaxFPS(0);
    graph.GetEngine()->SetRenderCallback(&guibenchmark::RenderAndFinish);
    Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true);
    Singleton<LocaleManager>::Instance();
    TrackingData(Constants::kGameTitle, Constants::kServerBase).StoreState(TrackingData::kLaunched);
    Singleton<PostManager>::Instance();

    qvtest::ScriptedAgent agent;
    if (!agent.Start()) {
        std::fprintf(stderr, "mainscreen_benchmark: port %d is taken (run it in its own namespace)\n",
                     static_cast<int>(Agent::kPort));
        return 1;
    }
    Singleton<GUIManager>::Instance()->AddScreen(ScreenPtr(new MainScreen), 0, true);
    Singleton<Core>::Instance()->GetTaskList().Add(TaskPtr(new Driver(agent, seconds)), 0);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("mainscreen_benchmark: %dx%d, LP_NUM_THREADS=%s, video %s, frame cap off, each frame finished by a "
                "one-pixel read-back, %d s per figure\n",
                kWidth, kHeight, threads ? threads : "default", SDL_GetCurrentVideoDriver(), seconds);
    graph.Run();
    agent.Stop();
    std::filesystem::remove_all(folder);
    return 0;
}
