// Frames per second of a scene at 945 × 500: 5000 textured nodes over four
// layers and four textures, and spawners keeping about 500 particles alive,
// updated, drawn in order and presented by the scene graph, each frame finished
// by a one-pixel read-back. The anchor is the same quads drawn straight through
// the sprite, without nodes, in the same run.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/QuadBatch.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "tools/benchmark_support/Counts.h"

namespace {

// Positions in the scene are measured from the middle of the window, so half of these sizes is
// added or subtracted wherever node and window coordinates meet. The halves are integer divisions:
// 945 / 2 gives 472.
constexpr int kWidth = 945;
constexpr int kHeight = 500;
constexpr int kNodes = 5000;
// The nodes take layers 0 to 3. The spawners are put on layer kLayers itself, one past them, so a
// change here moves them too.
constexpr int kLayers = 4;
constexpr int kTextures = 4;
constexpr int kSpawners = 10;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns the name with a leading slash and without the data folder, the form in which the nodes
// are given their texture.
std::string WriteTexture(const std::filesystem::path& folder, int index)
{
    // The surface made below borrows this buffer instead of copying it, so the vector has to live
    // until SDL_FreeSurface.
    std::vector<uint32_t> pixels(32 * 32);
    // Six set bits move up by six for each index: 0 gives 0xFF00003F, 1 gives 0xFF000FC0, 2 gives
    // 0xFF03F000 and 3 gives 0xFFFC0000. The remainder keeps the shift at 18 or less, so the bits
    // never reach the alpha byte; index 4 would repeat the colour of 0.
    const uint32_t tint = 0xFF000000u | (0x3F << (index * 6 % 24));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = ((x / 8 + y / 8) % 2) ? 0xC0FF8040 : tint;
    const std::string name = "bench" + std::to_string(index) + ".png";
    // The pitch of 128 is 32 pixels of 4 bytes and must follow the width if that changes.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 32, 32, 32, 128, SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, (folder / "data" / name).c_str());
    SDL_FreeSurface(s);
    return "/" + name;
}

// Reading one pixel back waits until the frame is really drawn.
bool FinishFrame(VexaEngine& engine)
{
    uint32_t pixel = 0;
    SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
    // Quads still waiting in the batch must reach the renderer before the read; otherwise they
    // would be left out of the time being measured.
    FlushQuadBatch(true);
    SDL_RenderReadPixels(engine.GetRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    // True when the middle pixel is something other than opaque black. The scene's frames add this
    // up to notice a run that drew nothing.
    return pixel != 0xFF000000u;
}

// A spawner looks as its particles will: its own quad, life time and fade,
// written as a node file gives them (from 0), are copied into every particle.
SceneNodePtr MakeSpawner(const std::string& texture, float x, float y)
{
    SceneNodePtr spawner(new SceneNode);
    spawner->SetPosition(x, y, 0);
    spawner->SetVelocity({60, 0, 0});
    spawner->SetTexture(texture);
    spawner->SetMesh(Mesh(32, 32, 12, 12));
    spawner->SetDeathTime(1000);
    spawner->SetLayer(kLayers, false);
    // The last keyframe stands at the death time set above, so the alpha falls from 0xFF to 0 just
    // as the life ends. Change the two together, or the fade is cut short or ends early.
    KeyframePtr from(new Keyframe(0)), to(new Keyframe(1000));
    from->SetColor(0xFFFFFFFF);
    to->SetColor(0x00FFFFFF);
    spawner->AddKeyframe(from);
    spawner->AddKeyframe(to);
    NodePrototypePtr prototype(new NodePrototype);
    prototype->spawnRate = 100;
    prototype->count = 7;
    prototype->randomVelocity = true;
    prototype->randomVelocityAmount = 40;
    prototype->randomRotation = true;
    spawner->SetPrototype(prototype);
    return spawner;
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = 100;
    int turns = 5;
    if (!benchmark_support::ReadCounts(argc, argv, "scene_benchmark", {{"frames per turn", frames}, {"turns", turns}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_scene_benchmark";
    std::filesystem::create_directories(folder / "data");
    // The working directory moves before the first SceneGraph instance is asked for, so that
    // relative look-ups of the data folder end up here.
    std::filesystem::current_path(folder);

    // Has to be set before the instance below is first requested, since that is where the window
    // is started.
    ForcedScreenWidth = kWidth;
    ForcedScreenHeight = kHeight;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    if (!graph.IsStarted()) {
        std::fprintf(stderr, "scene_benchmark: the window did not start: %s\n", SDL_GetError());
        return 1;
    }
    // With a frame cap both measurements would settle at the cap and their ratio would say
    // nothing.
    graph.GetEngine()->SetMaxFPS(0);
    std::vector<std::string> textures;
    for (int i = 0; i < kTextures; ++i) textures.push_back(WriteTexture(folder, i));

    // A fixed seed and plain remainders, rather than a library distribution, give the same scene
    // on each run and platform.
    std::mt19937 random(12101);
    std::vector<SceneNodePtr> nodes;
    struct Placement {
        float x, y, angle;
        int texture;
    };
    std::vector<Placement> placements;
    for (int i = 0; i < kNodes; ++i) {
        // The cast comes before the subtraction because the generator's values are unsigned and
        // would wrap around instead of going negative. For x the remainder is 0 to 912, which
        // gives -456 to 456, or 16 to 928 in window pixels, so an unturned quad of 32 stays
        // inside. The braces also fix the order in which the random values are drawn.
        const Placement p{static_cast<float>(random() % (kWidth - 32)) - kWidth / 2 + 16,
                          static_cast<float>(random() % (kHeight - 32)) - kHeight / 2 + 16,
                          static_cast<float>(random() % 628) / 100.0f, static_cast<int>(random() % kTextures)};
        placements.push_back(p);
        SceneNodePtr node(new SceneNode);
        node->SetPosition(p.x, p.y, static_cast<float>(random() % 8));
        node->SetRotation(p.angle, true);
        node->SetTexture(textures[p.texture]);
        node->SetMesh(Mesh(32, 32, 32, 32));
        node->SetLayer(i % kLayers, false);
        graph.AddNode(node.get(), true, true);
        nodes.push_back(node);
    }
    // The ten spawners stand in a row from x = -400 to 320, 80 apart, at mid-height.
    for (int i = 0; i < kSpawners; ++i) {
        SceneNodePtr spawner = MakeSpawner(textures[i % kTextures], -400.0f + 80.0f * i, 0);
        graph.AddNode(spawner.get(), true, true);
        nodes.push_back(spawner);
    }
    TimerPtr systemTimer = Singleton<Core>::Instance()->GetSystemTimer();

    // The anchor: the same 5000 quads through one sprite per texture.
    std::vector<IntrusivePtr<VexaSprite>> sprites;
    for (const SceneNodePtr& n : nodes)
        if (sprites.size() < static_cast<size_t>(kTextures) && n->GetSprite()) sprites.push_back(n->GetSprite());
    // Goes to the engine directly and leaves the graph out, but keeps the same finish and present
    // steps as sceneFrame, so the ratio shows what the nodes cost.
    auto rawFrame = [&] {
        graph.GetEngine()->Clear();
        for (const Placement& p : placements) {
            VexaSprite& s = *sprites[p.texture % sprites.size()];
            // Turns centred coordinates into window pixels: x = -456 becomes 16.
            s.DrawAt(p.x + kWidth / 2, p.y + kHeight / 2, p.angle, 1.0f, 0.0f);
        }
        FinishFrame(*graph.GetEngine());
        graph.GetEngine()->EndFrame();
    };
    int drawn = 0;
    Clock::duration update{}, render{}, present{};
    size_t particles = 0;
    int counted = 0;
    // Three spans are taken from four time stamps: update, render with the read-back, and present.
    // Warm-up frames run the same code but are left out of the sums.
    auto sceneFrame = [&](bool measure) {
        const auto t0 = Clock::now();
        // No task loop runs in this program, so the system timer is moved on by hand, ahead of the
        // graph's update.
        systemTimer->Update();
        graph.Update();
        const auto t1 = Clock::now();
        graph.BeginFrame();
        graph.Render();
        drawn += FinishFrame(*graph.GetEngine());
        const auto t2 = Clock::now();
        graph.EndFrame();
        const auto t3 = Clock::now();
        if (!measure) return;
        update += t1 - t0;
        render += t2 - t1;
        present += t3 - t2;
        // What the draw set holds beyond the 5010 nodes and spawners added above is counted as
        // particles. The subtraction is unsigned, so it relies on those being in the set.
        particles += graph.GetDrawSet().size() - static_cast<size_t>(kNodes + kSpawners);
        ++counted;
    };

    // Costs of first use, such as preparing textures, should fall here and not in the first turn.
    for (int i = 0; i < 20; ++i) rawFrame();
    // Warm-up of a little more than a particle's life, so the count is steady.
    const auto warmUpEnd = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < warmUpEnd) sceneFrame(false);

    // Back-to-back turns of the anchor and the scene: the machine's load
    // changes between turns, the ratio within one pair far less.
    std::vector<double> rawFps, sceneFps, ratios;
    for (int turn = 0; turn < turns; ++turn) {
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) rawFrame();
        // The time covers the whole frame, present included: 100 frames in 0.5 s give 200 fps.
        rawFps.push_back(frames / Seconds(Clock::now() - start));
        start = Clock::now();
        for (int i = 0; i < frames; ++i) sceneFrame(true);
        sceneFps.push_back(frames / Seconds(Clock::now() - start));
        ratios.push_back(sceneFps.back() / rawFps.back());
    }
    // Takes a copy, so sorting leaves the caller's values in turn order. An even count averages
    // the middle two, for four values those at 1 and 2. It needs at least one value.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };

    // The thread count of Mesa's software rasterizer, printed because it changes the figures. The
    // variable may be unset, and a null pointer must not reach %s.
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("scene_benchmark: %dx%d, LP_NUM_THREADS=%s, video %s, %d turns of %d frames, each frame finished "
                "by a one-pixel read-back\n",
                kWidth, kHeight, threads ? threads : "default", SDL_GetCurrentVideoDriver(), turns, frames);
    std::printf("scene_benchmark: anchor (%d quads straight through the sprite) %.1f fps\n", kNodes, median(rawFps));
    // The ratio is the median of the per-turn ratios, so it can differ slightly from the quotient
    // of the two medians printed. The particle average is an integer division and rounds down.
    std::printf("scene_benchmark: scene (%d nodes, %d layers, %d textures, %zu particles alive on average) %.1f fps, "
                "scene/anchor %.3f\n",
                kNodes, kLayers, kTextures, particles / static_cast<size_t>(counted), median(sceneFps),
                median(ratios));
    std::printf("scene_benchmark: per scene frame update %.2f ms, render %.2f ms (with the read-back), present %.2f "
                "ms\n",
                Seconds(update) * 1000 / counted, Seconds(render) * 1000 / counted, Seconds(present) * 1000 / counted);
    if (drawn == 0) std::printf("scene_benchmark: the frames came out empty\n");
    nodes.clear();
    sprites.clear();
    // Leave the folder before deleting it, since some platforms refuse to remove a working
    // directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    return 0;
}
