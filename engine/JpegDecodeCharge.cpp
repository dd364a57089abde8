#include "engine/JpegDecodeCharge.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlockCoefficients = 64;

bool IsProgressive(uint8_t frameMarker)
{
    return frameMarker == 0xC2 || frameMarker == 0xC6 || frameMarker == 0xCA || frameMarker == 0xCE;
}

// SOF9 to SOF15 but DAC (CC): the frames whose scans are arithmetic-coded.
bool IsArithmetic(uint8_t frameMarker) { return frameMarker >= 0xC9 && frameMarker <= 0xCF && frameMarker != 0xCC; }

uint64_t DivideUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

void JpegDecodeCharge::CountFrame(uint8_t marker, const uint8_t* frame, uint32_t length, uint32_t width,
                                  uint32_t height)
{
    if (frameSeen_) return;  // the decoder refuses a second frame
    frameSeen_ = true;
    progressive_ = IsProgressive(marker);
    arithmetic_ = IsArithmetic(marker);
    pixels_ = uint64_t{width} * height;
    const uint32_t count = length >= 6 ? frame[5] : 0;
    if (count == 0 || length < 6 + 3 * count) return;
    uint32_t maxH = 1, maxV = 1;
    for (uint32_t i = 0; i < count; ++i) {
        maxH = std::max<uint32_t>(maxH, frame[6 + 3 * i + 1] >> 4);
        maxV = std::max<uint32_t>(maxV, frame[6 + 3 * i + 1] & 15);
    }
    // The decoder's layout: a component's blocks cover its share of the
    // picture; interleaved scans and the whole-image buffers go by sampling
    // units of h x v blocks.
    const uint64_t unitsWide = DivideUp(width, 8 * maxH), unitsHigh = DivideUp(height, 8 * maxV);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* component = frame + 6 + 3 * i;
        const uint64_t h = std::max(component[1] >> 4, 1), v = std::max(component[1] & 15, 1);
        const uint64_t wide = DivideUp(uint64_t{width} * h, 8 * maxH), high = DivideUp(uint64_t{height} * v, 8 * maxV);
        components_.push_back({component[0], wide * high, unitsWide * h * unitsHigh * v});
    }
}

void JpegDecodeCharge::CountScan(const uint8_t* scan, uint32_t length)
{
    const uint32_t count = length >= 1 ? scan[0] : 0;
    if (count == 0 || length < 1 + 2 * count + 3) return;
    // A sequential scan holds whole blocks whatever its band says.
    const uint32_t first = scan[1 + 2 * count], last = std::min<uint32_t>(scan[2 + 2 * count], kBlockCoefficients - 1);
    const uint64_t band = !progressive_ ? kBlockCoefficients : first <= last ? last - first + 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto found = std::find_if(components_.begin(), components_.end(),
                                        [&](const Component& c) { return c.id == scan[1 + 2 * i]; });
        if (found == components_.end()) continue;  // the decoder stops at a component the frame lacks
        coefficientVisits_ += (count == 1 ? found->blocks : found->paddedBlocks) * band;
    }
}

uint64_t JpegDecodeCharge::FrameBlocks() const
{
    uint64_t total = 0;
    for (const Component& c : components_) total += c.paddedBlocks;
    return total;
}

uint64_t JpegDecodeCharge::Units() const
{
    const uint64_t byteUnits = arithmetic_ ? kArithmeticByteUnits : kHuffmanByteUnits;
    return entropyBytes_ * byteUnits + coefficientVisits_ * kVisitUnits + pixels_ * kPixelUnits;
}
