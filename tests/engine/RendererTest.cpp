// Frames drawn through the quad renderer and read back before presenting.
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <functional>

#include "RenderFixture.h"
#include "engine/QuadBatch.h"
#include "engine/VexaSprite.h"

using namespace enginetest;

namespace {

// An untextured quad over the given window rectangle.
void FillRect(float x, float y, float w, float h, uint32_t argb, int32_t flags = -1)
{
    VexaSprite quad(nullptr, 0, 0, w, h);
    quad.SetColor(argb);
    quad.SetBlendMode(flags);
    quad.DrawAt(x, y, 0.0f, 1.0f, 0.0f);
}

void FillWindow(uint32_t argb) { FillRect(0, 0, kWindowWidth, kWindowHeight, argb); }

// The blend cases' sprite: the 8 × 8 texture under vertex colour (200, 200, 200)
// at alpha 128, scaled by the given factor.
void DrawTinted(const IntrusivePtr<VexaTexture>& texture, int32_t flags, float x, float y, float scale)
{
    VexaSprite sprite(texture, 0, 0, 8, 8);
    sprite.SetColor(0x80C8C8C8);
    sprite.SetBlendMode(flags);
    sprite.DrawAt(x, y, 0, scale, 0);
}

}  // namespace

class RendererTest : public RenderFixture {};

struct BlendCase {
    const char* name;
    int32_t flags;
    Rgb expected;
};

// Background (60, 0, 0); texture (100, 80, 40) opaque; vertex colour (200, 200, 200)
// at alpha 128 (0.502). Modulate: (78.4, 62.7, 31.4); add: (255, 255, 240);
// alpha of both: 0.502.
TEST_F(RendererTest, BlendModesOverBackground)
{
    const BlendCase cases[] = {
        {"additive, modulate (0)", 0, {99, 31, 16}},
        {"additive, add (1)", 1, {188, 128, 120}},
        {"alpha, modulate (2)", 2, {69, 31, 16}},
        {"alpha, add (3)", 3, {158, 128, 120}},
        {"alpha, modulate, depth test (6)", 6, {69, 31, 16}},
    };
    IntrusivePtr<VexaTexture> texture = SolidPngTexture("blend.png", 0xFF645028);
    for (const BlendCase& c : cases) {
        auto pixels = Render([&] {
            FillWindow(0xFF3C0000);
            DrawTinted(texture, c.flags, 16, 16, 4);
        });
        ExpectProbes(pixels, {{30, 30, c.expected, 3}, {8, 8, {60, 0, 0}, 1}}, c.name);
    }
}

// Blending off keeps the texture environment and the depth test of the flags
// before it. The window has no depth buffer, so the depth test is seen in the
// OpenGL state rather than in pixels.
TEST_F(RendererTest, BlendingOffKeepsTextureEnvironmentAndDepthTest)
{
    struct Case {
        const char* name;
        int32_t before;
        Rgb expected;
        bool depthTest;
    };
    const Case cases[] = {
        {"after modulate", 2, {78, 63, 31}, false},
        {"after add", 3, {255, 255, 240}, false},
        {"after modulate with depth test", 6, {78, 63, 31}, true},
        {"after add with depth test", 7, {255, 255, 240}, true},
    };
    IntrusivePtr<VexaTexture> texture = SolidPngTexture("blendoff.png", 0xFF645028);
    for (const Case& c : cases) {
        GLboolean blend = GL_TRUE, depth = GL_FALSE;
        auto pixels = Render([&] {
            FillWindow(0xFF3C0000);
            DrawTinted(texture, c.before, 100, 80, 1);
            DrawTinted(texture, -1, 16, 16, 4);
            blend = glIsEnabled(GL_BLEND);
            depth = glIsEnabled(GL_DEPTH_TEST);
        });
        ExpectProbes(pixels, {{30, 30, c.expected, 3}}, c.name);
        EXPECT_EQ(GL_FALSE, blend) << c.name;
        EXPECT_EQ(c.depthTest ? GL_TRUE : GL_FALSE, depth) << c.name;
    }
}

TEST_F(RendererTest, VertexColoursInterpolateFromCorners)
{
    auto pixels = Render([] {
        VexaSprite quad(nullptr, 0, 0, 64, 64);
        quad.SetColor(0xFFFF0000, VexaSprite::kTopLeft);
        quad.SetColor(0xFF00FF00, VexaSprite::kTopRight);
        quad.SetColor(0xFF0000FF, VexaSprite::kBottomRight);
        quad.SetColor(0xFFFFFFFF, VexaSprite::kBottomLeft);
        quad.SetBlendMode(-1);
        quad.DrawAt(0, 0, 0, 1, 0);
    });
    ExpectProbes(pixels,
                 {{0, 0, {255, 0, 0}, 12},
                  {63, 0, {0, 255, 0}, 12},
                  {63, 63, {0, 0, 255}, 12},
                  {0, 63, {255, 255, 255}, 12},
                  {70, 10, {0, 0, 0}, 0}},
                 "corners");
}

TEST_F(RendererTest, ClipRectangleLimitsDrawing)
{
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        std::vector<Probe> probes;
    };
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    const std::vector<Case> cases = {
        {"inside and outside",
         16, 8, 32, 24,
         {{16, 8, white, 0}, {47, 31, white, 0}, {15, 20, black, 0}, {48, 20, black, 0},
          {20, 7, black, 0}, {20, 32, black, 0}, {100, 80, black, 0}}},
        {"zero width removes clipping", 16, 8, 0, 24, {{0, 0, white, 0}, {127, 95, white, 0}}},
        {"zero height removes clipping", 16, 8, 32, 0, {{0, 0, white, 0}, {127, 95, white, 0}}},
    };
    for (const Case& c : cases) {
        auto pixels = Render([&] {
            Engine().SetClipRect(c.x, c.y, c.w, c.h);
            FillWindow(0xFFFFFFFF);
        });
        ExpectProbes(pixels, c.probes, c.name);
    }
    Engine().SetClipRect(0, 0, 0, 0);
}

// A clip set during one frame still holds after the next clear; the clear
// itself covers the whole window.
TEST_F(RendererTest, ClipSurvivesClearButDoesNotLimitIt)
{
    Render([&] { FillWindow(0xFFFFFFFF); });
    Engine().SetClipRect(0, 0, 10, 10);
    auto pixels = Render([&] { FillWindow(0xFF00FF00); });
    Engine().SetClipRect(0, 0, 0, 0);
    ExpectProbes(pixels, {{5, 5, {0, 255, 0}, 0}, {50, 50, {0, 0, 0}, 0}}, "clip after clear");
}

// A 32 × 32 texture holding four 16 × 16 frames: red, green / blue, yellow.
TEST_F(RendererTest, SpriteFrameGrid)
{
    std::vector<uint32_t> grid(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            grid[y * 32 + x] = y < 16 ? (x < 16 ? 0xFFFF0000 : 0xFF00FF00) : (x < 16 ? 0xFF0000FF : 0xFFFFFF00);
    WritePng(Folder().DataFile("frames.png"), 32, 32, grid);
    IntrusivePtr<VexaTexture> texture = Engine().GetResourceManager().GetTexture("/frames.png");
    struct Case {
        int frame;
        Rgb expected;
    };
    const Case cases[] = {
        {0, {255, 0, 0}}, {1, {0, 255, 0}}, {2, {0, 0, 255}}, {3, {255, 255, 0}}, {-1, {255, 255, 0}},
        {5, {0, 255, 0}}, {-4, {255, 0, 0}},
    };
    auto pixels = Render([&] {
        VexaSprite sprite(texture, 0, 0, 16, 16);
        sprite.SetSmooth(false);
        sprite.SetFrameCount(4);
        float x = 0;
        for (const Case& c : cases) {
            sprite.SetFrame(c.frame);
            sprite.DrawAt(x, 0, 0, 1, 0);
            x += 18;
        }
    });
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const int x = static_cast<int>(i) * 18;
        ExpectProbes(pixels, {{x + 1, 1, cases[i].expected, 0}, {x + 14, 14, cases[i].expected, 0}},
                     ("frame " + std::to_string(cases[i].frame)).c_str());
    }
}

TEST_F(RendererTest, FlippedAndRotatedSprites)
{
    // 2 × 2 texels: red, green / blue, white.
    WritePng(Folder().DataFile("quad4.png"), 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    IntrusivePtr<VexaTexture> texture = Engine().GetResourceManager().GetTexture("/quad4.png");
    struct Case {
        const char* name;
        bool flipH, flipV;
        float angle;
        Rgb topLeft, bottomRight;
    };
    const Case cases[] = {
        {"plain", false, false, 0, {255, 0, 0}, {255, 255, 255}},
        {"horizontal", true, false, 0, {0, 255, 0}, {0, 0, 255}},
        {"vertical", false, true, 0, {0, 0, 255}, {0, 255, 0}},
        {"both", true, true, 0, {255, 255, 255}, {255, 0, 0}},
        // A quarter turn clockwise about the centre brings the bottom-left
        // texel to the top-left.
        {"quarter turn", false, false, 1.5707963f, {0, 0, 255}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        auto pixels = Render([&] {
            VexaSprite sprite(texture, 0, 0, 2, 2);
            sprite.SetSmooth(false);
            sprite.SetFlip(c.flipH, c.flipV);
            sprite.SetAnchor(1, 1);
            sprite.DrawAt(32, 32, c.angle, 16, 0);
        });
        ExpectProbes(pixels, {{18, 18, c.topLeft, 0}, {45, 45, c.bottomRight, 0}}, c.name);
    }
}

// The screenshot path: the frame read back before presenting, as a PNG file.
TEST_F(RendererTest, ScreenshotIsThePngOfTheFrame)
{
    const std::string path = Folder().Path() + "/shot.png";
    Engine().Clear();
    FillRect(0, 0, 64, 96, 0xFF10E020);
    FillRect(64, 0, 64, 48, 0xFFFF8000);
    ASSERT_TRUE(Engine().SaveScreenshot(path));
    Engine().EndFrame();

    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(nullptr, loaded) << IMG_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(nullptr, argb);
    EXPECT_EQ(kWindowWidth, argb->w);
    EXPECT_EQ(kWindowHeight, argb->h);
    Image shot{argb->w, argb->h, std::vector<uint32_t>(static_cast<size_t>(argb->w) * argb->h)};
    for (int y = 0; y < argb->h; ++y)
        std::memcpy(&shot.pixels[static_cast<size_t>(y) * argb->w], static_cast<uint8_t*>(argb->pixels) + y * argb->pitch,
                    argb->w * 4);
    SDL_FreeSurface(argb);
    ExpectProbes(shot, {{10, 90, {16, 224, 32}, 0}, {100, 10, {255, 128, 0}, 0}, {100, 90, {0, 0, 0}, 0}},
                 "screenshot");
}

// A quad made by hand, no sprite involved: its own corner colours and texture
// coordinates reach the pixels. Red grows from left to right, green from top to
// bottom, blue stays 200; such a colour field is the same plane in both halves
// of the quad, so the expected value at a pixel centre follows exactly. The
// texture coordinates mirror the 2 × 2 texture horizontally, and each texel
// passes (or removes) channels of the vertex colour by modulation.
TEST_F(RendererTest, HandMadeQuadTakesItsCornerColoursAndTextureCoordinates)
{
    // Texels: white, magenta / cyan, mid grey.
    WritePng(Folder().DataFile("plain_quad.png"), 2, 2, {0xFFFFFFFF, 0xFFFF00FF, 0xFF00FFFF, 0xFF808080});
    IntrusivePtr<VexaTexture> texture = Engine().GetResourceManager().GetTexture("/plain_quad.png");
    const float x0 = 16, y0 = 8, w = 96, h = 80;
    Quad quad;
    quad.corners[0] = {x0, y0, 1, 0, 0xFF0000C8};
    quad.corners[1] = {x0 + w, y0, 0, 0, 0xFFFF00C8};
    quad.corners[2] = {x0 + w, y0 + h, 0, 1, 0xFFFFFFC8};
    quad.corners[3] = {x0, y0 + h, 1, 1, 0xFF00FFC8};

    const QuadBatchStats before = GetQuadBatchStats();
    auto pixels = Render([&] { QueueQuad(quad, texture, false, kBlendDefault); });
    EXPECT_EQ(1, GetQuadBatchStats().drawCalls - before.drawCalls);

    // The vertex colour at a pixel centre, modulated by the texel it shows.
    auto expected = [&](int x, int y, Rgb texel) {
        const double r = 255.0 * (x + 0.5 - x0) / w, g = 255.0 * (y + 0.5 - y0) / h, b = 200.0;
        return Rgb{int(r * texel.r / 255.0 + 0.5), int(g * texel.g / 255.0 + 0.5), int(b * texel.b / 255.0 + 0.5)};
    };
    const Rgb white{255, 255, 255}, magenta{255, 0, 255}, cyan{0, 255, 255}, grey{128, 128, 128};
    std::vector<Probe> probes;
    for (int y : {12, 30, 44})
        for (int x : {20, 40, 60}) probes.push_back({x, y, expected(x, y, magenta), 3});  // mirrored: right texel
    for (int y : {12, 30, 44})
        for (int x : {68, 90, 108}) probes.push_back({x, y, expected(x, y, white), 3});
    for (int y : {52, 70, 84})
        for (int x : {20, 40, 60}) probes.push_back({x, y, expected(x, y, grey), 3});
    for (int y : {52, 70, 84})
        for (int x : {68, 90, 108}) probes.push_back({x, y, expected(x, y, cyan), 3});
    probes.push_back({8, 4, {0, 0, 0}, 0});
    probes.push_back({120, 92, {0, 0, 0}, 0});
    ExpectProbes(pixels, probes, "hand-made quad");
}

// Quads from different makers share one batch when texture, filtering and
// blend state agree: a sprite after a hand-made quad costs no draw call of its
// own, and without a texture the corner colours are drawn alone.
TEST_F(RendererTest, HandMadeQuadsAndSpritesBatchTogether)
{
    IntrusivePtr<VexaTexture> texture = SolidPngTexture("shared_batch.png", 0xFFFFFFFF);
    auto square = [](float x, float y, uint32_t argb) {
        Quad quad;
        quad.corners[0] = {x, y, 0, 0, argb};
        quad.corners[1] = {x + 16, y, 1, 0, argb};
        quad.corners[2] = {x + 16, y + 16, 1, 1, argb};
        quad.corners[3] = {x, y + 16, 0, 1, argb};
        return quad;
    };
    struct Case {
        const char* name;
        bool textured;
        int64_t drawCalls;
    };
    for (const Case& c : {Case{"textured", true, 1}, Case{"untextured", false, 1}}) {
        const IntrusivePtr<VexaTexture> used = c.textured ? texture : IntrusivePtr<VexaTexture>();
        const QuadBatchStats before = GetQuadBatchStats();
        auto pixels = Render([&] {
            QueueQuad(square(8, 8, 0xFFFF0000), used, true, kBlendDefault);
            VexaSprite sprite(used, 0, 0, 16, 16);
            sprite.SetColor(0xFF00FF00);
            sprite.DrawAt(40, 8, 0, 1, 0);
            QueueQuad(square(72, 8, 0xFF0000FF), used, true, kBlendDefault);
        });
        EXPECT_EQ(c.drawCalls, GetQuadBatchStats().drawCalls - before.drawCalls) << c.name;
        ExpectProbes(pixels, {{16, 16, {255, 0, 0}, 0}, {48, 16, {0, 255, 0}, 0}, {80, 16, {0, 0, 255}, 0},
                              {32, 16, {0, 0, 0}, 0}},
                     c.name);
    }
}
