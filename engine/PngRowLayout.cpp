#include "engine/PngRowLayout.h"

#include <algorithm>

#include "engine/ByteWindow.h"

namespace {

constexpr int64_t kIhdrData = 8 + 8;  // after the signature and IHDR's length and type
constexpr int32_t kIhdrLength = 13;

// Adam7: where each pass starts and how far apart its pixels are.
constexpr uint32_t kPassXStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kPassXStep[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr uint32_t kPassYStart[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint32_t kPassYStep[7] = {8, 8, 8, 4, 4, 2, 2};

// Pixels of a pass along one side.
uint64_t Spread(uint32_t size, uint32_t start, uint32_t step)
{
    return size > start ? (uint64_t{size} - start + step - 1) / step : 0;
}

// zlib's deflateBound for a stream it knows nothing of: the larger of its
// bounds for blocks of fixed codes and for short stored blocks, with the
// wrapper. The bound of earlier zlib versions is larger still and taken too.
uint64_t DeflateBound(uint64_t n)
{
    const uint64_t fixed = n + (n >> 3) + (n >> 8) + (n >> 9) + 4;
    const uint64_t stored = n + (n >> 5) + (n >> 7) + (n >> 11) + 7;
    const uint64_t earlier = n + ((n + 7) >> 3) + ((n + 63) >> 6) + 5;
    return std::max({fixed, stored, earlier}) + 6;
}

}  // namespace

bool PngRowLayout::Read(ByteWindow& bytes, PngRowLayout& layout)
{
    const uint8_t* ihdr = bytes.At(kIhdrData, kIhdrLength);
    if (!ihdr) return false;
    layout.width = ReadBE32(ihdr);
    layout.height = ReadBE32(ihdr + 4);
    layout.bitDepth = ihdr[8];
    layout.colourType = ihdr[9];
    layout.interlaced = ihdr[12] != 0;
    return true;
}

uint32_t PngRowLayout::BitsPerPixel() const
{
    uint32_t channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette index
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: return 64;
    }
    return bitDepth >= 1 && bitDepth <= 16 ? channels * bitDepth : 64;
}

uint64_t PngRowLayout::RawBytes() const
{
    const uint64_t bits = BitsPerPixel();
    auto rowBytes = [bits](uint64_t pixels) { return pixels == 0 ? 0 : 1 + (pixels * bits + 7) / 8; };
    if (!interlaced) return rowBytes(width) * height;
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += rowBytes(Spread(width, kPassXStart[pass], kPassXStep[pass])) *
                 Spread(height, kPassYStart[pass], kPassYStep[pass]);
    return total;
}

uint64_t PngRowLayout::Rows() const
{
    if (!interlaced) return width == 0 ? 0 : height;
    uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (Spread(width, kPassXStart[pass], kPassXStep[pass]) > 0)
            rows += Spread(height, kPassYStart[pass], kPassYStep[pass]);
    return rows;
}

uint64_t PngRowLayout::ImageDataBound() const
{
    return DeflateBound(RawBytes()) + kFlushBytesPerRow * Rows() + kStreamBytes;
}
