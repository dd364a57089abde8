// Frames per second at 945 × 500 drawing 2000 textured 32 × 32 quads a frame
// through the engine's quad renderer, uncapped, each frame drawn to the end and
// presented.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/QuadBatch.h"
#include "engine/VexaEngine.h"
#include "engine/VexaSprite.h"

namespace {

constexpr int kWidth = 945;
constexpr int kHeight = 500;
constexpr int kQuads = 2000;

std::string WriteTexture(const std::filesystem::path& folder)
{
    std::vector<uint32_t> pixels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = ((x / 8 + y / 8) % 2) ? 0xC0FF8040 : 0xFF2080FF;
    std::filesystem::create_directories(folder / "data");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 32, 32, 32, 128, SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, (folder / "data" / "bench.png").c_str());
    SDL_FreeSurface(s);
    return "/bench.png";
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    // Every frame waits until it is really drawn before it is presented: Mesa
    // defers the drawing, and an offscreen swap does not wait for it, so
    // unfinished frames measure only how fast commands are queued (one
    // rasteriser thread then "wins"). "nowait" measures that queueing alone.
    const bool finish = !(argc > 2 && std::string(argv[2]) == "nowait");
    int drawn = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_engine_benchmark";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);

    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    engine->SetWindowSize(kWidth, kHeight);
    if (!engine->Start()) {
        std::fprintf(stderr, "engine did not start: %s\n", SDL_GetError());
        return 1;
    }
    IntrusivePtr<VexaTexture> texture = engine->GetResourceManager().GetTexture(WriteTexture(folder));

    struct Placement {
        float x, y, angle;
        uint32_t colour;
    };
    std::mt19937 random(12101);
    std::vector<Placement> placements(kQuads);
    for (Placement& p : placements) {
        p.x = static_cast<float>(random() % (kWidth - 32));
        p.y = static_cast<float>(random() % (kHeight - 32));
        p.angle = static_cast<float>(random() % 628) / 100.0f;
        p.colour = 0xFF000000u | (random() & 0xFFFFFF);
    }
    VexaSprite sprite(texture, 0, 0, 32, 32);
    sprite.SetAnchor(16, 16);

    auto frame = [&] {
        engine->Clear();
        for (const Placement& p : placements) {
            sprite.SetColor(p.colour);
            sprite.DrawAt(p.x + 16, p.y + 16, p.angle, 1.0f, 0.0f);
        }
        if (finish) {
            // Reading a pixel back waits until the frame is really drawn.
            uint32_t pixel = 0;
            SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
            FlushQuadBatch(true);
            SDL_RenderReadPixels(engine->GetRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
            drawn += pixel != 0xFF000000u;
        }
        engine->EndFrame();
    };
    for (int i = 0; i < 20; ++i) frame();  // warm-up: shaders, caches
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("engine_benchmark: %dx%d, %d textured quads, %d frames in %.3f s: %.1f fps (LP_NUM_THREADS=%s, "
                "video %s%s)\n",
                kWidth, kHeight, kQuads, frames, seconds, frames / seconds, threads ? threads : "default",
                SDL_GetCurrentVideoDriver(), finish ? ", each frame finished" : ", frames not waited for");
    if (finish && drawn == 0) std::printf("engine_benchmark: the frames came out empty\n");
    texture.reset();
    engine->Stop();
    engine.reset();
    VexaEngine::ReleaseInstance();
    std::filesystem::remove_all(folder);
    return 0;
}
