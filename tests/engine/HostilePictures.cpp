#include "tests/engine/HostilePictures.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/engine/EngineTestSupport.h"

void PrintTo(PictureCost::Refusal refusal, std::ostream* out)
{
    using Refusal = PictureCost::Refusal;
    switch (refusal) {
    case Refusal::kNone: *out << "none"; return;
    case Refusal::kUnreadable: *out << "unreadable"; return;
    case Refusal::kTooLarge: *out << "too large"; return;
    case Refusal::kDataShort: *out << "data short"; return;
    case Refusal::kUnknownLayout: *out << "unknown layout"; return;
    case Refusal::kAncillaryChunks: *out << "ancillary chunks"; return;
    case Refusal::kImageDataLong: *out << "image data long"; return;
    case Refusal::kTooManyScans: *out << "too many scans"; return;
    case Refusal::kSlowDecode: *out << "slow decode"; return;
    case Refusal::kCutShort: *out << "cut short"; return;
    }
    *out << "refusal " << static_cast<int>(refusal);
}

namespace enginetest {

namespace {

void PutBE32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

Bytes Deflate(const Bytes& raw, int level)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    packed.resize(size);
    return packed;
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Deflate's bits: numbers from their lowest bit, codes from their highest.
class BitWriter {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
    }
    void PutCode(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
    }
    enginetest::Bytes Bytes() const { return bytes_; }

private:
    void PutBit(uint32_t bit)
    {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<uint8_t>(bytes_.back() | bit << (bits_ % 8));
        ++bits_;
    }
    enginetest::Bytes bytes_;
    size_t bits_ = 0;
};

// An 8-bit RGBA PNG of width x height whose image data is the given zlib
// stream, in IDAT chunks of 64 KiB.
Bytes WithImageData(uint32_t width, uint32_t height, const Bytes& data, uint8_t depth = 8)
{
    constexpr size_t kChunk = 1u << 16;
    Bytes png = SolidPng(width, height, 0);
    const std::vector<size_t> starts = PngChunkStarts(png);
    Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(starts[1]));  // signature and IHDR
    if (depth != 8) {
        out[8 + 8 + 8] = depth;  // the IHDR's bit depth, then its CRC again
        PutBE32(out, 8 + 8 + 13, static_cast<uint32_t>(crc32(0, out.data() + 12, 17)));
    }
    out.reserve(data.size() + data.size() / kChunk * 12 + 64);
    for (size_t at = 0; at < data.size(); at += kChunk)
        PutPngChunk(out, "IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                       data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + kChunk))));
    PutPngChunk(out, "IEND", {});
    return out;
}

}  // namespace

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes out;
    PutPngChunk(out, type, data);
    return out;
}

Bytes SolidPng(uint32_t width, uint32_t height, uint32_t argb, const std::vector<Bytes>& chunks)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr(13, 0);
    PutBE32(ihdr, 0, width);
    PutBE32(ihdr, 4, height);
    ihdr[8] = 8;
    ihdr[9] = 6;  // RGBA
    PutPngChunk(out, "IHDR", ihdr);
    for (const Bytes& chunk : chunks) Append(out, chunk);
    const uint8_t pixel[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    const size_t rowBytes = 1 + static_cast<size_t>(width) * 4;
    Bytes raw(rowBytes * height);
    for (size_t y = 0; y < height; ++y) {
        raw[y * rowBytes] = 0;  // no filter
        for (size_t x = 0; x < width; ++x) std::memcpy(&raw[y * rowBytes + 1 + x * 4], pixel, 4);
    }
    PutPngChunk(out, "IDAT", Deflate(raw, 1));
    PutPngChunk(out, "IEND", {});
    return out;
}

Bytes CompressedPngChunk(const char* type, size_t inflated)
{
    Bytes data = {'q', 'v', 0};  // keyword or profile name
    if (std::strcmp(type, "iTXt") == 0) data.insert(data.end(), {1, 0, 0, 0});  // compressed, method, "", ""
    else data.push_back(0);  // method
    Append(data, Deflate(Bytes(inflated, 'a'), 9));
    return PngChunk(type, data);
}

Bytes OverInflatingPng(uint32_t width, uint32_t height, uint64_t inflated)
{
    constexpr size_t kPiece = 1u << 20;
    // One piece of zeros, deflated and flushed to a byte boundary without
    // ending the stream: copies of it follow each other as one stream.
    Bytes zeros(kPiece, 0), piece(kPiece);
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    deflate(&stream, Z_FULL_FLUSH);
    piece.resize(piece.size() - stream.avail_out);
    deflateEnd(&stream);

    const uint64_t pieces = (inflated + kPiece - 1) / kPiece;
    Bytes data = {0x78, 0xDA};
    data.reserve(2 + piece.size() * pieces + 9);
    for (uint64_t i = 0; i < pieces; ++i) Append(data, piece);
    data.insert(data.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});  // the last block, empty
    // Adler-32 of zeros: the sum stays 1, the second sum counts the bytes.
    const uint32_t adler = static_cast<uint32_t>((pieces * kPiece) % 65521) << 16 | 1;
    data.insert(data.end(), {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                             static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)});

    return WithImageData(width, height, data);
}

Bytes EmptyBlocksPng(uint32_t width, uint32_t height, size_t bytes, uint8_t depth)
{
    // Two empty blocks of dynamic codes, 92 bits each, end on a byte: the code
    // lengths' code gives 18 (a run of zeros) 1 bit and 0 and 1 2 bits each;
    // the literals' code then holds the end of the block alone, 1 bit long,
    // after 138 and 118 zeros; no distance code.
    BitWriter pair;
    for (int block = 0; block < 2; ++block) {
        pair.Put(0, 1);     // not the last block
        pair.Put(2, 2);     // dynamic codes
        pair.Put(0, 5);     // 257 literal and length codes
        pair.Put(0, 5);     // 1 distance code
        pair.Put(14, 4);    // 18 code length codes, in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
        const int lengths[18] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
        for (int length : lengths) pair.Put(static_cast<uint32_t>(length), 3);
        pair.PutCode(0, 1), pair.Put(138 - 11, 7);  // 18: 138 zeros
        pair.PutCode(0, 1), pair.Put(118 - 11, 7);  // 18: 118 zeros
        pair.PutCode(3, 2);                         // 1: the end of the block
        pair.PutCode(2, 2);                         // 0: no distance code
        pair.PutCode(0, 1);                         // the end of the block
    }
    const Bytes unit = pair.Bytes();

    const size_t rowBytes = 1 + static_cast<size_t>(width) * 4 * (depth / 8);
    const Bytes raw(rowBytes * height, 0);  // no filter, zero pixels
    Bytes data = {0x78, 0x01};
    data.reserve(2 + bytes + unit.size() + raw.size() + 16);
    // The units copied in doubling runs: one append each takes seconds in the sanitizer build.
    const size_t units = (bytes + unit.size() - 1) / unit.size();
    data.resize(2 + units * unit.size());
    if (units > 0) std::memcpy(&data[2], unit.data(), unit.size());
    for (size_t have = unit.size(); have < units * unit.size();) {
        const size_t copied = std::min(have, units * unit.size() - have);
        std::memcpy(&data[2 + have], &data[2], copied);
        have += copied;
    }
    if (raw.size() <= 0xFFFF) {
        // The rows in one stored block, the last.
        data.insert(data.end(), {0x01, static_cast<uint8_t>(raw.size()), static_cast<uint8_t>(raw.size() >> 8),
                                 static_cast<uint8_t>(~raw.size()), static_cast<uint8_t>(~raw.size() >> 8)});
        Append(data, raw);
    } else {
        // Rows too long for a stored block: deflated, the last blocks.
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        Bytes packed(deflateBound(&stream, static_cast<uLong>(raw.size())));
        stream.next_in = const_cast<Bytef*>(raw.data());
        stream.avail_in = static_cast<uInt>(raw.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(packed.size() - stream.avail_out);
        deflateEnd(&stream);
        Append(data, packed);
    }
    const uint32_t adler =
        static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size())));
    data.insert(data.end(), {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                             static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)});
    return WithImageData(width, height, data, depth);
}

Bytes PaletteChunk(size_t bytes)
{
    Bytes data = {'q', 'v', 0, 8};  // name, 8-bit samples
    const size_t entries = (bytes - data.size()) / 6;
    for (size_t i = 0; i < entries; ++i)
        data.insert(data.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0x40, 0xFF, 0, 1});
    return PngChunk("sPLT", data);
}

Bytes TextChunk(const char* type)
{
    // The keyword and its zero; zTXt: the method; iTXt: compressed, the
    // method, a language and a translated keyword.
    const bool plain = std::strcmp(type, "tEXt") == 0, zText = std::strcmp(type, "zTXt") == 0;
    const std::string head = plain ? std::string("Comment\0", 8)
                             : zText ? std::string("Comment\0\0", 9)
                                     : std::string("Comment\0\1\0en\0Note\0", 18);
    const Bytes text(40, 't');
    const Bytes body = plain ? text : Deflate(text, 9);
    // Sized up front, as PutPngChunk: growing by insert trips GCC 12's bounds warning at -O3.
    Bytes data(head.size() + body.size());
    std::copy(head.begin(), head.end(), data.begin());
    std::copy(body.begin(), body.end(), data.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return PngChunk(type, data);
}

std::vector<size_t> PngChunkStarts(const Bytes& png)
{
    std::vector<size_t> starts;
    size_t at = 8;
    for (; at + 8 <= png.size(); at += 12 + (size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 |
                                             size_t{png[at + 2]} << 8 | png[at + 3]))
        starts.push_back(at);
    starts.push_back(png.size());
    return starts;
}

Bytes SolidJpeg(uint32_t width, uint32_t height, uint32_t argb, JpegLayout layout)
{
    const bool cmyk = layout == JpegLayout::kCmyk || layout == JpegLayout::kCmykProgressive;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (layout == JpegLayout::kProgressive || layout == JpegLayout::kCmykProgressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const uint8_t r = static_cast<uint8_t>(argb >> 16), g = static_cast<uint8_t>(argb >> 8),
                  b = static_cast<uint8_t>(argb);
    // The library writes CMYK with the Adobe marker, whose samples are the
    // inks inverted: samples r, g, b and 255 (no black) show that colour.
    const uint8_t cmykPixel[4] = {r, g, b, 255};
    Bytes row(static_cast<size_t>(width) * info.input_components);
    for (size_t x = 0; x < width; ++x) {
        if (cmyk) std::memcpy(&row[x * 4], cmykPixel, 4);
        else row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    }
    while (info.next_scanline < height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes WithEmptyScans(const Bytes& jpeg, int count)
{
    // The frame's components, from its header.
    std::vector<uint8_t> ids;
    for (size_t at = 2; at + 4 <= jpeg.size() && ids.empty();) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            for (uint8_t i = 0; i < jpeg[at + 9]; ++i) ids.push_back(jpeg[at + 10 + 3 * i]);
        at += 2 + length;
    }
    Bytes scan = {0xFF, 0xDA, 0, static_cast<uint8_t>(6 + 2 * ids.size()), static_cast<uint8_t>(ids.size())};
    for (uint8_t id : ids) scan.insert(scan.end(), {id, 0x00});
    scan.insert(scan.end(), {0, 0, 0});  // DC only, first pass
    Bytes out(jpeg.begin(), jpeg.end() - 2);  // before its end marker
    out.reserve(out.size() + scan.size() * static_cast<size_t>(count) + 2);
    for (int i = 0; i < count; ++i) Append(out, scan);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes WithEntropyData(const Bytes& jpeg, const Bytes& data)
{
    Bytes out(jpeg.begin(), jpeg.end() - 2);  // before its end marker
    out.reserve(out.size() + data.size() + 2);
    Append(out, data);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes SolidDxt(const char* fourCC, uint32_t width, uint32_t height, uint16_t rgb565)
{
    const int indices[16] = {};
    Bytes block = Dxt1Block(rgb565, rgb565, indices);
    if (std::strcmp(fourCC, "DXT5") == 0) block = Dxt5Block(255, 255, indices, rgb565, rgb565, indices);
    const size_t blocks = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4);
    Bytes data(blocks * block.size());
    for (size_t i = 0; i < blocks; ++i) std::copy(block.begin(), block.end(), data.begin() + i * block.size());
    return MakeDds(fourCC, width, height, data);
}

Bytes UncompressedDds(uint32_t width, uint32_t height, uint32_t bitsPerPixel, size_t dataBytes)
{
    const size_t whole = static_cast<size_t>(width) * (bitsPerPixel / 8) * height;
    return MakeDds("", width, height, Bytes(std::min(dataBytes, whole), 0x7F), 1, 0, bitsPerPixel);
}

}  // namespace enginetest
