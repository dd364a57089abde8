#pragma once
// Shared pieces of the engine tests: a scratch data folder, the log capture, image
// and DDS fixtures written at test time, and the engine started headless.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PixelProbes.h"
#include "tests/support/TempDir.h"

namespace enginetest {

// A fresh folder that becomes the working folder (the data folder "data" lives
// below it) for the object's life.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    // Native path of a file below the data folder, its folders created.
    std::string DataFile(const std::string& relative) const;

private:
    qvtest::TempDir temp_{"qv_engine"};
    std::string path_ = temp_.path();
    std::string previous_;
};

// The log lines of a test, as every suite collects them.
using LogCapture = qvtest::LogCapture;

// Pixels are 0xAARRGGBB.
bool WritePng(const std::string& nativePath, int32_t w, int32_t h, const std::vector<uint32_t>& pixels);
bool WriteJpg(const std::string& nativePath, int32_t w, int32_t h, const std::vector<uint32_t>& pixels);
void WriteBytes(const std::string& nativePath, const std::vector<uint8_t>& bytes);

// A DDS file: header with the given FourCC ("DXT1" etc., or "" for none) and the
// blocks after it.
std::vector<uint8_t> MakeDds(const std::string& fourCC, uint32_t width, uint32_t height,
                             const std::vector<uint8_t>& data, uint32_t mipCount = 1, uint32_t linearSize = 0,
                             uint32_t rgbBitCount = 0);
// A PNG (8-bit RGBA) whose header claims width x height but whose data holds
// one row of zeros only: a few dozen bytes that a decoder takes for a picture
// of that size until its data runs out.
std::vector<uint8_t> MakeClaimingPng(uint32_t width, uint32_t height);
// Appends a PNG chunk: length, type, data and CRC.
void PutPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);
// A JPEG of its frame header alone (start, baseline frame of that size, end).
std::vector<uint8_t> MakeClaimingJpeg(uint16_t width, uint16_t height);
// An RGB565 value.
uint16_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5);
// A DXT1 colour block: two endpoints and 16 two-bit indices (row-major).
std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, const int (&indices)[16]);
// A DXT5 block: alpha endpoints, 16 three-bit alpha indices, then a colour block.
std::vector<uint8_t> Dxt5Block(uint8_t a0, uint8_t a1, const int (&alphaIndices)[16], uint16_t c0, uint16_t c1,
                               const int (&indices)[16]);

using qvtest::Rgb;
using qvtest::RgbOf;

}  // namespace enginetest
