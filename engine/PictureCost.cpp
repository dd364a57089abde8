#include "engine/PictureCost.h"

#include <algorithm>
#include <cstring>

#include "core/BaseFile.h"
#include "core/Inflate.h"
#include "engine/ByteWindow.h"
#include "engine/PngRowLayout.h"

namespace {

constexpr int64_t kPngFirstChunk = 8;  // after the signature
constexpr int64_t kPngChunkOverhead = 12;  // length, type, CRC

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Bytes inflated from a zlib stream; limit + 1 for any more than limit. A broken stream counts what came before the break, as
// far as a decoder would get.
uint64_t InflatedSize(const uint8_t* data, size_t size, uint64_t limit)
{
    uint64_t count = 0;
    const int result = InflateBounded(data, size, static_cast<size_t>(limit), [&](const uint8_t*, size_t n) {
        count += n;
        return true;
    });
    return result == kInflateTooLarge ? limit + 1 : count;
}

// Where a chunk's compressed part starts, or 0 for a chunk without one:
// zTXt and iCCP after their name and method byte, iTXt (when its flag says
// compressed) after its name, flag, method, language and translated name.
size_t CompressedStart(const uint8_t* type, const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* name = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!name) return 0;
    if (IsType(type, "zTXt") || IsType(type, "iCCP")) return name + 2 <= end ? static_cast<size_t>(name + 2 - data) : 0;
    if (!IsType(type, "iTXt") || name + 3 > end || name[1] == 0) return 0;
    const uint8_t* at = name + 3;
    for (int field = 0; field < 2; ++field) {  // language, translated keyword
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
        if (!zero) return 0;
        at = zero + 1;
    }
    return static_cast<size_t>(at - data);
}

struct PngWalk {
    uint64_t ancillaryBytes = 0;  // counted until past the bound
    uint64_t imageDataBytes = 0;  // IDAT data
    bool wholeEnd = false;        // an IEND chunk, its CRC too, inside the file
};

// Every chunk to IEND. The chunks but the picture's own (IHDR, PLTE, IDAT,
// IEND) and tRNS, which changes its pixels, are counted: the decoder reads
// each and keeps most, texts and profiles inflated. The walk ends at IEND,
// where the file does, or once past the bound; each step passes at least one
// chunk's 12 bytes of overhead, and no offset it adds can overflow.
PngWalk WalkPng(ByteWindow& bytes)
{
    const uint64_t bound = PictureCost::kMaxAncillaryBytes;
    PngWalk walk;
    uint64_t& total = walk.ancillaryBytes;
    for (int64_t at = kPngFirstChunk; total <= bound;) {
        const uint8_t* head = bytes.At(at, 8);
        if (!head) break;
        const uint32_t length = ReadBE32(head);
        uint8_t type[4];
        std::memcpy(type, head + 4, 4);
        at += kPngChunkOverhead + length;
        if (IsType(type, "IEND")) {
            walk.wholeEnd = at <= bytes.FileSize();
            break;
        }
        if (IsType(type, "IDAT")) walk.imageDataBytes += length;
        const bool ancillary = (type[0] & 0x20) != 0;
        if (!ancillary || IsType(type, "tRNS")) continue;
        total += length;
        if (total > bound) break;
        const uint8_t* data = bytes.At(at - 4 - length, static_cast<int32_t>(length));
        if (!data) break;
        const size_t start = CompressedStart(type, data, length);
        if (start > 0 && start < length) total += InflatedSize(data + start, length - start, bound - total);
    }
    return walk;
}

// More image data than an encoder writes for the rows IHDR lays out.
bool ImageDataTooLong(ByteWindow& bytes, const PngWalk& walk)
{
    PngRowLayout layout;
    return !PngRowLayout::Read(bytes, layout) || walk.imageDataBytes > layout.ImageDataBound();
}

bool IsFrameMarker(uint8_t marker)
{
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The offset of the first marker after a scan's entropy-coded data: an 0xFF
// that is neither a stuffed zero nor a restart marker, nor a fill byte. One
// forward pass: each byte is read once, however many of them are 0xFF.
int64_t SkipEntropyData(ByteWindow& bytes, int64_t at)
{
    const int64_t size = bytes.FileSize();
    bool afterFF = false;  // the byte before `at` is an 0xFF that the next one explains
    while (at < size) {
        int32_t count = 0;
        const uint8_t* run = bytes.From(at, count);
        if (!run) return size;
        for (int32_t i = 0; i < count;) {
            if (!afterFF) {
                const auto* ff = static_cast<const uint8_t*>(std::memchr(run + i, 0xFF, static_cast<size_t>(count - i)));
                if (!ff) break;
                i = static_cast<int32_t>(ff - run) + 1;
                afterFF = true;
                continue;
            }
            const uint8_t next = run[i];
            if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at + i - 1;
            afterFF = next == 0xFF;
            ++i;
        }
        at += count;
    }
    return size;
}

struct JpegWalk {
    uint32_t scans = 0;
    uint64_t coefficientBytes = 0;  // whole-image buffers, when the decoder needs them
    JpegDecodeCharge decode;
};

// Every segment to the end of the image, the scans' data crossed. The
// decoder's whole-image coefficient buffers (64 coefficients of 2 bytes a
// block) are needed by progressive files and files whose scans hold fewer
// than all components.
JpegWalk WalkJpeg(ByteWindow& bytes, uint32_t width, uint32_t height)
{
    JpegWalk walk;
    bool needWholeImage = false;
    for (int64_t at = 2; walk.scans <= PictureCost::kMaxScans;) {
        const uint8_t* mark = bytes.At(at, 2);
        if (!mark) break;
        if (mark[0] != 0xFF) {  // stray bytes before a marker, which the decoder skips too
            at = SkipEntropyData(bytes, at);
            continue;
        }
        const uint8_t marker = mark[1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xD8) break;  // the image's end (or a second start, refused)
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const uint8_t* lengthBytes = bytes.At(at + 2, 2);
        if (!lengthBytes || ReadBE16(lengthBytes) < 2) break;
        const uint32_t length = ReadBE16(lengthBytes);
        const uint8_t* payload = bytes.At(at + 4, static_cast<int32_t>(length - 2));
        if (!payload) break;
        if (IsFrameMarker(marker) && !walk.decode.HasFrame()) {
            walk.decode.CountFrame(marker, payload, length - 2, width, height);
            needWholeImage = walk.decode.Progressive();
        }
        at += 2 + length;
        if (marker == 0xDA) {
            ++walk.scans;
            if (walk.scans == 1 && length >= 3 && payload[0] < walk.decode.FrameComponents()) needWholeImage = true;
            walk.decode.CountScan(payload, length - 2);  // before the skip moves the window off it
            const int64_t dataStart = at;
            at = SkipEntropyData(bytes, at);
            walk.decode.CountEntropyData(static_cast<uint64_t>(at - dataStart));
        }
    }
    walk.coefficientBytes = needWholeImage ? walk.decode.FrameBlocks() * 64 * 2 : 0;
    return walk;
}

}  // namespace

PictureCost PictureCost::Of(BaseFile& file, uint32_t maxSide)
{
    PictureCost cost;
    cost.header = PictureHeader::Read(file);
    const PictureHeader& header = cost.header;
    if (header.kind == PictureHeader::Kind::kUnreadable) return cost;
    cost.refusal = Refusal::kTooLarge;
    if (header.width > maxSide || header.height > maxSide) return cost;
    const uint64_t pixels = uint64_t{header.width} * header.height;
    cost.keptBytes = pixels * (kSurfaceBytesPerPixel + kTextureBytesPerPixel);

    // The whole file is in memory while it is decoded.
    ByteWindow bytes(file);
    cost.decoderBytes = static_cast<uint64_t>(bytes.FileSize());
    cost.refusal = Refusal::kNone;
    switch (header.kind) {
    case PictureHeader::Kind::kDds:
        if (header.layoutUnknown) cost.refusal = Refusal::kUnknownLayout;
        else if (header.dataShort) cost.refusal = Refusal::kDataShort;
        cost.decoderBytes *= 2;  // the loader copies the data out of the file
        break;
    case PictureHeader::Kind::kPng: {
        const PngWalk walk = WalkPng(bytes);
        cost.ancillaryBytes = walk.ancillaryBytes;
        if (cost.ancillaryBytes > kMaxAncillaryBytes) cost.refusal = Refusal::kAncillaryChunks;
        else if (!walk.wholeEnd) cost.refusal = Refusal::kCutShort;
        else if (ImageDataTooLong(bytes, walk)) cost.refusal = Refusal::kImageDataLong;
        cost.imageDataBytes = walk.imageDataBytes;
        cost.decoderBytes += cost.ancillaryBytes;
        break;
    }
    case PictureHeader::Kind::kJpeg: {
        const JpegWalk walk = WalkJpeg(bytes, header.width, header.height);
        cost.scans = walk.scans;
        cost.jpegDecode = walk.decode;
        if (walk.scans > kMaxScans) cost.refusal = Refusal::kTooManyScans;
        else if (walk.decode.Units() > JpegDecodeCharge::kMaxUnits) cost.refusal = Refusal::kSlowDecode;
        cost.decoderBytes += walk.coefficientBytes;
        break;
    }
    case PictureHeader::Kind::kUnreadable:
        break;
    }
    cost.peakBytes = cost.keptBytes + std::max(cost.decoderBytes, pixels * kUploadBytesPerPixel);
    return cost;
}
