#pragma once
// What decoding a JPEG costs in time, counted from its frame and scan headers
// and the length of each scan's entropy-coded data, before any decoder sees
// it. Three counts make the time: the entropy-coded bytes, weighted by their
// coding (arithmetic decoding costs several times Huffman's a byte); the
// coefficients the scans visit, each scan every block of its components over
// its band (a refinement scan reads its whole band again, whatever its bytes);
// and the pixels the decoder makes from the coefficients (inverse transform,
// smoothing, upsampling, colour conversion).
//
// The weights are one core's decoding time in units of 0.1 ns, each an upper
// bound measured with picture_benchmark (Release) on pictures of noise, which
// prints them beside what it measures; the bound is half a second of
// decoding. A picture the JPEG library writes with Huffman coding and its
// standard settings (baseline or its standard progressive script, any quality
// and subsampling, up to 2048 a side) is charged under half of it; one of
// that size arithmetic-coded, or of refinement scans over the whole band of a
// colour picture, is charged past it.
#include <cstdint>
#include <vector>

class JpegDecodeCharge {
public:
    static constexpr uint64_t kHuffmanByteUnits = 36;
    static constexpr uint64_t kArithmeticByteUnits = 1100;
    static constexpr uint64_t kVisitUnits = 50;
    static constexpr uint64_t kPixelUnits = 51;
    static constexpr uint64_t kUnitsPerSecond = 10'000'000'000;
    static constexpr uint64_t kMaxUnits = kUnitsPerSecond / 2;

    // The frame header's payload (after its length) of the frame marker that
    // starts it, of a picture of width x height.
    void CountFrame(uint8_t marker, const uint8_t* frame, uint32_t length, uint32_t width, uint32_t height);
    // A scan header's payload, then the bytes of entropy-coded data after it.
    void CountScan(const uint8_t* scan, uint32_t length);
    void CountEntropyData(uint64_t bytes) { entropyBytes_ += bytes; }

    // Blocks of every component, each rounded up to whole sampling units:
    // what the decoder's whole-image buffers hold.
    uint64_t FrameBlocks() const;
    bool HasFrame() const { return frameSeen_; }
    bool Progressive() const { return progressive_; }
    uint32_t FrameComponents() const { return static_cast<uint32_t>(components_.size()); }

    bool Arithmetic() const { return arithmetic_; }
    uint64_t EntropyBytes() const { return entropyBytes_; }
    uint64_t CoefficientVisits() const { return coefficientVisits_; }
    uint64_t Pixels() const { return pixels_; }
    uint64_t Units() const;

private:
    struct Component {
        uint8_t id;
        uint64_t blocks;        // its own, as a scan of it alone visits them
        uint64_t paddedBlocks;  // rounded up to whole sampling units, as an interleaved scan visits them
    };
    std::vector<Component> components_;
    bool frameSeen_ = false;
    bool progressive_ = false;
    bool arithmetic_ = false;
    uint64_t entropyBytes_ = 0;
    uint64_t coefficientVisits_ = 0;
    uint64_t pixels_ = 0;
};
