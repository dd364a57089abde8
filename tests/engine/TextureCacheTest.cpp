// The texture cache's idle unloading with the system timer replaced, textures
// loading through their source, and the sprite geometry and batching rules.
#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/QuadBatch.h"
#include "engine/VexaSprite.h"
#include "platform/Clock.h"
#include "tests/support/FakePerformanceClock.h"

using namespace enginetest;

namespace {

// Moves the stepped clock on and lets the system timer read it.
void Advance(qvtest::FakePerformanceClock& clock, int64_t ms)
{
    clock.AdvanceMs(ms);
    Singleton<Core>::Instance()->GetSystemTimer()->Update();
}

}  // namespace

class TextureCacheTest : public RenderFixture {
protected:
    void TearDown() override { TextureIdleUnloading = false; }
    void DrawOnce(const IntrusivePtr<VexaTexture>& texture)
    {
        Render([&] {
            VexaSprite sprite(texture, 0, 0, 8, 8);
            sprite.DrawAt(0, 0, 0, 1, 0);
        });
    }
};

TEST_F(TextureCacheTest, IdleTexturesUnloadAfterTheLimitAndComeBack)
{
    Singleton<Core>::Instance()->GetSystemTimer()->Update();
    // A counter at the real one's frequency that moves only when told to.
    qvtest::FakePerformanceClock clock = qvtest::FakePerformanceClock::StartingAtTheRealCounter();
    platform::ScopedSeam<platform::PerformanceClock> seam(clock);
    Advance(clock, 0);

    VexaResourceManager& resources = Engine().GetResourceManager();
    IntrusivePtr<VexaTexture> idle = SolidPngTexture("idle.png", 0xFF2040FF);
    IntrusivePtr<VexaTexture> pinned = SolidPngTexture("pinned.png", 0xFF102030);
    pinned->set_locked(true);
    WriteBytes(Folder().DataFile("pinned.dds"), MakeDds("DXT1", 4, 4, std::vector<uint8_t>(8)));
    IntrusivePtr<VexaTexture> dds = resources.GetTexture("/pinned.dds");
    DrawOnce(idle);
    DrawOnce(pinned);
    DrawOnce(dds);

    // Switched off: the counters are refreshed, nothing is unloaded.
    Advance(clock, 20000);
    resources.TickTextures();
    EXPECT_EQ(static_cast<int32_t>(resources.GetTextureCount()), resources.GetTextureStats().total);
    EXPECT_EQ(0, resources.GetTextureStats().unloaded);
    EXPECT_TRUE(idle->HasSurface());

    TextureIdleUnloading = true;
    DrawOnce(idle);
    DrawOnce(pinned);
    DrawOnce(dds);
    Advance(clock, 10000);
    resources.TickTextures();
    EXPECT_TRUE(idle->HasSurface()) << "exactly the limit is not yet idle";
    Advance(clock, 1);
    resources.TickTextures();
    EXPECT_FALSE(idle->HasSurface());
    EXPECT_FALSE(idle->HasGpuTexture());
    EXPECT_TRUE(idle->IsValid());
    EXPECT_TRUE(pinned->HasSurface()) << "locked";
    EXPECT_TRUE(dds->HasSurface()) << "DDS textures are locked";
    EXPECT_GE(resources.GetTextureStats().unloaded, 1);
    EXPECT_LT(resources.GetTextureStats().unlocked, resources.GetTextureStats().total);

    // The next bind loads it again.
    auto pixels = Render([&] {
        VexaSprite sprite(idle, 0, 0, 8, 8);
        sprite.DrawAt(0, 0, 0, 4, 0);
    });
    EXPECT_TRUE(idle->HasSurface());
    ExpectProbes(pixels, {{10, 10, {32, 64, 255}, 0}}, "reloaded");
}

// A sprite with anchor (w/2, h/2) turned a quarter clockwise at (100, 100):
// its top-left corner lands at (100 + h/2·sy, 100 − w/2·sx).
TEST_F(TextureCacheTest, SpriteCornersFollowAnchorScaleAndAngle)
{
    struct Case {
        const char* name;
        float angle, sx, sy;
        float tlx, tly, brx, bry;
    };
    const float w = 40, h = 20;
    const Case cases[] = {
        {"unturned, uniform scale", 0.0f, 2.0f, 0.0f, 100 - 40, 100 - 20, 100 + 40, 100 + 20},
        {"unturned, own vertical scale", 0.0f, 1.0f, 3.0f, 80, 70, 120, 130},
        {"quarter turn", 1.5707963f, 1.0f, 1.0f, 100 + h / 2, 100 - w / 2, 100 - h / 2, 100 + w / 2},
        {"quarter turn scaled", 1.5707963f, 2.0f, 3.0f, 100 + h / 2 * 3, 100 - w / 2 * 2, 100 - h / 2 * 3,
         100 + w / 2 * 2},
    };
    Engine().Clear();
    for (const Case& c : cases) {
        VexaSprite sprite(nullptr, 0, 0, w, h);
        sprite.SetAnchor(w / 2, h / 2);
        sprite.DrawAt(100, 100, c.angle, c.sx, c.sy);
        EXPECT_NEAR(c.tlx, sprite.GetVertex(VexaSprite::kTopLeft).x, 1e-3) << c.name;
        EXPECT_NEAR(c.tly, sprite.GetVertex(VexaSprite::kTopLeft).y, 1e-3) << c.name;
        EXPECT_NEAR(c.brx, sprite.GetVertex(VexaSprite::kBottomRight).x, 1e-3) << c.name;
        EXPECT_NEAR(c.bry, sprite.GetVertex(VexaSprite::kBottomRight).y, 1e-3) << c.name;
    }
    Engine().EndFrame();
}

TEST_F(TextureCacheTest, SpriteTextureCoordinates)
{
    IntrusivePtr<VexaTexture> wide = SolidPngTexture("coords64.png", 0xFFFFFFFF, 64);
    IntrusivePtr<VexaTexture> small = SolidPngTexture("coords32.png", 0xFFFFFFFF, 32);
    VexaSprite sprite(wide, 16, 8, 16, 32);
    EXPECT_FLOAT_EQ(0.25f, sprite.GetVertex(VexaSprite::kTopLeft).u);
    EXPECT_FLOAT_EQ(0.125f, sprite.GetVertex(VexaSprite::kTopLeft).v);
    EXPECT_FLOAT_EQ(0.5f, sprite.GetVertex(VexaSprite::kBottomRight).u);
    EXPECT_FLOAT_EQ(0.625f, sprite.GetVertex(VexaSprite::kBottomRight).v);

    // The same pixel rectangle stays selected on a texture of another size.
    sprite.SetTexture(small, false);
    EXPECT_FLOAT_EQ(0.5f, sprite.GetVertex(VexaSprite::kTopLeft).u);
    EXPECT_FLOAT_EQ(1.25f, sprite.GetVertex(VexaSprite::kBottomRight).v);
    // Keeping the coordinates leaves them as they are.
    sprite.SetTexture(wide, true);
    EXPECT_FLOAT_EQ(0.5f, sprite.GetVertex(VexaSprite::kTopLeft).u);
    // A flipped rectangle stays flipped when the source moves.
    sprite.SetTexture(wide, false);
    sprite.SetFlip(true, false);
    sprite.SetSourceRect(0, 0, 32, 32, true);
    EXPECT_FLOAT_EQ(0.5f, sprite.GetVertex(VexaSprite::kTopLeft).u);
    EXPECT_FLOAT_EQ(0.0f, sprite.GetVertex(VexaSprite::kTopRight).u);

    VexaSprite untextured(nullptr, 2, 3, 4, 5);
    EXPECT_FLOAT_EQ(2.0f, untextured.GetVertex(VexaSprite::kTopLeft).u) << "1 × 1 without a texture";
    EXPECT_FLOAT_EQ(8.0f, untextured.GetVertex(VexaSprite::kBottomLeft).v);
}

// Quads batch while texture and blend flags stay; the second of two sprites on
// one texture is filtered like the first (one bind).
TEST_F(TextureCacheTest, BatchingFollowsTextureAndBlendChanges)
{
    IntrusivePtr<VexaTexture> a = SolidPngTexture("batch_a.png", 0xFFFF0000);
    IntrusivePtr<VexaTexture> b = SolidPngTexture("batch_b.png", 0xFF00FF00);
    struct Case {
        const char* name;
        std::vector<std::pair<IntrusivePtr<VexaTexture>, int32_t>> quads;
        int64_t drawCalls, switches;
    };
    const std::vector<Case> cases = {
        {"one texture, one blend", {{a, 2}, {a, 2}, {a, 2}}, 1, 1},
        {"texture change", {{a, 2}, {b, 2}, {a, 2}}, 3, 3},
        {"blend change", {{a, 2}, {a, 3}, {a, 3}}, 2, 1},
        {"untextured then textured", {{nullptr, 2}, {a, 2}}, 2, 1},
    };
    for (const Case& c : cases) {
        const QuadBatchStats before = GetQuadBatchStats();
        Render([&] {
            float x = 0;
            for (const auto& q : c.quads) {
                VexaSprite sprite(q.first, 0, 0, 8, 8);
                sprite.SetBlendMode(q.second);
                sprite.DrawAt(x, 0, 0, 1, 0);
                x += 10;
            }
        });
        EXPECT_EQ(c.drawCalls, GetQuadBatchStats().drawCalls - before.drawCalls) << c.name;
        EXPECT_EQ(c.switches, GetQuadBatchStats().textureSwitches - before.textureSwitches) << c.name;
    }

    // 2 × 2 texels, red and blue columns, stretched: nearest filtering keeps
    // the edge hard, linear blends it. The second sprite shares the first's bind.
    WritePng(Folder().DataFile("filter.png"), 2, 1, {0xFFFF0000, 0xFF0000FF});
    IntrusivePtr<VexaTexture> f = Engine().GetResourceManager().GetTexture("/filter.png");
    auto pixels = Render([&] {
        VexaSprite sharp(f, 0, 0, 2, 1);
        sharp.SetSmooth(false);
        sharp.DrawAt(0, 0, 0, 32, 0);
        VexaSprite smooth(f, 0, 0, 2, 1);
        smooth.SetSmooth(true);
        smooth.DrawAt(0, 40, 0, 32, 0);
    });
    ExpectProbes(pixels, {{30, 10, {255, 0, 0}, 0}, {30, 50, {255, 0, 0}, 0}}, "shared nearest filter");
}

TEST_F(TextureCacheTest, AnimatedSpriteChecksTheFramesFit)
{
    IntrusivePtr<VexaTexture> sheet = SolidPngTexture("sheet.png", 0xFFFFFFFF, 32);  // 2 × 2 frames of 16
    struct Case {
        const char* name;
        float frameW, frameH;
        int32_t lastFrame;
        const char* error;
        const char* warning;
    };
    const Case cases[] = {
        {"four frames fit", 16, 16, 3, nullptr, nullptr},
        {"five do not", 16, 16, 4, nullptr, "Trying to set animation with 5 frames while only 4 frames will fit in texture"},
        {"frame wider than the texture", 33, 16, 0, "Animated sprite is bigger than texture",
         "Trying to set animation with 1 frames while only 0 frames will fit in texture"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        IntrusivePtr<VexaSprite> sprite = MakeAnimatedSprite(sheet, 0, 0, c.frameW, c.frameH, c.lastFrame);
        ASSERT_TRUE(sprite) << c.name;
        EXPECT_EQ(c.lastFrame + 1, sprite->GetFrameCount()) << c.name;
        EXPECT_EQ(c.error ? 1 : 0, c.error ? log.Count(c.error) : static_cast<int>(log.Errors().size())) << c.name;
        EXPECT_EQ(c.warning ? 1 : 0, log.Count(c.warning ? c.warning : "Trying to set animation")) << c.name;
    }
}

namespace {

// Hands out 4 × 2 surfaces and counts them; no renderer unless given one.
class CountingSource : public TextureSource {
public:
    SDL_Surface* LoadSurface(const std::string& name) override
    {
        names.push_back(name);
        return SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    SDL_Renderer* GetRenderer() const override { return nullptr; }
    std::vector<std::string> names;
};

}  // namespace

// A texture loads, unloads and loads again through what it was given, with no
// engine in the process; once its source is dropped it keeps what it has and
// loads nothing more.
TEST(TextureSourceTest, TextureLoadsThroughItsSourceAlone)
{
    Singleton<Core>::Instance()->GetSystemTimer()->Update();
    qvtest::FakePerformanceClock clock = qvtest::FakePerformanceClock::StartingAtTheRealCounter();
    platform::ScopedSeam<platform::PerformanceClock> seam(clock);
    CountingSource source;
    IntrusivePtr<VexaTexture> texture(new VexaTexture("data\\ui\\panel.png", &source));
    ASSERT_EQ(std::vector<std::string>{"data\\ui\\panel.png"}, source.names);
    EXPECT_TRUE(texture->IsValid());
    EXPECT_TRUE(texture->HasSurface());
    EXPECT_FALSE(texture->HasGpuTexture()) << "no renderer yet";
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_EQ(4, texture->GetWidth());
    EXPECT_EQ(2, texture->GetHeight());

    struct IdleUnloadingOn {
        IdleUnloadingOn() { TextureIdleUnloading = true; }
        ~IdleUnloadingOn() { TextureIdleUnloading = false; }
    } idleUnloadingOn;
    Advance(clock, TextureIdleLimit + 1);
    EXPECT_TRUE(texture->UnloadIfIdle());
    EXPECT_FALSE(texture->HasSurface());
    texture->Load();
    EXPECT_EQ(2u, source.names.size());
    EXPECT_TRUE(texture->HasSurface());

    texture->DropSource();
    Advance(clock, TextureIdleLimit + 1);
    EXPECT_TRUE(texture->UnloadIfIdle());
    texture->Load();
    EXPECT_EQ(2u, source.names.size()) << "a dropped source is not asked again";
    EXPECT_FALSE(texture->HasSurface());
}

// The window going down takes every GPU texture with the renderer; a held
// texture keeps its pixels and draws again once the window is back.
TEST_F(TextureCacheTest, HeldTextureDrawsAgainAfterTheWindowComesBack)
{
    IntrusivePtr<VexaTexture> texture = SolidPngTexture("restart.png", 0xFF30C060);
    DrawOnce(texture);
    ASSERT_TRUE(texture->HasGpuTexture());
    Engine().Stop();
    EXPECT_FALSE(texture->HasGpuTexture());
    EXPECT_TRUE(texture->HasSurface());
    ASSERT_TRUE(Engine().Start());
    auto pixels = Render([&] {
        VexaSprite sprite(texture, 0, 0, 8, 8);
        sprite.DrawAt(0, 0, 0, 4, 0);
    });
    EXPECT_TRUE(texture->HasGpuTexture());
    ExpectProbes(pixels, {{10, 10, {48, 192, 96}, 0}, {40, 40, {0, 0, 0}, 0}}, "after restart");
}
