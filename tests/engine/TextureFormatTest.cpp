// Image files of every kind the loader reads, drawn and read back.
#include "RenderFixture.h"
#include "engine/VexaSprite.h"

using namespace enginetest;

namespace {

// Palette index of each texel in a 4 x 4 block, row by row, so each row shows one of the block's
// four colours.
const int kRows[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
const int kAll0[16] = {};
// Alpha indices for DXT5. With end points 255 and 0, index 0 is 255, index 1 is 0 and index 2 is 6
// * 255 / 7 = 218. The row of 7s falls outside the picture, which is only 3 texels high.
const int kRowsAlpha[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 7, 7, 7, 7};

// Their order as numbers matters: DXT1 uses four colours when colour 0 is greater than colour 1,
// otherwise three and black. Red (0xF800) is above blue (0x001F), so swapping the two switches the
// mode.
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kWhite565 = 0xFFFF;

// Joins blocks in the order given, which for DDS data is left to right, then down.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One file to load and what must come of it. An expected size of 0 x 0 stands for a file the
// loader rejects.
struct FormatCase {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;   // written as is; empty: an image made below
    int32_t width, height;        // the texture's expected size
    // Texel n covers screen pixels 8n to 8n + 7, so 8n + 4 probes its middle: (4, 20) is column 0,
    // row 2.
    std::vector<Probe> probes;    // texture drawn 8× at (0, 0) over grey (50, 50, 50)
    // When null, the load must log no error at all.
    const char* errorLine;        // an error expected in the log, or null
};

}  // namespace

class TextureFormatTest : public RenderFixture {};

// Each case is written to the data folder, loaded by name, checked for size, lock and log lines,
// then drawn enlarged and probed.
TEST_F(TextureFormatTest, ImagesDecodeToTheirPixels)
{
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0}, grey{50, 50, 50};
    std::vector<uint8_t> tiny = MakeDds("DXT1", 4, 4, {});
    // One byte short of the 128 that the DDS magic number (4) and header (124) take.
    tiny.resize(127);
    // Red and blue mix to (2 * 255 / 3, 0, 255 / 3) = (170, 0, 85) at index 2, and the reverse at
    // index 3; the three-colour average is 255 / 2 = 127. In the 5 x 3 picture, x = 36 is column
    // 4, the only visible column of the second block, while x = 44 and y = 28 lie outside and show
    // the grey. White at alpha 218 over grey 50 gives about 218 + 50 * 37 / 255 = 225.
    std::vector<FormatCase> cases = {
        // Four colours (colour 0 above colour 1): rows 0..3 pick indices 0..3.
        {"DXT1 four colours", "dxt1_four.dds", MakeDds("DXT1", 4, 4, Dxt1Block(kRed565, kBlue565, kRows)), 4, 4,
         {{4, 4, red, 0}, {4, 12, blue, 0}, {4, 20, {170, 0, 85}, 0}, {4, 28, {85, 0, 170}, 0}}, nullptr},
        // Colour 0 not above colour 1: index 2 the average, index 3 opaque black.
        {"DXT1 three colours and black", "dxt1_three.dds",
         MakeDds("DXT1", 4, 4, Dxt1Block(kBlue565, kRed565, kRows)), 4, 4,
         {{4, 4, blue, 0}, {4, 12, red, 0}, {4, 20, {127, 0, 127}, 0}, {4, 28, black, 0}}, nullptr},
        {"DXT1 equal colours", "dxt1_equal.dds", MakeDds("DXT1", 4, 4, Dxt1Block(kRed565, kRed565, kRows)), 4, 4,
         {{4, 4, red, 0}, {4, 20, red, 0}, {4, 28, black, 0}}, nullptr},
        // Data cut short after the first of four blocks: the rest reads as zeros
        // (opaque black).
        {"DXT1 short data", "dxt1_short.dds", MakeDds("DXT1", 8, 8, Dxt1Block(kRed565, kBlue565, kAll0)), 8, 8,
         {{4, 4, red, 0}, {36, 4, black, 0}, {4, 36, black, 0}, {60, 60, black, 0}}, nullptr},
        // 5 × 3 in DXT5: two blocks across, one down; alpha rows 255, 0, 218 over grey.
        {"DXT5 5x3 with alpha", "dxt5.dds",
         MakeDds("DXT5", 5, 3,
                 Concat({Dxt5Block(255, 0, kRowsAlpha, kWhite565, 0, kAll0),
                         Dxt5Block(255, 0, kAll0, kRed565, 0, kAll0)})),
         5, 3,
         {{4, 4, {255, 255, 255}, 0}, {4, 12, grey, 0}, {4, 20, {225, 225, 225}, 2}, {36, 4, red, 0},
          {44, 4, grey, 0}, {4, 28, grey, 0}},
         nullptr},
        {"DXT3 is filled", "dxt3.dds", MakeDds("DXT3", 4, 4, std::vector<uint8_t>(16, 0)), 4, 4,
         {{4, 4, {255, 240, 15}, 0}, {28, 28, {255, 240, 15}, 0}},
         "DDSLoader::create_sdl_surface_from Unsupported DXT format: data\\dxt3.dds"},
        {"uncompressed is filled", "plain.dds", MakeDds("", 4, 2, std::vector<uint8_t>(32, 0), 1, 0, 32), 4, 2,
         {{4, 4, {15, 240, 255}, 0}, {28, 12, {15, 240, 255}, 0}, {4, 20, grey, 0}},
         "DDSLoader::create_sdl_surface_from Unsupported DDS format: data\\plain.dds"},
        {"unknown FourCC is rejected", "atc.dds", MakeDds("ATC ", 4, 4, std::vector<uint8_t>(16, 0)), 0, 0,
         {{4, 4, grey, 0}}, "Unsupported DDS format: data\\atc.dds"},
        {"file of 127 bytes is rejected", "tiny.dds",
         tiny, 0, 0,
         {{4, 4, grey, 0}}, "Unsupported DDS format: data\\tiny.dds"},
    };

    for (const FormatCase& c : cases) {
        // A fresh capture per case, in place before GetTexture, so the counts cover just this
        // file's load.
        LogCapture log;
        WriteBytes(Folder().DataFile(c.file), c.bytes);
        IntrusivePtr<VexaTexture> texture = Engine().GetResourceManager().GetTexture("/" + c.file);
        // A rejected file still yields a texture object, of size 0 x 0, and not null.
        ASSERT_TRUE(texture) << c.name;
        EXPECT_EQ(c.width, texture->GetWidth()) << c.name;
        EXPECT_EQ(c.height, texture->GetHeight()) << c.name;
        EXPECT_TRUE(texture->IsLocked()) << c.name << ": DDS textures are never unloaded";
        // Exactly one matching line is wanted; a repeated error fails as well.
        if (c.errorLine) EXPECT_EQ(1, log.Count(c.errorLine)) << c.name;
        else EXPECT_TRUE(log.Errors().empty()) << c.name;
        auto pixels = Render([&] {
            // Grey (50, 50, 50) underneath tells a transparent or undrawn texel from an opaque
            // black one.
            VexaSprite background(nullptr, 0, 0, kWindowWidth, kWindowHeight);
            background.SetColor(0xFF323232);
            background.SetBlendMode(-1);
            background.DrawAt(0, 0, 0, 1, 0);
            // A rejected file has nothing to draw, so its probe must find the grey untouched.
            if (texture->GetWidth() == 0) return;
            VexaSprite sprite(texture, 0, 0, static_cast<float>(c.width), static_cast<float>(c.height));
            // Without smoothing each texel becomes a flat 8 x 8 square; blending with neighbours
            // would alter the probed colours.
            sprite.SetSmooth(false);
            sprite.DrawAt(0, 0, 0, 8, 0);
        });
        ExpectProbes(pixels, c.probes, c.name);
    }
}

TEST_F(TextureFormatTest, PngAndJpegThroughTheImageLibrary)
{
    // PNG keeps exact colours and its alpha; JPEG is lossy, so solid colours only.
    WritePng(Folder().DataFile("img/four.png"), 2, 2, {0xFFFF0000, 0x00FFFFFF, 0xFF0000FF, 0xFF00FF00});
    // ARGB 0xFF0AC864 is (10, 200, 100), the colour probed below.
    WriteJpg(Folder().DataFile("img/solid.jpg"), 16, 16, std::vector<uint32_t>(256, 0xFF0AC864));
    // The file was written as img/four.png; asking in another letter case must still find it.
    IntrusivePtr<VexaTexture> png = Engine().GetResourceManager().GetTexture("/IMG/Four.PNG");
    IntrusivePtr<VexaTexture> jpg = Engine().GetResourceManager().GetTexture("/img/solid.jpg");
    ASSERT_TRUE(png->HasSurface());
    ASSERT_TRUE(jpg->HasSurface());
    // Unlike DDS textures, a PNG is not locked on loading.
    EXPECT_FALSE(png->IsLocked());
    EXPECT_EQ(16, jpg->GetWidth());
    // The PNG's texels become 16 x 16 squares with middles at 8 and 24. The JPEG covers x from 64
    // to 96 and y from 0 to 32, so (80, 16) is its centre; being one solid colour, it needs no
    // control of smoothing.
    auto pixels = Render([&] {
        VexaSprite background(nullptr, 0, 0, kWindowWidth, kWindowHeight);
        background.SetColor(0xFF323232);
        background.SetBlendMode(-1);
        background.DrawAt(0, 0, 0, 1, 0);
        VexaSprite a(png, 0, 0, 2, 2);
        a.SetSmooth(false);
        a.DrawAt(0, 0, 0, 16, 0);
        VexaSprite b(jpg, 0, 0, 16, 16);
        b.DrawAt(64, 0, 0, 2, 0);
    });
    ExpectProbes(pixels,
                 {{8, 8, {255, 0, 0}, 0},
                  {24, 8, {50, 50, 50}, 0},  // fully transparent texel
                  {8, 24, {0, 0, 255}, 0},
                  {24, 24, {0, 255, 0}, 0},
                  {80, 16, {10, 200, 100}, 6}},
                 "png and jpeg");
}

// Different spellings of a name must lead to the same texture object, and a missing file must be
// remembered as well.
TEST_F(TextureFormatTest, CacheByNormalisedNameAndMissingFilesLogOnce)
{
    WritePng(Folder().DataFile("ui/button.png"), 4, 4, std::vector<uint32_t>(16, 0xFF102030));
    VexaResourceManager& resources = Engine().GetResourceManager();
    IntrusivePtr<VexaTexture> a = resources.GetTexture("/ui/button.png");
    // Compares the pointers, not the contents: letter case and slash direction must not create a
    // second texture.
    EXPECT_EQ(a, resources.GetTexture("/UI/Button.PNG"));
    EXPECT_EQ(a, resources.GetTexture("\\ui\\button.png"));

    // Started after the successful loads, so the exact comparison below sees only what the missing
    // file logs.
    LogCapture log;
    IntrusivePtr<VexaTexture> missing = resources.GetTexture("/ui/missing.png");
    // A missing file gives an invalid, locked texture rather than null, so it can be cached like
    // any other.
    EXPECT_FALSE(missing->IsValid());
    EXPECT_TRUE(missing->IsLocked());
    const std::vector<std::string> expected = {
        "VexaResourceManager::LoadResource: not found: data\\ui\\missing.png",
        "VexaResourceManager::load_surface: not found: data\\ui\\missing.png",
    };
    // Compares the whole log, so an additional line or a changed order fails too.
    EXPECT_EQ(expected, log.Texts());
    log.Clear();
    // The second request returns the same invalid texture, and the empty log shows that the failed
    // search is not reported again.
    EXPECT_EQ(missing, resources.GetTexture("/ui/missing.png"));
    EXPECT_TRUE(log.Texts().empty());
}

// Files that exist but hold no usable image must give an invalid texture and a single matching log
// line.
TEST_F(TextureFormatTest, UnreadableImagesAreLoggedAndCachedInvalid)
{
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // An empty file already fails while being read, in LoadResource. The others are read and fail
    // in load_surface at decoding; their expected lines stop after "error: " because the reason
    // that follows is not fixed here.
    const Case cases[] = {
        {"empty.png", {}, "VexaResourceManager::LoadResource: failed: data\\empty.png"},
        {"broken.png", {1, 2, 3, 4, 5}, "VexaResourceManager::load_surface: unable to load: data\\broken.png, error: "},
        {"picture.bmp", {1, 2, 3}, "VexaResourceManager::load_surface: unable to load: data\\picture.bmp, error: "},
    };
    for (const Case& c : cases) {
        WriteBytes(Folder().DataFile(c.file), c.bytes);
        LogCapture log;
        // The std::string is needed because two character pointers cannot be joined with +.
        IntrusivePtr<VexaTexture> t = Engine().GetResourceManager().GetTexture(std::string("/") + c.file);
        EXPECT_FALSE(t->IsValid()) << c.file;
        EXPECT_EQ(1, log.Count(c.line)) << c.file;
    }
}
