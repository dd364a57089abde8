// Pictures whose bytes make a reader work far past their pixels: JPEG entropy
// data of fill bytes, stuffed zeros and restart markers; a PNG whose image
// data inflates to gigabytes past its one row, and one whose image data holds
// megabytes of empty deflate blocks before it, which the check refuses; PNG
// chunks beside the picture of a megabyte each. Each is judged by counts, not
// by a clock: what the check says and the bytes it reads (at most twice the
// file), the bytes the decode inflates (the rows' own and a few more), and the
// heap's peak during the decode against what the check charges for it. The
// decoder gets a refused picture too, as one that slipped past the check
// would reach it; but for a picture whose decode the check charges past its
// bound, which is refused with its charge shown.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "tests/engine/DecodeMeters.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"
#include "tests/engine/NoiseJpegs.h"

namespace {

using enginetest::Bytes;
using enginetest::DecodeMeters;
using Refusal = PictureCost::Refusal;

constexpr uint32_t kMaxSide = 2048;
constexpr size_t kMiB = 1u << 20;
// What a PNG decode may inflate past its rows (zlib's last call runs on a little).
constexpr uint64_t kInflatedPastRows = 4096;
// The decoders' state that no picture's size changes: the libraries'
// structures and tables, the inflater's window, the JPEG source's buffer.
constexpr int64_t kDecoderStateBytes = 128 * 1024;

// A file that counts the bytes read from it.
class CountingFile : public File {
public:
    int32_t Read(void* destination, int32_t count) override
    {
        const int32_t read = File::Read(destination, count);
        if (read > 0) bytesRead += read;
        return read;
    }
    int64_t bytesRead = 0;
};

struct SlowCase {
    std::string name;
    std::string file;  // its extension picks the decoder
    Bytes bytes;
    uint64_t rowBytes;  // PNG: what its rows inflate to (filter bytes too)
    Refusal refusal = Refusal::kNone;
    // Makes the bytes when the row runs, for a picture too slow to make at
    // every start of the suite.
    std::function<Bytes()> make = nullptr;
};

void PrintTo(const SlowCase& c, std::ostream* out) { *out << c.name; }

Bytes Repeated(std::initializer_list<uint8_t> unit, size_t bytes)
{
    Bytes out;
    out.reserve(bytes);
    while (out.size() < bytes) out.insert(out.end(), unit);
    return out;
}

Bytes RestartMarkers(size_t count)
{
    Bytes out(2 * count);
    for (size_t i = 0; i < count; ++i) out[2 * i] = 0xFF, out[2 * i + 1] = static_cast<uint8_t>(0xD0 + i % 8);
    return out;
}

std::vector<SlowCase> SlowCases()
{
    const Bytes post = enginetest::SolidJpeg(890, 290, 0xFF3366CCu, enginetest::JpegLayout::kBaseline);
    // 1 x 1 RGBA: a filter byte and 4 bytes.
    const uint64_t onePixelRow = 5;
    auto solid = [](const Bytes& chunk) { return enginetest::SolidPng(1, 1, 0xFF3366CCu, {chunk}); };
    // Under the check's bound for the chunks beside the picture, as counted.
    const size_t nearBound = kMiB - 4096;
    return {
        {"JPEG_entropy_data_of_1_MiB_of_FF_fill", "slow.jpg", enginetest::WithEntropyData(post, Bytes(kMiB, 0xFF)), 0},
        {"JPEG_entropy_data_of_1_MiB_of_FF_00_pairs", "slow.jpg",
         enginetest::WithEntropyData(post, Repeated({0xFF, 0x00}, kMiB)), 0},
        {"JPEG_entropy_data_of_a_million_restart_markers", "slow.jpg",
         enginetest::WithEntropyData(post, RestartMarkers(1000000)), 0},
        // Arithmetic-coded, a DC scan, an AC scan at Al 10, ten refinement
        // scans over 1-63: about a second of decoding in 4 MiB.
        {"JPEG_2048_grey_arithmetic_AC_in_ten_refinement_scans", "slow.jpg", {}, 0, Refusal::kSlowDecode,
         [] {
             using enginetest::NoiseScans;
             return enginetest::NoiseJpeg({2048, enginetest::NoiseColour::kGrey, NoiseScans::kRefinements, true});
         }},
        {"PNG_1x1_whose_IDAT_inflates_to_4_GiB", "slow.png",
         enginetest::OverInflatingPng(1, 1, uint64_t{4} << 30), onePixelRow, Refusal::kImageDataLong},
        {"PNG_1x1_whose_IDAT_holds_1_MiB_of_empty_blocks_before_its_row", "slow.png",
         enginetest::EmptyBlocksPng(1, 1, kMiB), onePixelRow, Refusal::kImageDataLong},
        {"PNG_1x1_with_tEXt_of_1_MiB", "slow.png", solid(enginetest::PngChunk("tEXt", Repeated({'q', 0x20}, nearBound))),
         onePixelRow},
        {"PNG_1x1_with_zTXt_of_1_MiB", "slow.png", solid(enginetest::CompressedPngChunk("zTXt", nearBound)), onePixelRow},
        {"PNG_1x1_with_iTXt_of_1_MiB", "slow.png", solid(enginetest::CompressedPngChunk("iTXt", nearBound)), onePixelRow},
        {"PNG_1x1_with_iCCP_of_1_MiB", "slow.png", solid(enginetest::CompressedPngChunk("iCCP", nearBound)), onePixelRow},
        {"PNG_1x1_with_sPLT_of_1_MiB", "slow.png", solid(enginetest::PaletteChunk(nearBound)), onePixelRow},
        {"PNG_1x1_with_a_private_chunk_of_1_MiB", "slow.png", solid(enginetest::PngChunk("prVt", Bytes(nearBound, 7))),
         onePixelRow},
    };
}

class SlowPicture : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowPicture, CostsWhatItsBytesAndRowsNeed)
{
    const SlowCase& c = GetParam();
    enginetest::ScratchFolder scratch;
    const std::string path = scratch.DataFile(c.file);
    const Bytes bytes = c.make ? c.make() : c.bytes;
    enginetest::WriteBytes(path, bytes);

    CountingFile file;
    ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
    const PictureCost cost = PictureCost::Of(file, kMaxSide);
    file.Close();
    EXPECT_LE(file.bytesRead, 2 * static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(cost.refusal, c.refusal);
    if (c.refusal == Refusal::kSlowDecode) {
        EXPECT_GT(cost.jpegDecode.Units(), JpegDecodeCharge::kMaxUnits);
        return;
    }

    VexaResourceManager resources;
    DecodeMeters::Start();
    SDL_Surface* surface = resources.load_surface("/" + c.file);
    DecodeMeters::Stop();
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(static_cast<uint32_t>(surface->w), cost.header.width);
    EXPECT_EQ(static_cast<uint32_t>(surface->h), cost.header.height);
    SDL_FreeSurface(surface);
    if (c.rowBytes > 0) {
        EXPECT_LE(DecodeMeters::InflatedBytes(), c.rowBytes + kInflatedPastRows);
    }
    // The decode's share of the charge: the file and the decoder's buffers,
    // and the surface (the texture and its upload come later).
    const int64_t pixels = static_cast<int64_t>(cost.header.width) * cost.header.height;
    const int64_t charged = static_cast<int64_t>(cost.decoderBytes) +
                            pixels * static_cast<int64_t>(PictureCost::kSurfaceBytesPerPixel);
    if (DecodeMeters::HeapPeakBytes() >= 0) {
        EXPECT_LE(DecodeMeters::HeapPeakBytes(), charged + kDecoderStateBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SlowPicture, testing::ValuesIn(SlowCases()),
                         [](const testing::TestParamInfo<SlowCase>& info) { return info.param.name; });

}  // namespace
