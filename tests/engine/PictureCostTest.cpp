// What a picture costs, known from its file before any decoder sees it: one
// table of PNG, JPEG and DDS files, sound and hostile, with what each keeps
// once shown and why a hostile one is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"

namespace {

using enginetest::Bytes;
using enginetest::JpegLayout;
using Refusal = PictureCost::Refusal;

// The largest width or height a case may have, and 2048 itself is allowed: the 2048 x 2048 DDS
// cases get as far as kDataShort, while 2049 x 1 is already kTooLarge.
constexpr uint32_t kSide = 2048;
constexpr size_t kMiB = 1u << 20;
constexpr uint32_t kColour = 0xFF3366CCu;

// The same chunk n times: one deflate, many copies.
std::vector<Bytes> Repeated(const Bytes& chunk, int n) { return std::vector<Bytes>(static_cast<size_t>(n), chunk); }

// Gives the first `size` bytes. A size beyond the end would pad with zeros instead, so callers
// pass less than the whole: the DXT5 case keeps 128 header bytes and 16 x 16 blocks of 16 bytes,
// less one, 4223 in all.
Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A progressive frame header alone, of many full-size components: only the
// coefficient buffers the decoder would make for it count.
Bytes ProgressiveFrame(uint32_t side, uint8_t components)
{
    // The segment length counts its own two bytes, the precision, both sides and the component
    // count, 8 in all, then 3 bytes a component: 38 for ten. Its high byte is fixed at 0, so more
    // than 82 components would not fit.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC2, 0, static_cast<uint8_t>(8 + 3 * components), 8,
                  static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side), static_cast<uint8_t>(side >> 8),
                  static_cast<uint8_t>(side), components};
    // Sampling 0x11 for each component keeps them all at full size. At 2048 a side that is 256 x
    // 256 blocks of 128 bytes each, 83,886,080 bytes for ten components.
    for (uint8_t i = 0; i < components; ++i) jpeg.insert(jpeg.end(), {static_cast<uint8_t>(i + 1), 0x11, 0});
    // The image ends with no scan in it, which is why the table expects 0 scans beside a large
    // coefficient count.
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// An 8-bit RGBA PNG whose image data is `bytes` long (what it holds is not read).
Bytes PngOfImageData(uint32_t side, bool interlaced, size_t bytes)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The side goes into the lowest byte of each four-byte field, so it must stay below 256. After
    // the bit depth and colour type come compression and filter, both 0, and the interlace flag.
    const Bytes ihdr = {0, 0, 0, static_cast<uint8_t>(side), 0, 0, 0, static_cast<uint8_t>(side), 8, 6, 0, 0,
                        static_cast<uint8_t>(interlaced ? 1 : 0)};
    enginetest::PutPngChunk(png, "IHDR", ihdr);
    // The length is the whole point of this chunk. For rows of n bytes deflate's bound is n, an
    // eighth and a sixty-fourth of n, each rounded up, and 11: 5 + 1 + 1 + 11 = 18 for 1 x 1, and
    // 271 + 34 + 5 + 11 = 321 for the interlaced 8 x 8.
    enginetest::PutPngChunk(png, "IDAT", Bytes(bytes, 0));
    enginetest::PutPngChunk(png, "IEND", {});
    return png;
}

// One file and what its cost must say. The scan count is compared for JPEG files even when they
// are refused; the coefficient bytes matter for accepted files alone, so a refused row may hold
// any value there.
struct CostCase {
    const char* name;
    Bytes bytes;
    Refusal refusal;
    uint32_t scans;  // JPEG: as counted (up to one past the bound)
    uint64_t coefficientBytes;  // the decoder's own buffers beyond the file (PNG: the chunks counted)
};

TEST(PictureCost, TheWholeCostIsKnownBeforeDecoding)
{
    // This file has 10 scans of its own, so adding 22 empty ones reaches the last accepted count,
    // 32, and 23 goes one past it.
    const Bytes progressive = enginetest::SolidJpeg(64, 64, kColour, JpegLayout::kProgressive);
    // 64 x 64 at 2 x 2 sampling: 64 luma blocks and 16 of each chroma, 128 bytes each.
    const uint64_t progressiveCoefficients = (64 + 16 + 16) * 128;
    const Bytes cmykProgressive = enginetest::SolidJpeg(64, 64, kColour, JpegLayout::kCmykProgressive);
    // Here the four components are all at full size: 64 blocks each of 128 bytes, 32,768 in all,
    // against 12,288 for the subsampled picture above.
    const uint64_t cmykCoefficients = 4 * 64 * 128;
    const Bytes zTxtBomb = enginetest::CompressedPngChunk("zTXt", 7900000);
    // An accepted profile counts twice, as stored and as inflated. Its case takes the 12 bytes of
    // length, type and checksum off the chunk, adds the 3000 inflated bytes, and then the 100 of
    // the plain text.
    const Bytes smallProfile = enginetest::CompressedPngChunk("iCCP", 3000);

    // Neighbouring rows differ in one thing, so that a failure names the rule. 2 MiB passes in a
    // tRNS chunk and is refused in a text or an unknown one. With 10,000 empty scans the count
    // still stops at 33. The 12-bit DDS brings two bytes a pixel, so its refusal is about the
    // layout and not about missing data. One row short at 24 bits means 64 x 3 = 192 bytes
    // missing.
    const std::vector<CostCase> cases = {
        {"PNG 64 x 64", enginetest::SolidPng(64, 64, kColour), Refusal::kNone, 0, 0},
        {"PNG with a profile and a text", enginetest::SolidPng(64, 64, kColour, {smallProfile,
             enginetest::PngChunk("tEXt", Bytes(100, 'a'))}), Refusal::kNone, 0, smallProfile.size() - 12 + 3000 + 100},
        {"PNG with a tRNS chunk of 2 MiB", enginetest::SolidPng(4, 4, kColour, {enginetest::PngChunk("tRNS",
             Bytes(2 * kMiB, 0))}), Refusal::kNone, 0, 0},
        {"PNG of 1 x 1 with 200 zTXt of 7.9 MB", enginetest::SolidPng(1, 1, kColour, Repeated(zTxtBomb, 200)),
         Refusal::kAncillaryChunks, 0, 0},
        {"PNG with one zTXt of just over 1 MiB",
         enginetest::SolidPng(1, 1, kColour, {enginetest::CompressedPngChunk("zTXt", kMiB)}),
         Refusal::kAncillaryChunks, 0, 0},
        {"PNG with one iTXt of 8 MB", enginetest::SolidPng(1, 1, kColour,
             {enginetest::CompressedPngChunk("iTXt", 8000000)}), Refusal::kAncillaryChunks, 0, 0},
        {"PNG with a profile of 8 MB", enginetest::SolidPng(1, 1, kColour,
             {enginetest::CompressedPngChunk("iCCP", 8000000)}), Refusal::kAncillaryChunks, 0, 0},
        {"PNG with a plain text of 2 MiB", enginetest::SolidPng(1, 1, kColour,
             {enginetest::PngChunk("tEXt", Bytes(2 * kMiB, 'a'))}), Refusal::kAncillaryChunks, 0, 0},
        {"PNG with an unknown chunk of 2 MiB", enginetest::SolidPng(1, 1, kColour,
             {enginetest::PngChunk("prVt", Bytes(2 * kMiB, 0))}), Refusal::kAncillaryChunks, 0, 0},
        // The bound: deflate's for the rows (filter bytes too), 12 bytes a row
        // and 64. 1 x 1: a row of 5 bytes, bound 18 + 12 + 64. 8 x 8
        // interlaced: 15 rows of 271 bytes in all over the passes, 321 + 180 + 64.
        {"PNG 1 x 1, image data at its bound", PngOfImageData(1, false, 94), Refusal::kNone, 0, 0},
        {"PNG 1 x 1, image data a byte past its bound", PngOfImageData(1, false, 95), Refusal::kImageDataLong, 0, 0},
        {"PNG 8 x 8 interlaced, image data at its bound", PngOfImageData(8, true, 565), Refusal::kNone, 0, 0},
        {"PNG 8 x 8 interlaced, image data a byte past its bound", PngOfImageData(8, true, 566),
         Refusal::kImageDataLong, 0, 0},
        {"PNG of 2049 x 1", enginetest::MakeClaimingPng(2049, 1), Refusal::kTooLarge, 0, 0},
        {"baseline JPEG", enginetest::SolidJpeg(64, 64, kColour, JpegLayout::kBaseline), Refusal::kNone, 1, 0},
        {"progressive JPEG", progressive, Refusal::kNone, 10, progressiveCoefficients},
        {"CMYK JPEG", enginetest::SolidJpeg(64, 64, kColour, JpegLayout::kCmyk), Refusal::kNone, 1, 0},
        {"progressive CMYK JPEG", cmykProgressive, Refusal::kNone, 18, cmykCoefficients},
        {"progressive JPEG of 32 scans", enginetest::WithEmptyScans(progressive, 22), Refusal::kNone, 32,
         progressiveCoefficients},
        {"progressive JPEG of 33 scans", enginetest::WithEmptyScans(progressive, 23), Refusal::kTooManyScans, 33,
         progressiveCoefficients},
        {"progressive JPEG with 10,000 empty scans", enginetest::WithEmptyScans(progressive, 10000),
         Refusal::kTooManyScans, 33, progressiveCoefficients},
        {"progressive CMYK JPEG with 10,000 empty scans", enginetest::WithEmptyScans(cmykProgressive, 10000),
         Refusal::kTooManyScans, 33, cmykCoefficients},
        {"progressive frame of 10 components, 2048 a side", ProgressiveFrame(2048, 10), Refusal::kNone, 0,
         10ull * 256 * 256 * 128},
        {"JPEG claiming 100 x 2049", enginetest::MakeClaimingJpeg(100, 2049), Refusal::kTooLarge, 0, 0},
        {"DXT1", enginetest::SolidDxt("DXT1", 64, 64, enginetest::Rgb565(31, 0, 0)), Refusal::kNone, 0, 0},
        {"DXT5", enginetest::SolidDxt("DXT5", 64, 64, enginetest::Rgb565(31, 0, 0)), Refusal::kNone, 0, 0},
        {"DXT5 one byte short", Cut(enginetest::SolidDxt("DXT5", 64, 64, 0), 128 + 16 * 16 * 16 - 1),
         Refusal::kDataShort, 0, 0},
        {"DDS of 8-bit pixels", enginetest::UncompressedDds(64, 64, 8), Refusal::kNone, 0, 0},
        {"DDS of 16-bit pixels", enginetest::UncompressedDds(64, 64, 16), Refusal::kNone, 0, 0},
        {"DDS of 24-bit pixels", enginetest::UncompressedDds(64, 64, 24), Refusal::kNone, 0, 0},
        {"DDS of 32-bit pixels", enginetest::UncompressedDds(64, 64, 32), Refusal::kNone, 0, 0},
        {"DDS of 8-bit pixels, one byte short", enginetest::UncompressedDds(64, 64, 8, 64 * 64 - 1),
         Refusal::kDataShort, 0, 0},
        {"DDS of 16-bit pixels, no data", enginetest::UncompressedDds(2048, 2048, 16, 0), Refusal::kDataShort, 0, 0},
        {"DDS of 24-bit pixels, no data", enginetest::UncompressedDds(2048, 2048, 24, 0), Refusal::kDataShort, 0, 0},
        {"DDS of 24-bit pixels, one row short", enginetest::UncompressedDds(64, 64, 24, 63 * 64 * 3),
         Refusal::kDataShort, 0, 0},
        {"DDS of 32-bit pixels, no data", enginetest::UncompressedDds(2048, 2048, 32, 0), Refusal::kDataShort, 0, 0},
        {"DDS of 0-bit pixels", enginetest::MakeDds("", 64, 64, {}, 1, 0, 0), Refusal::kUnknownLayout, 0, 0},
        {"DDS of 12-bit pixels", enginetest::MakeDds("", 64, 64, Bytes(64 * 64 * 2, 0), 1, 0, 12),
         Refusal::kUnknownLayout, 0, 0},
        {"DDS of 4096 x 4096", enginetest::SolidDxt("DXT1", 4096, 4096, 0), Refusal::kTooLarge, 0, 0},
        {"text", {'p', 'i', 'c'}, Refusal::kUnreadable, 0, 0},
    };
    enginetest::ScratchFolder scratch;
    // The cases share one path, each overwriting the last; the File lives inside the loop body, so
    // it is gone before the next write.
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.DataFile("picture.bin");
        enginetest::WriteBytes(path, c.bytes);
        File file;
        ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
        const PictureCost cost = PictureCost::Of(file, kSide);
        EXPECT_EQ(cost.refusal, c.refusal);
        // This stands before the skip below because the refused files are the ones that show where
        // counting stops.
        if (cost.header.kind == PictureHeader::Kind::kJpeg) {
            EXPECT_EQ(cost.scans, c.scans);
        }
        // The byte figures are promised for accepted pictures alone.
        if (c.refusal != Refusal::kNone) continue;
        // Widened before multiplying, so the product is computed in 64 bits.
        const uint64_t pixels = uint64_t{cost.header.width} * cost.header.height;
        EXPECT_EQ(cost.keptBytes, pixels * 8);
        uint64_t decoder = c.bytes.size() + c.coefficientBytes;
        // A DDS file counts twice and has no coefficient buffers: the 64 x 64 DXT5 file of 4224
        // bytes gives 8448.
        if (cost.header.kind == PictureHeader::Kind::kDds) decoder = 2 * c.bytes.size();
        EXPECT_EQ(cost.decoderBytes, decoder);
        // The decoder's share and four bytes a pixel are not added together; the larger one
        // counts. For that DXT5 file 16,384 beats 8448, so the peak is 32,768 + 16,384 = 49,152.
        // For the ten-component frame, a file of 44 bytes, the decoder's 83,886,124 wins and the
        // peak is 117,440,556.
        EXPECT_EQ(cost.peakBytes, cost.keptBytes + std::max(decoder, pixels * 4));
    }
}

}  // namespace
