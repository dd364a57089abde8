#pragma once
// JPEGs of noise, through the JPEG library: the most coded data a picture of
// its size, quality and layout holds, and so the longest decode. In the
// library's own layouts (baseline, its standard progressive script) and in
// layouts of many scans over the whole band, Huffman or arithmetic coded.
#include <cstdint>
#include <string>

#include "tests/engine/HostilePictures.h"

namespace enginetest {

enum class NoiseColour { kGrey, kColour444, kColour420 };
enum class NoiseScans {
    kBaseline,
    kStandardProgressive,  // the library's own progressive script
    kDcOnly,               // one scan of every component's DC coefficients
    kCoarseAc,             // a DC scan, then each component's AC coefficients 1-63 at Al = kRefinements
    kRefinements,          // as kCoarseAc, then kRefinements refinement scans of each component over 1-63
};
// Grey: 12 scans; 3 components: 31.
constexpr int kRefinements = 10;
constexpr int kColourRefinements = 9;

struct NoiseJpegLayout {
    uint32_t side;
    NoiseColour colour;
    NoiseScans scans;
    bool arithmetic;
    int quality = 100;
};

// "2048 grey baseline Huffman q100" and the like.
std::string Describe(const NoiseJpegLayout& layout);
Bytes NoiseJpeg(const NoiseJpegLayout& layout);

}  // namespace enginetest
