// The size a picture's header claims, read without decoding: one table of DDS,
// PNG and JPEG files, sound, oversized, cut short and malformed, against
// a bound of 4096 pixels a side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureHeader.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Kind = PictureHeader::Kind;

// The bound is inclusive: 4096 a side fits and 4097 does not, whichever side it is.
constexpr uint32_t kBound = 4096;

// DXT1 stores 4 x 4 blocks of 8 bytes and a partial block takes a whole one, so both sides round
// up: 4097 x 4 needs 1025 x 1 blocks, 8200 bytes. With the data complete, the size alone decides
// whether such a file fits.
Bytes Dxt1Data(uint32_t w, uint32_t h) { return Bytes(static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 8, 0x5A); }

// Shortens a file to the given size; a larger size would pad it with zeros. Where the cut falls is
// what each case tests: 127 is one byte short of a DDS header, and 20 bytes of a PNG hold the
// signature, the chunk's length and type and the width, but not the height.
Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A JPEG segment: marker, length (counting itself), payload.
Bytes Segment(uint8_t marker, const Bytes& payload)
{
    // Sized whole up front: growing it by insert trips GCC 12's bounds warning at -O3.
    const size_t length = payload.size() + 2;
    // The marker's two bytes are outside the length, so an empty comment is FF FE 00 02, four
    // bytes in all. The length has 16 bits, which limits the payload to 65,533 bytes; the large
    // APP1 stores 60,002.
    Bytes out(2 + length);
    out[0] = 0xFF;
    out[1] = marker;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// A frame header's payload: precision, height, width, one component.
Bytes Frame(uint32_t w, uint32_t h)
{
    // Height comes before width in the file, the reverse of the parameters. Both are stored high
    // byte first, 4097 as 0x10 0x01, and 65535 is the largest that fits.
    return {8, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(w), 1, 1, 0x11, 0};
}

// Joins the parts behind the start marker and adds no end marker. The parts are taken as raw
// bytes, not checked as segments, which lets a case slip in fill bytes or a length of 1.
Bytes Jpeg(const std::vector<Bytes>& parts)
{
    size_t size = 2;
    for (const Bytes& part : parts) size += part.size();
    Bytes out(size);
    out[0] = 0xFF;
    out[1] = 0xD8;
    // The offset of the next free byte. It starts behind the two marker bytes and ends at the size
    // summed above, so the copies stay inside the buffer.
    size_t at = 2;
    for (const Bytes& part : parts) {
        std::copy(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        at += part.size();
    }
    return out;
}

Bytes FileBytes(const std::string& path)
{
    File file;
    // A file that does not open comes back empty, and an empty file reads as kUnreadable, so the
    // encoder cases would then fail on their kind.
    if (!file.Open(platform::FromNative(path), File::kRead)) return {};
    Bytes bytes(static_cast<size_t>(file.GetSize()));
    file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// One file and the header expected from it. `fits` asks for more than the sides: a 4096 x 4096 DDS
// one byte short keeps its kind and size and still does not fit. An unreadable file has 0 x 0 and
// does not fit.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    Kind kind;
    uint32_t width, height;
    bool fits;
};

TEST(PictureHeader, SizesAreReadWithoutDecoding)
{
    enginetest::ScratchFolder scratch;
    // Both encoder files must be on disk before the table is built, because its rows read them
    // back while it is being initialised.
    const std::string realJpeg = scratch.DataFile("real.jpg");
    // The sides differ, so a reader that swapped width and height would be caught.
    ASSERT_TRUE(enginetest::WriteJpg(realJpeg, 24, 16, std::vector<uint32_t>(24 * 16, 0xFF336699u)));
    const std::string realPng = scratch.DataFile("real.png");
    ASSERT_TRUE(enginetest::WritePng(realPng, 512, 512, std::vector<uint32_t>(512 * 512, 0xFF336699u)));
    const Bytes app1(60000, 0xE1);  // an EXIF block of that size
    std::vector<Bytes> manyComments;
    for (int i = 0; i < 40000; ++i) manyComments.push_back(Segment(0xFE, {}));  // the walk crosses read windows
    // The frame lies 160,002 bytes into the file, behind the start marker and 40,000 segments of
    // four bytes, and is reached by stepping over each of them.
    manyComments.push_back(Segment(0xC0, Frame(640, 480)));

    // The data sizes follow from whole blocks: DXT5 5 x 3 takes 2 x 1 blocks of 16 bytes, 32 in
    // all. The 8 x 8 file claims four mip levels but holds the 64 bytes of the top one, and that
    // is enough to fit. Cutting the small JPEG at 8 bytes leaves the precision and half of the
    // height. The cut at 30,000 ends inside the 60,000-byte APP1, before the frame.
    const std::vector<HeaderCase> cases = {
        {"DDS DXT1 16384 x 16384, header only", enginetest::MakeDds("DXT1", 16384, 16384, {}), Kind::kDds, 16384,
         16384, false},
        {"DDS DXT1 4096 x 4096, whole", enginetest::MakeDds("DXT1", 4096, 4096, Dxt1Data(4096, 4096)), Kind::kDds,
         4096, 4096, true},
        {"DDS DXT1 4097 x 4, whole", enginetest::MakeDds("DXT1", 4097, 4, Dxt1Data(4097, 4)), Kind::kDds, 4097, 4,
         false},
        {"DDS DXT1 4 x 4097, whole", enginetest::MakeDds("DXT1", 4, 4097, Dxt1Data(4, 4097)), Kind::kDds, 4, 4097,
         false},
        {"DDS DXT1 4096 x 4096, data one byte short",
         Cut(enginetest::MakeDds("DXT1", 4096, 4096, Dxt1Data(4096, 4096)), 128 + 4096 / 4 * 4096 / 4 * 8 - 1),
         Kind::kDds, 4096, 4096, false},
        {"DDS DXT5 5 x 3 with its two blocks", enginetest::MakeDds("DXT5", 5, 3, Bytes(32, 0)), Kind::kDds, 5, 3,
         true},
        {"DDS DXT5 8 x 8 with mip count 4, top level only", enginetest::MakeDds("DXT5", 8, 8, Bytes(64, 0), 4),
         Kind::kDds, 8, 8, true},
        {"DDS 32-bit 4 x 4, whole", enginetest::MakeDds("", 4, 4, Bytes(64, 0), 1, 0, 32), Kind::kDds, 4, 4, true},
        {"DDS 32-bit 4 x 4, no data", enginetest::MakeDds("", 4, 4, {}, 1, 0, 32), Kind::kDds, 4, 4, false},
        {"DDS header cut at 127 bytes", Cut(enginetest::MakeDds("DXT1", 4, 4, {}), 127), Kind::kUnreadable, 0, 0,
         false},
        {"DDS of an unknown format", enginetest::MakeDds("ATI2", 4, 4, Bytes(16, 0)), Kind::kUnreadable, 0, 0, false},
        {"DDS of 0 x 4", enginetest::MakeDds("DXT1", 0, 4, {}), Kind::kUnreadable, 0, 0, false},
        {"PNG claiming 20000 x 20000", enginetest::MakeClaimingPng(20000, 20000), Kind::kPng, 20000, 20000, false},
        {"PNG of 4096 x 1", enginetest::MakeClaimingPng(4096, 1), Kind::kPng, 4096, 1, true},
        {"PNG of 4097 x 1", enginetest::MakeClaimingPng(4097, 1), Kind::kPng, 4097, 1, false},
        {"PNG of 1 x 4097", enginetest::MakeClaimingPng(1, 4097), Kind::kPng, 1, 4097, false},
        {"PNG of 512 x 512 written by the encoder", FileBytes(realPng), Kind::kPng, 512, 512, true},
        {"PNG cut inside IHDR", Cut(enginetest::MakeClaimingPng(16, 16), 20), Kind::kUnreadable, 0, 0, false},
        {"PNG signature only", Cut(enginetest::MakeClaimingPng(16, 16), 8), Kind::kUnreadable, 0, 0, false},
        {"PNG whose first chunk is not IHDR",
         [] {
             Bytes b = enginetest::MakeClaimingPng(16, 16);
             // Offset 12 is the first letter of the chunk type, behind the 8-byte signature and
             // the 4-byte length. The size fields stay as they were, so the file is refused for
             // its type and not for its size.
             b[12] = 'i';
             return b;
         }(),
         Kind::kUnreadable, 0, 0, false},
        {"PNG of width 0", enginetest::MakeClaimingPng(0, 16), Kind::kUnreadable, 0, 0, false},
        {"JPEG of 24 x 16 written by the encoder", FileBytes(realJpeg), Kind::kJpeg, 24, 16, true},
        {"JPEG after a large APP1, fill bytes and a DHT",
         Jpeg({Segment(0xE0, Bytes(14, 0)), Segment(0xE1, app1), {0xFF, 0xFF}, Segment(0xC4, Bytes(20, 0)),
               Segment(0xC2, Frame(4096, 4096))}),
         Kind::kJpeg, 4096, 4096, true},
        {"JPEG frame of 4097 x 16", Jpeg({Segment(0xC0, Frame(4097, 16))}), Kind::kJpeg, 4097, 16, false},
        {"JPEG frame of 65535 x 65535", Jpeg({Segment(0xC1, Frame(65535, 65535))}), Kind::kJpeg, 65535, 65535, false},
        {"JPEG behind 40000 empty comments", Jpeg(manyComments), Kind::kJpeg, 640, 480, true},
        {"JPEG frame of height 0 (given after the data)", Jpeg({Segment(0xC0, Frame(16, 0))}), Kind::kUnreadable, 0,
         0, false},
        {"JPEG data before any frame", Jpeg({Segment(0xDA, Bytes(10, 0)), Segment(0xC0, Frame(16, 16))}),
         Kind::kUnreadable, 0, 0, false},
        {"JPEG cut inside its APP1", Cut(Jpeg({Segment(0xE1, app1), Segment(0xC0, Frame(16, 16))}), 30000),
         Kind::kUnreadable, 0, 0, false},
        {"JPEG cut inside its frame header", Cut(Jpeg({Segment(0xC0, Frame(16, 16))}), 8), Kind::kUnreadable, 0, 0,
         false},
        {"JPEG segment length below 2", Jpeg({{0xFF, 0xE0, 0x00, 0x01}, Segment(0xC0, Frame(16, 16))}),
         Kind::kUnreadable, 0, 0, false},
        {"JPEG without a marker after SOI", Jpeg({{0x00, 0x11, 0x22}}), Kind::kUnreadable, 0, 0, false},
        {"empty file", {}, Kind::kUnreadable, 0, 0, false},
        {"text", {'p', 'i', 'c', 't', 'u', 'r', 'e'}, Kind::kUnreadable, 0, 0, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One path serves all the cases. The File is local to the loop body and so is destroyed
        // before the next case overwrites the picture.
        const std::string path = scratch.DataFile("picture.bin");
        enginetest::WriteBytes(path, c.bytes);
        File file;
        // A failed open ends the whole test, while the mismatches below are reported and the loop
        // goes on.
        ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
        // Reading takes no bound: a PNG claiming 20000 x 20000 still reports that size, and the
        // limit comes in with FitsWithin.
        const PictureHeader header = PictureHeader::Read(file);
        EXPECT_EQ(header.kind, c.kind);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.FitsWithin(kBound), c.fits);
    }
}

}  // namespace
