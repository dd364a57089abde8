/*
 * Turns a DDS file held in memory into an SDL surface. ParseHeader checks the header, settles the
 * format and copies out the image bytes; create_sdl_surface_from then decodes DXT1, DXT4 and DXT5
 * and fills the surface with a warning colour for the rest. The two public decoders share
 * DecodeBlocks, which walks the 4 × 4 blocks row by row, fetches each one and hands it to the
 * format's own block function. Image bytes missing from a short file count as zeros, so the
 * surface keeps the size the header gives.
 */
#include "engine/DDSLoader.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "core/Log.h"

namespace {

// OpenGL's names for the formats, kept in the header record.
constexpr uint32_t kGlBgra = 0x80E1;
constexpr uint32_t kGlCompressedDxt1 = 0x83F1;  // RGBA_S3TC_DXT1
constexpr uint32_t kGlCompressedDxt3 = 0x83F2;
constexpr uint32_t kGlCompressedDxt5 = 0x83F3;

// The 4-byte "DDS " mark and the 124-byte header after it; the offsets in ParseHeader count from
// the mark.
constexpr int32_t kHeaderSize = 128;

// Built byte by byte, so the data needs no alignment and the host's byte order does not matter.
// The top byte is widened first because shifting 0xFF by 24 would overflow a signed int.
uint32_t ReadLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Rgb {
    uint32_t r, g, b;
};

// Scales 5 and 6 bits to 0..255 with rounding, using shifts in place of a division by 31 or 63.
// For r5 = 16, tr is 4096 and (4096 + 128) >> 5 gives 132, the rounded value of 16 * 255 / 31; 0
// stays 0 and 31 becomes 255.
Rgb Expand565(uint16_t c)
{
    const uint32_t r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
    const uint32_t tr = r5 * 255 + 16, tg = g6 * 255 + 32, tb = b5 * 255 + 16;
    return Rgb{(tr + (tr >> 5)) >> 5, (tg + (tg >> 6)) >> 6, (tb + (tb >> 5)) >> 5};
}

// Red goes in the top byte, matching SDL's RGBA8888, which is defined on the 32-bit value and not
// on the order of bytes in memory.
uint32_t PackRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (r << 24) | (g << 16) | (b << 8) | a; }

// The four colours of a colour block (opaque); fourColours forces the
// two-interpolant rule whatever the endpoints' order.
void BlockPalette(const uint8_t* block, bool fourColours, Rgb palette[4], bool& blackIndex3)
{
    const uint16_t c0 = ReadLE16(block), c1 = ReadLE16(block + 2);
    const Rgb a = Expand565(c0), b = Expand565(c1);
    palette[0] = a;
    palette[1] = b;
    blackIndex3 = false;
    // The raw 565 values are compared, not the expanded colours, and equal endpoints take the
    // second branch. For red endpoints of 255 and 0 the first rule adds 170 and 85; the second
    // adds 127 and black.
    if (fourColours || c0 > c1) {
        palette[2] = Rgb{(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
        palette[3] = Rgb{(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
    } else {
        palette[2] = Rgb{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
        palette[3] = Rgb{0, 0, 0};
        blackIndex3 = true;
    }
}

// Copies one block's bytes, zeros where the buffer ends early (a header whose
// sizes promise more data than the file holds must not be read past its end).
void FetchBlock(const uint8_t* blocks, size_t blockBytes, size_t offset, size_t length, uint8_t* out)
{
    std::memset(out, 0, length);
    // The offset is tested first because the unsigned subtraction would wrap once it passed
    // blockBytes.
    if (offset < blockBytes) std::memcpy(out, blocks + offset, std::min(length, blockBytes - offset));
}

// blockSize may be at most 16, the size of the local buffer, and pitchPixels counts pixels, not
// bytes. Block counts round up: a width of 10 gives 3 blocks, of which the last fills just columns
// 8 and 9. The offset still moves on by a whole block, since clipped blocks are stored in full.
template <class DecodeBlock>
void DecodeBlocks(const uint8_t* blocks, size_t blockBytes, size_t blockSize, int32_t width, int32_t height,
                  uint32_t* pixels, int32_t pitchPixels, DecodeBlock decode)
{
    const int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    uint8_t block[16];
    uint32_t texels[16];
    size_t offset = 0;
    for (int32_t by = 0; by < blocksHigh; ++by) {
        for (int32_t bx = 0; bx < blocksWide; ++bx, offset += blockSize) {
            FetchBlock(blocks, blockBytes, offset, blockSize, block);
            decode(block, texels);
            for (int32_t py = 0; py < 4; ++py) {
                const int32_t y = by * 4 + py;
                if (y >= height) break;
                for (int32_t px = 0; px < 4; ++px) {
                    const int32_t x = bx * 4 + px;
                    if (x >= width) break;
                    pixels[static_cast<size_t>(y) * pitchPixels + x] = texels[py * 4 + px];
                }
            }
        }
    }
}

void DecodeColourBlock(const uint8_t* block, bool fourColours, const uint8_t* alphas, uint32_t texels[16])
{
    Rgb palette[4];
    bool blackIndex3 = false;
    BlockPalette(block, fourColours, palette, blackIndex3);
    // Two bits per texel, lowest bits first and row by row: texel 5, the second in the second row,
    // uses bits 10 and 11.
    const uint32_t indices = ReadLE32(block + 4);
    for (int32_t i = 0; i < 16; ++i) {
        const Rgb& c = palette[(indices >> (2 * i)) & 3];
        // Without an alpha table every texel is opaque, the black of index 3 included.
        texels[i] = PackRgba(c.r, c.g, c.b, alphas ? alphas[i] : 255);
    }
}

// The eight alpha values of a DXT5 alpha block and each texel's pick.
void DecodeAlphaBlock(const uint8_t* block, uint8_t alphas[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t values[8] = {a0, a1};
    // The order of the endpoints selects the table. For 200 and 60 the six steps between run 180,
    // 160, 140, 120, 100, 80; for 50 and 100 there are four, 60, 70, 80, 90, followed by fixed 0
    // and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t bits = 0;
    // Sixteen 3-bit picks fill these 48 bits. They are gathered into one integer because a pick
    // can cross a byte: texel 2 uses bits 6 to 8.
    for (int32_t i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int32_t i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(values[(bits >> (3 * i)) & 7]);
}

// Rows are addressed through the surface's pitch, which may be larger than the visible row. The
// bytes are copied in memory order, so the colour they show depends on the surface's format.
void FillSurface(SDL_Surface* surface, const uint8_t* bytes, int32_t bytesPerPixel)
{
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int32_t y = 0; y < surface->h; ++y)
        for (int32_t x = 0; x < surface->w; ++x)
            std::memcpy(pixels + static_cast<size_t>(y) * surface->pitch + x * bytesPerPixel, bytes, bytesPerPixel);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace

void DecodeDXT1(const uint8_t* blocks, size_t blockBytes, int32_t width, int32_t height, uint32_t* pixels,
                int32_t pitchPixels)
{
    // DXT1 blocks are 8 bytes, colour only, and let the endpoint order choose the palette rule.
    DecodeBlocks(blocks, blockBytes, 8, width, height, pixels, pitchPixels,
                 [](const uint8_t* block, uint32_t texels[16]) { DecodeColourBlock(block, false, nullptr, texels); });
}

void DecodeDXT5(const uint8_t* blocks, size_t blockBytes, int32_t width, int32_t height, uint32_t* pixels,
                int32_t pitchPixels)
{
    DecodeBlocks(blocks, blockBytes, 16, width, height, pixels, pitchPixels,
                 [](const uint8_t* block, uint32_t texels[16]) {
                     uint8_t alphas[16];
                     DecodeAlphaBlock(block, alphas);
                     // The alpha half comes first, so colour starts at byte 8. DXT5 colour uses
                     // four colours even when c0 <= c1, hence the forced rule.
                     DecodeColourBlock(block + 8, true, alphas, texels);
                 });
}

namespace DDSLoader {

bool ParseHeader(const uint8_t* data, int32_t size, DDSInfo& info)
{
    // Cleared before any check, so a rejected header leaves no values from an earlier call.
    info = DDSInfo{};
    // The size test comes first: it keeps the comparison and the fixed-offset reads below inside
    // the buffer.
    if (!data || size <= kHeaderSize - 1 || std::memcmp(data, "DDS ", 4) != 0) return false;
    const uint32_t fourCC = ReadLE32(data + 84);
    // Zero stands for pixels without a compression code and is accepted; any other unlisted code
    // is rejected.
    if (fourCC != 0 && fourCC != kFourCCDXT1 && fourCC != kFourCCDXT3 && fourCC != kFourCCDXT4 &&
        fourCC != kFourCCDXT5)
        return false;

    const uint32_t height = ReadLE32(data + 12), width = ReadLE32(data + 16);
    const uint32_t linearSize = ReadLE32(data + 20), mipCount = ReadLE32(data + 28);
    const uint32_t bitCount = ReadLE32(data + 88);
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.fourCC = fourCC;
    info.components = fourCC == kFourCCDXT1 ? 3 : 4;
    info.mipCount = std::max<uint32_t>(mipCount, 1);
    // Widened before the multiplication so that the product is taken in 64 bits. A 10 × 6 image
    // has 3 × 2 = 6 blocks: 48 bytes in DXT1, 96 in the other block formats.
    const uint64_t blocks = static_cast<uint64_t>((height + 3) / 4) * ((width + 3) / 4);
    uint64_t dataSize = 0;
    switch (fourCC) {
    case kFourCCDXT1:
        info.format = kGlCompressedDxt1;
        info.compressed = true;
        dataSize = blocks * 8;
        break;
    case kFourCCDXT3:
        info.format = kGlCompressedDxt3;
        info.compressed = true;
        dataSize = blocks * 16;
        break;
    case kFourCCDXT4:
    case kFourCCDXT5:
        info.format = kGlCompressedDxt5;
        info.compressed = true;
        // DXT4 has the same block layout as DXT5 but stores colours already multiplied by alpha.
        // Decoding leaves them that way, so this flag is the record of it.
        info.premultiplied = fourCC == kFourCCDXT4;
        dataSize = blocks * 16;
        break;
    default:
        info.format = kGlBgra;
        if (bitCount == 32) dataSize = static_cast<uint64_t>(width) * height * 4;
        break;
    }
    // A nonzero size in the header takes the place of the computed one.
    if (linearSize != 0) dataSize = linearSize;
    // Room for the smaller levels: DXT1 doubles, DXT3 to DXT5 quadruple.
    if (info.mipCount > 1 && info.compressed) dataSize *= fourCC == kFourCCDXT1 ? 2 : 4;

    // The data is the header's size, zero past what the file holds. Only the
    // bytes present are kept: the decoders read zeros beyond the end, so a
    // header that claims gigabytes (or a short file) costs no more than the file.
    const size_t present = static_cast<size_t>(size - kHeaderSize);
    info.dataSize = dataSize;
    info.data.assign(data + kHeaderSize, data + kHeaderSize + static_cast<size_t>(std::min<uint64_t>(dataSize, present)));
    return true;
}

SDL_Surface* create_sdl_surface_from(const uint8_t* data, int32_t size, const std::string& name)
{
    DDSInfo info;
    // The result can be ignored: a rejected header leaves compressed false and the sizes zero,
    // which leads to the warning-colour path at the end.
    ParseHeader(data, size, info);

    if (info.compressed) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, info.width, info.height, 32, SDL_PIXELFORMAT_RGBA8888);
        if (!surface) return nullptr;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        auto* pixels = static_cast<uint32_t*>(surface->pixels);
        // SDL gives the pitch in bytes, while the decoders step in 4-byte pixels.
        const int32_t pitch = surface->pitch / 4;
        if (info.fourCC == kFourCCDXT1) {
            DecodeDXT1(info.data.data(), info.data.size(), info.width, info.height, pixels, pitch);
        } else if (info.fourCC == kFourCCDXT3) {
            // Filled row by row, because the pitch can be wider than the image.
            for (int32_t y = 0; y < info.height; ++y)
                std::fill_n(pixels + static_cast<size_t>(y) * pitch, info.width, kUnsupportedDxtFill);
            LOG_ERROR << "DDSLoader::create_sdl_surface_from" << " Unsupported DXT format: " << name;
        } else {
            // DXT4 and DXT5 both arrive here, the only compressed codes left.
            DecodeDXT5(info.data.data(), info.data.size(), info.width, info.height, pixels, pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return surface;
    }

    // Uncompressed pixels and unreadable headers: a warning colour of the
    // header's size (0 × 0 for a rejected header).
    const bool rgb = info.components == 3;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, info.width, info.height, info.components * 8,
                                                          rgb ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGRA8888);
    if (!surface) return nullptr;
    static const uint8_t kFill[4] = {0xFF, 0x0F, 0xF0, 0xFF};
    FillSurface(surface, kFill, rgb ? 3 : 4);
    // Logged even though a surface is returned; null is kept for the case where SDL cannot create
    // one. The caller owns the surface it gets.
    LOG_ERROR << "DDSLoader::create_sdl_surface_from" << " Unsupported DDS format: " << name;
    return surface;
}

}  // namespace DDSLoader
