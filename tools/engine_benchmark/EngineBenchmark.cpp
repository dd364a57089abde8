// Frames per second of the engine's quad renderer against a raw OpenGL 1.x
// anchor drawing the same quads in the same window, each frame drawn to the
// end (one pixel read back) and presented. Two shapes: 2000 rotated textured
// 32 × 32 quads, and the main screen's (one textured quad over the whole
// window plus 100 small ones). Engine and anchor take turns in blocks of
// frames, so a change in the machine's load hits both alike; the figure that
// counts is the ratio engine / anchor (frames per second), the median over the
// pairs of turns.
//
// Sections: shapes and their quads; the engine's frame; the anchor's frame;
// timing and the report.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/QuadBatch.h"
#include "engine/VexaEngine.h"
#include "engine/VexaSprite.h"
#include "tools/benchmark_support/Counts.h"

namespace {

constexpr int kWidth = 945;
constexpr int kHeight = 500;
constexpr int kSmall = 32;

// --- Shapes and their quads ----------------------------------------------------------------

struct Placement {
    float x, y, angle;  // centre and turn
    uint32_t colour;    // 0xAARRGGBB
};

struct Shape {
    const char* name;
    bool background;  // one textured quad over the whole window first
    std::vector<Placement> quads;
};

std::vector<Placement> RandomPlacements(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Placement> out(count);
    for (Placement& p : out) {
        p.x = static_cast<float>(random() % (kWidth - kSmall) + kSmall / 2);
        p.y = static_cast<float>(random() % (kHeight - kSmall) + kSmall / 2);
        p.angle = static_cast<float>(random() % 628) / 100.0f;
        p.colour = 0xFF000000u | (random() & 0xFFFFFF);
    }
    return out;
}

// The small quads' image: a checker of opaque blue and three-quarter orange;
// the background: opaque colour ramps.
std::vector<uint32_t> SmallPixels()
{
    std::vector<uint32_t> pixels(kSmall * kSmall);
    for (int y = 0; y < kSmall; ++y)
        for (int x = 0; x < kSmall; ++x) pixels[y * kSmall + x] = ((x / 8 + y / 8) % 2) ? 0xC0FF8040 : 0xFF2080FF;
    return pixels;
}

std::vector<uint32_t> BackgroundPixels()
{
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = 0xFF000000u | ((x * 255 / kWidth) << 16) | ((y * 255 / kHeight) << 8) | 0x40;
    return pixels;
}

void SavePng(const std::filesystem::path& path, int w, int h, std::vector<uint32_t> pixels)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// The four corners of a placed small quad, turned about its centre.
void Corners(const Placement& p, float (&xy)[4][2])
{
    const float h = kSmall / 2.0f, c = std::cos(p.angle), s = std::sin(p.angle);
    const float local[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; ++i) {
        xy[i][0] = c * local[i][0] - s * local[i][1] + p.x;
        xy[i][1] = s * local[i][0] + c * local[i][1] + p.y;
    }
}

// --- The engine's frame --------------------------------------------------------------------

class EngineFrames {
public:
    EngineFrames(VexaEngine& engine, const IntrusivePtr<VexaTexture>& small, const IntrusivePtr<VexaTexture>& back)
        : engine_(engine), sprite_(small, 0, 0, kSmall, kSmall), background_(back, 0, 0, kWidth, kHeight)
    {
        sprite_.SetAnchor(kSmall / 2.0f, kSmall / 2.0f);
    }

    uint32_t Frame(const Shape& shape)
    {
        engine_.Clear();
        if (shape.background) background_.DrawAt(0, 0, 0, 1, 0);
        for (const Placement& p : shape.quads) {
            sprite_.SetColor(p.colour);
            sprite_.DrawAt(p.x, p.y, p.angle, 1, 0);
        }
        // Reading a pixel back waits until the frame is really drawn: Mesa
        // defers the drawing and an offscreen swap does not wait for it.
        FlushQuadBatch(true);
        uint32_t pixel = 0;
        SDL_Rect one{kWidth / 2, kHeight / 2, 1, 1};
        SDL_RenderReadPixels(engine_.GetRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        engine_.EndFrame();
        return pixel;
    }

private:
    VexaEngine& engine_;
    VexaSprite sprite_;
    VexaSprite background_;
};

// --- The anchor's frame --------------------------------------------------------------------
//
// What a minimal program on the same renderer does: its own textures, every
// vertex of the shape in one interleaved client array built once, one draw
// call per texture, fixed-function state set once per turn. It shares the
// engine's window and context, so it leaves the state as the engine's frames
// end theirs (no texture, no blending, no arrays) and clears to black as the
// engine does, which SDL takes for its own clear colour.

class AnchorFrames {
public:
    AnchorFrames(SDL_Window* window, const std::vector<uint32_t>& small, const std::vector<uint32_t>& back)
        : window_(window)
    {
        glGenTextures(2, textures_);
        Upload(textures_[0], kSmall, kSmall, small);
        Upload(textures_[1], kWidth, kHeight, back);
    }
    ~AnchorFrames() { glDeleteTextures(2, textures_); }

    void Prepare(const Shape& shape)
    {
        vertices_.clear();
        if (shape.background) {
            const float w = kWidth, h = kHeight;
            const float xy[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            Append(xy, 0xFFFFFFFFu);
        }
        backgroundVertices_ = static_cast<GLsizei>(vertices_.size());
        for (const Placement& p : shape.quads) {
            float xy[4][2];
            Corners(p, xy);
            Append(xy, p.colour);
        }
    }

    void BeginTurn()
    {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, kWidth, kHeight, 0.0, 0.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
        glInterleavedArrays(GL_T2F_C4UB_V3F, 0, vertices_.data());
    }

    void EndTurn()
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }

    uint32_t Frame()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        if (backgroundVertices_ > 0) {
            glBindTexture(GL_TEXTURE_2D, textures_[1]);
            glDrawArrays(GL_QUADS, 0, backgroundVertices_);
        }
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glDrawArrays(GL_QUADS, backgroundVertices_, static_cast<GLsizei>(vertices_.size()) - backgroundVertices_);
        uint32_t pixel = 0;
        // Rows count from the bottom here.
        glReadPixels(kWidth / 2, kHeight - kHeight / 2 - 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
        SDL_GL_SwapWindow(window_);
        return pixel;
    }

private:
    struct Vertex {  // GL_T2F_C4UB_V3F
        float u, v;
        uint8_t r, g, b, a;
        float x, y, z;
    };

    static void Upload(GLuint texture, int w, int h, const std::vector<uint32_t>& argb)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // SDL leaves its own row length behind; 0xAARRGGBB words are B, G, R,
        // A bytes on a little-endian machine.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void Append(const float (&xy)[4][2], uint32_t argb)
    {
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const auto r = static_cast<uint8_t>(argb >> 16), g = static_cast<uint8_t>(argb >> 8);
        const auto b = static_cast<uint8_t>(argb), a = static_cast<uint8_t>(argb >> 24);
        for (int i = 0; i < 4; ++i) vertices_.push_back({uv[i][0], uv[i][1], r, g, b, a, xy[i][0], xy[i][1], 0});
    }

    SDL_Window* window_;
    GLuint textures_[2] = {};
    std::vector<Vertex> vertices_;
    GLsizei backgroundVertices_ = 0;
};

// --- Timing and the report -----------------------------------------------------------------

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int framesPerTurn = 20;
    int turns = 15;
    if (!benchmark_support::ReadCounts(argc, argv, "engine_benchmark",
                                       {{"frames per turn", framesPerTurn}, {"turns", turns}}))
        return benchmark_support::kUsageStatus;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qv_engine_benchmark_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "data");
    std::filesystem::current_path(folder);

    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    engine->SetWindowSize(kWidth, kHeight);
    if (!engine->Start()) {
        std::fprintf(stderr, "engine did not start: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<uint32_t> small = SmallPixels(), back = BackgroundPixels();
    SavePng(folder / "data" / "small.png", kSmall, kSmall, small);
    SavePng(folder / "data" / "back.png", kWidth, kHeight, back);
    int status = 0;
    {
        VexaResourceManager& resources = engine->GetResourceManager();
        EngineFrames engineFrames(*engine, resources.GetTexture("/small.png"), resources.GetTexture("/back.png"));
        AnchorFrames anchor(engine->GetWindow(), small, back);
        const Shape shapes[] = {
            {"2000 quads", false, RandomPlacements(2000, 12101)},
            {"main screen", true, RandomPlacements(100, 12102)},
        };
        const char* threads = std::getenv("LP_NUM_THREADS");
        std::printf("engine_benchmark: %dx%d, video %s, LP_NUM_THREADS=%s, %d turns of %d frames each\n", kWidth,
                    kHeight, SDL_GetCurrentVideoDriver(), threads ? threads : "default", turns, framesPerTurn);
        for (const Shape& shape : shapes) {
            anchor.Prepare(shape);
            double engineSeconds = 0, anchorSeconds = 0;
            std::vector<double> turnRatios;
            uint32_t enginePixel = 0, anchorPixel = 0;
            auto engineTurn = [&] {
                return Seconds([&] {
                    for (int i = 0; i < framesPerTurn; ++i) enginePixel = engineFrames.Frame(shape);
                });
            };
            auto anchorTurn = [&] {
                anchor.BeginTurn();
                const double seconds = Seconds([&] {
                    for (int i = 0; i < framesPerTurn; ++i) anchorPixel = anchor.Frame();
                });
                anchor.EndTurn();
                return seconds;
            };
            // A warm-up turn of each first (shaders, caches, first uploads);
            // then each goes first every other turn.
            for (int turn = -1; turn < turns; ++turn) {
                double e = 0, a = 0;
                if (turn % 2 == 0) {
                    e = engineTurn();
                    a = anchorTurn();
                } else {
                    a = anchorTurn();
                    e = engineTurn();
                }
                if (turn < 0) continue;
                engineSeconds += e;
                anchorSeconds += a;
                turnRatios.push_back(a / e);
            }
            const double frames = static_cast<double>(turns) * framesPerTurn;
            const double engineFps = frames / engineSeconds, anchorFps = frames / anchorSeconds;
            // The ratio is the median over the turns: each pair of turns ran
            // back to back, so a burst of load on the machine that hits one of
            // them moves that pair only.
            std::sort(turnRatios.begin(), turnRatios.end());
            const size_t n = turnRatios.size();
            const double ratio = n % 2 ? turnRatios[n / 2] : (turnRatios[n / 2 - 1] + turnRatios[n / 2]) / 2;
            std::printf("engine_benchmark: %-11s engine %7.1f fps, anchor %7.1f fps (over all turns), "
                        "engine/anchor %.3f (median of %zu turns' ratios)\n",
                        shape.name, engineFps, anchorFps, ratio, n);
            // Both drew the same picture, to within a colour step.
            auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
            for (int shift : {0, 8, 16})
                if (std::abs(channel(enginePixel, shift) - channel(anchorPixel, shift)) > 2) {
                    std::printf("engine_benchmark: %s: engine and anchor differ at the centre: %08X against %08X\n",
                                shape.name, enginePixel, anchorPixel);
                    status = 1;
                    break;
                }
        }
    }
    engine->Stop();
    engine.reset();
    VexaEngine::ReleaseInstance();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    return status;
}
