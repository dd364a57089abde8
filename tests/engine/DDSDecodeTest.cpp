// DDS headers and DXT blocks decoded to exact pixel values.
#include <gtest/gtest.h>

#include <SDL.h>

#include "EngineTestSupport.h"
#include "engine/DDSLoader.h"

using namespace enginetest;

namespace {

// Serves as colour and as alpha indices: every texel picks entry 0, so a decoded block shows one
// endpoint alone.
const int kZeros[16] = {};
// Each row walks the four palette entries, so pixels 0 to 3 show colour 0, colour 1 and the two
// derived colours in that order.
const int kIdentity[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
// Runs through the three-bit alpha indices twice, so texel i shows alpha entry i % 8.
const int kAlphaRamp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

// Red sits in the top byte and alpha in the lowest: Rgba(255, 0, 0, 255) is 0xFF0000FF. Nothing is
// masked, so each part must stay within 0 to 255.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (r << 24) | (g << 16) | (b << 8) | a; }

}  // namespace

// The (16, 32, 16) row worked through: five bits give t = 4096 and (4096 + 128) >> 5 = 132; six
// bits give t = 8192 and, with shifts of 6, (8192 + 128) >> 6 = 130.
TEST(DDSDecodeTest, Dxt1Endpoints565Expansion)
{
    struct Case {
        uint16_t c0;
        uint32_t expected;
    };
    // 5-bit: (t + (t >> 5)) >> 5 with t = c × 255 + 16; 6-bit likewise with 32.
    const Case cases[] = {
        {Rgb565(31, 63, 31), Rgba(255, 255, 255, 255)}, {Rgb565(0, 0, 0), Rgba(0, 0, 0, 255)},
        {Rgb565(1, 1, 1), Rgba(8, 4, 8, 255)},          {Rgb565(16, 32, 16), Rgba(132, 130, 132, 255)},
        {Rgb565(15, 31, 15), Rgba(123, 125, 123, 255)}, {Rgb565(30, 62, 30), Rgba(247, 251, 247, 255)},
    };
    for (const Case& c : cases) {
        // For the black case both endpoints are equal, yet index 0 still means colour 0 at full
        // alpha, so 255 is expected there too.
        std::vector<uint8_t> block = Dxt1Block(c.c0, 0, kZeros);
        uint32_t pixels[16] = {};
        DecodeDXT1(block.data(), block.size(), 4, 4, pixels, 4);
        EXPECT_EQ(c.expected, pixels[0]) << std::hex << c.c0;
    }
}

// Index 2 is (6 × 210 + 70) / 7 = 190 in the first row and (4 × 70 + 210) / 5 = 98 in the second.
// With these endpoints each division comes out whole, so the expected values depend on no rounding
// rule.
TEST(DDSDecodeTest, Dxt5AlphaModes)
{
    struct Case {
        const char* name;
        uint8_t a0, a1;
        uint32_t alphas[8];
    };
    const Case cases[] = {
        // alpha 0 > alpha 1: eight values, six interpolated in sevenths.
        {"eight values", 210, 70, {210, 70, 190, 170, 150, 130, 110, 90}},
        // otherwise: four interpolated in fifths, then 0 and 255.
        {"six values", 70, 210, {70, 210, 98, 126, 154, 182, 0, 255}},
        {"equal endpoints", 100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = Dxt5Block(c.a0, c.a1, kAlphaRamp, Rgb565(31, 0, 0), 0, kZeros);
        uint32_t pixels[16] = {};
        DecodeDXT5(block.data(), block.size(), 4, 4, pixels, 4);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Rgba(255, 0, 0, c.alphas[i % 8]), pixels[i]) << c.name << " texel " << i;
    }
}

// DXT5 colours always use four colours, even when colour 0 is not above colour 1.
TEST(DDSDecodeTest, Dxt5ColoursIgnoreTheEndpointOrder)
{
    // Blue packs to 0x001F and red to 0xF800, so colour 0 is the lower one. DXT1 would then make
    // index 2 the average and index 3 transparent; here index 2 must stay two thirds blue and one
    // third red, (85, 0, 170).
    std::vector<uint8_t> block = Dxt5Block(255, 255, kZeros, Rgb565(0, 0, 31), Rgb565(31, 0, 0), kIdentity);
    uint32_t pixels[16] = {};
    DecodeDXT5(block.data(), block.size(), 4, 4, pixels, 4);
    EXPECT_EQ(Rgba(0, 0, 255, 255), pixels[0]);
    EXPECT_EQ(Rgba(255, 0, 0, 255), pixels[1]);
    EXPECT_EQ(Rgba(85, 0, 170, 255), pixels[2]);
    EXPECT_EQ(Rgba(170, 0, 85, 255), pixels[3]);
}

// Edge blocks write only the pixels inside the image; nothing past the rows.
TEST(DDSDecodeTest, EdgeBlocksStayInsideTheImage)
{
    // Its low byte is 0xEF, while both expected colours end in 0xFF, so a guard can't be mistaken
    // for a decoded pixel.
    const uint32_t guard = 0xDEADBEEF;
    std::vector<uint8_t> blocks = Dxt1Block(Rgb565(31, 63, 31), 0, kZeros);
    std::vector<uint8_t> second = Dxt1Block(Rgb565(31, 0, 0), 0, kZeros);
    blocks.insert(blocks.end(), second.begin(), second.end());
    // The spare fourth row and columns 5 to 7 belong to the buffer, so a stray write shows up as a
    // changed guard. The pitch counts pixels, not bytes.
    std::vector<uint32_t> pixels(8 * 4, guard);  // pitch 8, image 5 × 3
    DecodeDXT1(blocks.data(), blocks.size(), 5, 3, pixels.data(), 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Of the 32 entries 15 lie inside the image; the second block contributes column 4
            // alone.
            const uint32_t got = pixels[y * 8 + x];
            if (y >= 3 || x >= 5) EXPECT_EQ(guard, got) << x << "," << y;
            else EXPECT_EQ(x < 4 ? Rgba(255, 255, 255, 255) : Rgba(255, 0, 0, 255), got) << x << "," << y;
        }
}

TEST(DDSDecodeTest, HeaderFields)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
        int32_t width, height, components, mips;
        uint64_t dataSize;
        bool compressed, premultiplied;
    };
    // Built whole first, then only the fourth magic byte is changed, so nothing else can cause the
    // refusal.
    std::vector<uint8_t> noMagic = MakeDds("DXT1", 4, 4, std::vector<uint8_t>(8));
    noMagic[3] = 'X';
    // The expected dataSize follows from the header, not from the bytes present: 8 × 4 in DXT1 is
    // two blocks of 8, and 5 × 3 in DXT5 rounds up to two blocks of 16. A mip count of 0 is
    // reported as 1.
    const std::vector<Case> cases = {
        {"DXT1", MakeDds("DXT1", 8, 4, std::vector<uint8_t>(16)), true, 8, 4, 3, 1, 16, true, false},
        {"DXT5 odd size", MakeDds("DXT5", 5, 3, std::vector<uint8_t>(32)), true, 5, 3, 4, 1, 32, true, false},
        {"DXT4 premultiplied", MakeDds("DXT4", 4, 4, std::vector<uint8_t>(16)), true, 4, 4, 4, 1, 16, true, true},
        {"DXT3", MakeDds("DXT3", 4, 4, std::vector<uint8_t>(16)), true, 4, 4, 4, 1, 16, true, false},
        {"mips double DXT1", MakeDds("DXT1", 4, 4, std::vector<uint8_t>(16), 3), true, 4, 4, 3, 3, 16, true, false},
        {"mips quadruple DXT5", MakeDds("DXT5", 4, 4, std::vector<uint8_t>(16), 2), true, 4, 4, 4, 2, 64, true,
         false},
        {"linear size replaces", MakeDds("DXT1", 4, 4, std::vector<uint8_t>(8), 1, 24), true, 4, 4, 3, 1, 24, true,
         false},
        {"uncompressed 32 bit", MakeDds("", 2, 2, std::vector<uint8_t>(16), 0, 0, 32), true, 2, 2, 4, 1, 16, false,
         false},
        {"uncompressed with mips", MakeDds("", 2, 2, std::vector<uint8_t>(16), 3, 0, 32), true, 2, 2, 4, 3, 16, false,
         false},
        {"uncompressed 24 bit", MakeDds("", 2, 2, std::vector<uint8_t>(12), 0, 0, 24), true, 2, 2, 4, 1, 0, false,
         false},
        {"no magic", noMagic, false, 0, 0, 0, 0, 0, false, false},
        {"unknown FourCC", MakeDds("BC7 ", 4, 4, std::vector<uint8_t>(16)), false, 0, 0, 0, 0, 0, false, false},
        {"header only, 128 bytes", MakeDds("DXT1", 4, 4, {}), true, 4, 4, 3, 1, 8, true, false},
    };
    for (const Case& c : cases) {
        DDSInfo info;
        // This check doesn't end the case, so a refused header also has its fields compared, and
        // they must all read zero or false.
        EXPECT_EQ(c.accepted, DDSLoader::ParseHeader(c.file.data(), static_cast<int32_t>(c.file.size()), info))
            << c.name;
        EXPECT_EQ(c.width, info.width) << c.name;
        EXPECT_EQ(c.height, info.height) << c.name;
        EXPECT_EQ(c.components, info.components) << c.name;
        EXPECT_EQ(c.mips, info.mipCount) << c.name;
        EXPECT_EQ(c.dataSize, info.dataSize) << c.name;
        // The view may not reach past the file even when dataSize is larger, as in the header-only
        // case (8 claimed, 0 present). Testing for 128 first keeps the unsigned subtraction from
        // wrapping.
        EXPECT_LE(info.data.size(), c.file.size() >= 128 ? c.file.size() - 128 : 0) << c.name;
        EXPECT_EQ(c.compressed, info.compressed) << c.name;
        EXPECT_EQ(c.premultiplied, info.premultiplied) << c.name;
    }
}

// A header that promises far more data than the file holds is decoded from
// what is there (zeros beyond), without reading past the file.
TEST(DDSDecodeTest, ClaimedSizesBeyondTheFile)
{
    // 64 × 64 in DXT1 needs 256 blocks, 2048 bytes; the file carries a single block of 8.
    std::vector<uint8_t> file = MakeDds("DXT1", 64, 64, Dxt1Block(Rgb565(31, 0, 0), 0, kZeros), 1, 0x7FFFFFFF);
    SDL_Surface* surface =
        DDSLoader::create_sdl_surface_from(file.data(), static_cast<int32_t>(file.size()), "big.dds");
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(64, surface->w);
    const auto* pixels = static_cast<const uint32_t*>(surface->pixels);
    EXPECT_EQ(Rgba(255, 0, 0, 255), pixels[0]);
    // The pitch is in bytes: at 256 the index is 63 × 256 / 4 + 63 = 4095, the last pixel. A block
    // of zeros decodes to opaque black.
    EXPECT_EQ(Rgba(0, 0, 0, 255), pixels[63 * surface->pitch / 4 + 63]);
    SDL_FreeSurface(surface);
}
