#include "engine/PictureHeader.h"

#include <cstring>

#include "core/BaseFile.h"
#include "engine/ByteWindow.h"
#include "engine/DDSLoader.h"

namespace {

constexpr int32_t kDdsHeaderSize = 128;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kPngIhdrLength = 13;

uint32_t ReadLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

PictureHeader ReadDds(ByteWindow& bytes)
{
    PictureHeader header;
    const uint8_t* raw = bytes.At(0, kDdsHeaderSize);
    DDSInfo info;
    if (!raw || !DDSLoader::ParseHeader(raw, kDdsHeaderSize, info)) return header;
    header.kind = PictureHeader::Kind::kDds;
    header.width = static_cast<uint32_t>(info.width);
    header.height = static_cast<uint32_t>(info.height);
    // The full-size image's data, as the decoders read it; other levels may be missing.
    const uint64_t blocks = (static_cast<uint64_t>(header.width) + 3) / 4 * ((static_cast<uint64_t>(header.height) + 3) / 4);
    uint64_t needed = 0;
    if (info.compressed) {
        needed = blocks * (info.fourCC == DDSLoader::kFourCCDXT1 ? 8 : 16);
    } else {
        // Uncompressed rows of whole bytes; a pixel size the format does not
        // know gives no data size at all, so nothing the file holds is enough.
        const uint32_t bits = ReadLE32(raw + 88);
        header.layoutUnknown = bits != 8 && bits != 16 && bits != 24 && bits != 32;
        needed = static_cast<uint64_t>(header.width) * (bits / 8) * header.height;
    }
    header.dataShort = static_cast<uint64_t>(bytes.FileSize() - kDdsHeaderSize) < needed;
    return header;
}

PictureHeader ReadPng(ByteWindow& bytes)
{
    PictureHeader header;
    // The signature, then IHDR must come first: length, type, width, height.
    const uint8_t* raw = bytes.At(0, 8 + 8 + 8);
    if (!raw || ReadBE32(raw + 8) != kPngIhdrLength || std::memcmp(raw + 12, "IHDR", 4) != 0) return header;
    header.kind = PictureHeader::Kind::kPng;
    header.width = ReadBE32(raw + 16);
    header.height = ReadBE32(raw + 20);
    return header;
}

bool IsFrameMarker(uint8_t marker)
{
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

PictureHeader ReadJpeg(ByteWindow& bytes)
{
    PictureHeader header;
    int64_t at = 2;  // after SOI
    for (;;) {
        const uint8_t* mark = bytes.At(at, 2);
        if (!mark || mark[0] != 0xFF) return header;
        const uint8_t marker = mark[1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        // The image data or its end before any frame header: no size to read.
        if (marker == 0xD9 || marker == 0xDA || marker == 0xD8) return header;
        const uint8_t* length = bytes.At(at + 2, 2);
        if (!length || ReadBE16(length) < 2) return header;
        const uint32_t segment = ReadBE16(length);
        if (IsFrameMarker(marker)) {
            // Precision, height, width.
            const uint8_t* frame = bytes.At(at + 4, 5);
            if (!frame || segment < 7) return header;
            header.kind = PictureHeader::Kind::kJpeg;
            header.height = ReadBE16(frame + 1);
            header.width = ReadBE16(frame + 3);
            return header;
        }
        at += 2 + segment;
    }
}

}  // namespace

PictureHeader PictureHeader::Read(BaseFile& file)
{
    ByteWindow bytes(file);
    PictureHeader header;
    const uint8_t* start = bytes.At(0, 2);
    const uint8_t* signature = bytes.At(0, 8);
    if (signature && std::memcmp(signature, "DDS ", 4) == 0) header = ReadDds(bytes);
    else if (signature && std::memcmp(signature, kPngSignature, 8) == 0) header = ReadPng(bytes);
    else if (start && start[0] == 0xFF && start[1] == 0xD8) header = ReadJpeg(bytes);
    // A picture of no pixels (a JPEG's height may also come only after its data).
    if (header.width == 0 || header.height == 0) header = PictureHeader();
    return header;
}

bool PictureHeader::FitsWithin(uint32_t maxSide) const
{
    return kind != Kind::kUnreadable && !dataShort && !layoutUnknown && width <= maxSide && height <= maxSide;
}
