// Pictures cut short, as an upload that broke off leaves them: a PNG with a
// text chunk of each kind and JPEGs, baseline and progressive, cut at every
// chunk or segment boundary and inside each. Each is refused by the picture
// check or passes it; either way the engine's decoder, given the same bytes,
// ends with a picture no larger than the header says, or with none. PNGs
// whose image data ends, or turns invalid, before their last row, and one
// without image data, give none, and say why. A decoder that reads for ever
// fails the row by the suite's timeout.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"

namespace {

using enginetest::Bytes;
using Refusal = PictureCost::Refusal;

constexpr uint32_t kSide = 64;
constexpr uint32_t kColour = 0xFF3366CCu;
constexpr uint32_t kMaxSide = 2048;

struct CutCase {
    std::string name;
    std::string file;  // below the data folder; its extension picks the decoder
    Bytes bytes;
    Refusal refusal;
    bool whole;
    bool surfaceless = false;
    std::string error{};  // SDL's error after a decode that gave no picture, when it matters
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); }

std::string TypeAt(const Bytes& png, size_t start) { return std::string(png.begin() + start + 4, png.begin() + start + 8); }

// Cuts of a PNG of a text chunk: at each chunk's start, 2 bytes into its
// header and 3 bytes into its data; and the whole file.
std::vector<CutCase> PngCuts(const char* textType)
{
    const Bytes png = enginetest::SolidPng(kSide, kSide, kColour, {enginetest::TextChunk(textType)});
    const std::string prefix = std::string(textType) + "_PNG_";
    std::vector<CutCase> cases;
    std::set<size_t> taken;
    auto add = [&](size_t size, const std::string& where) {
        if (size > png.size() || !taken.insert(size).second) return;
        const bool whole = size == png.size();
        // Without IHDR's width and height there is no header to read.
        const Refusal refusal = whole ? Refusal::kNone : size < 8 + 16 ? Refusal::kUnreadable : Refusal::kCutShort;
        cases.push_back({prefix + (whole ? "whole" : "cut_at_" + std::to_string(size) + "_" + where), "cut.png",
                         Cut(png, size), refusal, whole});
    };
    const std::vector<size_t> starts = enginetest::PngChunkStarts(png);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const size_t at = starts[i], dataBytes = starts[i + 1] - at - 12;
        const std::string type = TypeAt(png, at);
        add(at, "before_" + type);
        add(at + 2, "2_bytes_into_the_" + type + "_header");
        if (dataBytes > 3) add(at + 8 + 3, "3_bytes_into_the_" + type + "_data");
    }
    add(png.size(), "");
    return cases;
}

struct JpegSegment {
    uint8_t marker;
    size_t start;
    size_t end;  // after its header; a scan's after its data
};

// The segments after the start marker, as far as the end marker.
std::vector<JpegSegment> JpegSegments(const Bytes& jpeg)
{
    std::vector<JpegSegment> segments;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at + 1] != 0xD9;) {
        const uint8_t marker = jpeg[at + 1];
        size_t end = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        // A scan's data runs to the next marker that is neither a stuffed zero nor a restart.
        if (marker == 0xDA)
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && !(jpeg[end + 1] >= 0xD0 && jpeg[end + 1] <= 0xD7)))
                ++end;
        segments.push_back({marker, at, end});
        at = end;
    }
    return segments;
}

// Cuts of a JPEG: after its start marker, before its frame header's size and
// after the header, after the first scan's header, halfway into the first and
// the last scan's data, after the first scan, before and inside the end
// marker; and the whole file. A cut before the size leaves none to read.
std::vector<CutCase> JpegCuts(enginetest::JpegLayout layout, const std::string& kind)
{
    const Bytes jpeg = enginetest::SolidJpeg(kSide, kSide, kColour, layout);
    const std::vector<JpegSegment> segments = JpegSegments(jpeg);
    const JpegSegment* frame = nullptr;
    const JpegSegment* firstScan = nullptr;
    const JpegSegment* lastScan = nullptr;
    for (const JpegSegment& segment : segments) {
        if (segment.marker >= 0xC0 && segment.marker <= 0xC2 && !frame) frame = &segment;
        if (segment.marker != 0xDA) continue;
        if (!firstScan) firstScan = &segment;
        lastScan = &segment;
    }
    auto headerEnd = [&](const JpegSegment& s) {
        return s.start + 2 + (size_t{jpeg[s.start + 2]} << 8 | jpeg[s.start + 3]);
    };
    if (!frame || !firstScan) return {};
    // The size is read from the frame header's first 5 bytes.
    const size_t sizeRead = frame->start + 4 + 5;
    std::vector<CutCase> cases;
    std::set<size_t> taken;
    auto add = [&](size_t size, const std::string& where) {
        if (size > jpeg.size() || !taken.insert(size).second) return;
        const bool whole = size == jpeg.size();
        cases.push_back({kind + "_JPEG_" + (whole ? "whole" : "cut_at_" + std::to_string(size) + "_" + where),
                         "cut.jpg", Cut(jpeg, size), size < sizeRead ? Refusal::kUnreadable : Refusal::kNone,
                         whole});
    };
    add(2, "after_the_start_marker");
    add(frame->start + 4, "before_the_frame_size");
    add(frame->end, "after_the_frame_header");
    add(headerEnd(*firstScan), "after_the_first_scan_header");
    add((headerEnd(*firstScan) + firstScan->end) / 2, "halfway_into_the_first_scan");
    add(firstScan->end, "after_the_first_scan");
    add((headerEnd(*lastScan) + lastScan->end) / 2, "halfway_into_the_last_scan");
    add(jpeg.size() - 2, "before_the_end_marker");
    add(jpeg.size() - 1, "inside_the_end_marker");
    add(jpeg.size(), "");
    return cases;
}

// An 8 x 8 RGBA PNG of one colour whose image data holds its first 4 rows
// only: the zlib stream ends after them, or an invalid block follows them.
// Then IEND, as if nothing were missing.
Bytes PngOfHalfItsRows(bool invalidAfter)
{
    constexpr uint32_t kSideOf = 8;
    const Bytes whole = enginetest::SolidPng(kSideOf, kSideOf, kColour);
    const std::vector<size_t> starts = enginetest::PngChunkStarts(whole);
    Bytes out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(starts[1]));  // signature and IHDR
    const size_t rowBytes = 1 + kSideOf * 4;
    Bytes rows(rowBytes * kSideOf / 2);
    for (size_t y = 0; y < kSideOf / 2; ++y) {
        rows[y * rowBytes] = 0;
        for (size_t x = 0; x < kSideOf; ++x) {
            const uint8_t pixel[4] = {0x33, 0x66, 0xCC, 0xFF};
            std::copy(pixel, pixel + 4, rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes + 1 + x * 4));
        }
    }
    z_stream stream{};
    deflateInit(&stream, 6);
    Bytes packed(1024);
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, invalidAfter ? Z_SYNC_FLUSH : Z_FINISH);
    packed.resize(packed.size() - stream.avail_out);
    deflateEnd(&stream);
    // The last block, of the reserved type 3, and bytes after it.
    if (invalidAfter) packed.insert(packed.end(), {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    enginetest::PutPngChunk(out, "IDAT", packed);
    enginetest::PutPngChunk(out, "IEND", {});
    return out;
}

// Signature, IHDR and IEND.
Bytes PngWithoutImageData()
{
    const Bytes whole = enginetest::SolidPng(kSide, kSide, kColour);
    const std::vector<size_t> starts = enginetest::PngChunkStarts(whole);
    Bytes out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(starts[1]));
    enginetest::PutPngChunk(out, "IEND", {});
    return out;
}

std::vector<CutCase> PngsShortOfRows()
{
    return {
        {"PNG_8x8_whose_zlib_stream_ends_after_4_rows", "rows.png", PngOfHalfItsRows(false), Refusal::kNone, false,
         true, "PngDecoder: the image data ends before the picture's last row"},
        {"PNG_8x8_whose_deflate_data_turns_invalid_after_4_rows", "rows.png", PngOfHalfItsRows(true), Refusal::kNone,
         false, true, "PngDecoder: the image data ends before the picture's last row"},
        // libpng's own words, formatted on its stack.
        {"PNG_without_IDAT", "rows.png", PngWithoutImageData(), Refusal::kNone, false, true,
         "PngDecoder: IEND: out of place"},
    };
}

std::vector<CutCase> AllCuts()
{
    std::vector<CutCase> cases;
    for (const char* type : {"tEXt", "zTXt", "iTXt"})
        for (CutCase& c : PngCuts(type)) cases.push_back(std::move(c));
    for (CutCase& c : JpegCuts(enginetest::JpegLayout::kBaseline, "baseline")) cases.push_back(std::move(c));
    for (CutCase& c : JpegCuts(enginetest::JpegLayout::kProgressive, "progressive")) cases.push_back(std::move(c));
    for (CutCase& c : PngsShortOfRows()) cases.push_back(std::move(c));
    return cases;
}

class CutPictureTest : public ::testing::TestWithParam<CutCase> {
protected:
    enginetest::ScratchFolder folder_;
};

TEST_P(CutPictureTest, IsRefusedOrDecodesWithinItsHeader)
{
    const CutCase& c = GetParam();
    const std::string path = folder_.DataFile(c.file);
    enginetest::WriteBytes(path, c.bytes);
    PictureCost cost;
    {
        File file;
        ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
        cost = PictureCost::Of(file, kMaxSide);
    }
    EXPECT_EQ(cost.refusal, c.refusal);

    // The decoder gets the bytes whatever the check said, as a picture that
    // slipped past it would reach it.
    VexaResourceManager resources;
    SDL_Surface* surface = resources.load_surface("/" + c.file);
    if (c.whole) {
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->w, static_cast<int>(kSide));
        EXPECT_EQ(surface->h, static_cast<int>(kSide));
    }
    if (c.surfaceless) {
        EXPECT_EQ(surface, nullptr);
        if (!c.error.empty()) {
            EXPECT_EQ(std::string(SDL_GetError()), c.error);
        }
    }
    if (surface && cost.Fits()) {
        EXPECT_LE(static_cast<uint32_t>(surface->w), cost.header.width);
        EXPECT_LE(static_cast<uint32_t>(surface->h), cost.header.height);
    }
    SDL_FreeSurface(surface);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutPictureTest, ::testing::ValuesIn(AllCuts()));

}  // namespace
