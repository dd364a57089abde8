#pragma once
// DirectDraw Surface images: the header, and DXT1 and DXT5 block decoding into
// 32-bit surfaces. Formats the engine does not decode come out filled with a
// warning colour.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

struct DDSInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;   // 3 for DXT1, else 4
    uint32_t format = 0;      // GL format constant
    int32_t mipCount = 0;     // at least 1 once parsed
    // The image data as far as the file holds it; dataSize is the size the
    // header gives, the rest of which reads as zeros.
    std::vector<uint8_t> data;
    uint64_t dataSize = 0;
    bool compressed = false;
    bool premultiplied = false;  // DXT4
    uint32_t fourCC = 0;
};

namespace DDSLoader {

constexpr uint32_t kFourCCDXT1 = 0x31545844;  // "DXT1"
constexpr uint32_t kFourCCDXT3 = 0x33545844;
constexpr uint32_t kFourCCDXT4 = 0x34545844;
constexpr uint32_t kFourCCDXT5 = 0x35545844;

// The fill of formats that are read but not decoded.
constexpr uint32_t kUnsupportedDxtFill = 0xFFF00FFFu;  // RGBA8888 value

// False (and info all zero) for a header that is not read.
bool ParseHeader(const uint8_t* data, int32_t size, DDSInfo& info);

// The image as a surface, or null when none can be made.
SDL_Surface* create_sdl_surface_from(const uint8_t* data, int32_t size, const std::string& name);

}  // namespace DDSLoader

// Decode width × height pixels from blocks into RGBA8888 pixels (one uint32
// each, rows of pitchPixels). Pixels of edge blocks outside the image are skipped.
void DecodeDXT1(const uint8_t* blocks, size_t blockBytes, int32_t width, int32_t height, uint32_t* pixels,
                int32_t pitchPixels);
void DecodeDXT5(const uint8_t* blocks, size_t blockBytes, int32_t width, int32_t height, uint32_t* pixels,
                int32_t pitchPixels);
