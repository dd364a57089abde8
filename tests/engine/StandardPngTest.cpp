// PNGs as real encoders write them pass the picture check and decode whole:
// libpng at every compression level and strategy, with the smallest memory
// level and window, with a flush after every row, with each filter; zlib's
// own streams with a sync flush per row; every colour type and depth, plain
// and interlaced, from 1 x 1 up to 2048 a side. Noise makes the image data as
// long as deflate makes it, so each row is near the bound the check holds the
// data to; its margin is printed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "engine/PngRowLayout.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"

namespace {

using enginetest::Bytes;

// The largest cases are 2048 x 2048, so they sit exactly on the limit handed to PictureCost::Of
// and must still be accepted.
constexpr uint32_t kMaxSide = 2048;

// Chooses which writer the test calls, ThroughLibpng or ThroughZlib.
enum class Encoder { kLibpng, kZlibSyncFlush };
// Noise hardly compresses and drives the data towards the bound; a gradient gives filters and
// matching something to work on.
enum class Content { kNoise, kGradient };

// Cases() fills this aggregate by position, so a field inserted in the middle would shift the
// values after it; new fields belong at the end with a default. ThroughZlib takes no account of
// interlaced, filters or flushRows.
struct EncoderCase {
    std::string name;
    uint32_t width;
    uint32_t height;
    int colourType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced = false;
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    int memLevel = 8;
    int windowBits = 15;
    // With all filters allowed libpng chooses one for each row; a single PNG_FILTER_ value forces
    // that one.
    int filters = PNG_ALL_FILTERS;
    int flushRows = 0;  // libpng: a sync flush every so many rows
    Content content = Content::kNoise;
    Encoder encoder = Encoder::kLibpng;
};

// GoogleTest finds this through the argument's namespace and prints the case by name instead of
// dumping the struct's bytes.
void PrintTo(const EncoderCase& c, std::ostream* out) { *out << c.name; }

// Samples stored per pixel. Grey and palette pictures both take the default, as a palette pixel is
// a single index.
int Channels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// A sample of the picture, 0 to 2^depth - 1.
uint32_t Sample(const EncoderCase& c, uint32_t x, uint32_t y, int channel)
{
    // Doubles as the mask that keeps a value within the depth: 1 for 1 bit, 15 for 4 bits, 65535
    // for 16 bits.
    const uint32_t top = (1u << c.bitDepth) - 1;
    // Channel 1 at (2, 3) gives 5 * 7 + 31 = 66. At 8 bits the ramp starts again from 0 after 255.
    if (c.content == Content::kGradient) return ((x + y) * 7 + static_cast<uint32_t>(channel) * 31) & top;
    // A hash of position and channel rather than a random generator: the encoder and ExpectedRgba
    // each work out the same sample on their own, in any order, with no picture kept. The unsigned
    // products wrap by design.
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ static_cast<uint32_t>(channel) * 0xC2B2AE3Du;
    // Only low bits survive the mask, so the high ones are folded down first. Without this and the
    // steps below, a 1-bit sample would be just the parity of x, y and channel, a checkerboard
    // that compresses to almost nothing.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & top;
}

// Steps of 7, 13 and 19 per index, so index 3 is (21, 39, 57). The factors are odd, so even after
// wrapping at 256 no two indices below 256 share a component, and a wrong index shows as a wrong
// colour.
uint8_t PaletteEntry(uint32_t index, int component) { return static_cast<uint8_t>(index * (7 + 6 * component)); }

// The pixel the decoder makes of a sample: 8-bit RGBA, small depths scaled up,
// 16-bit samples cut to their high byte, palette indices looked up.
uint32_t ExpectedRgba(const EncoderCase& c, uint32_t x, uint32_t y)
{
    // Small depths divide without remainder: 1 bit gives 0 or 255, a 2-bit 2 gives 2 * 255 / 3 =
    // 170, a 4-bit 5 gives 85.
    auto eight = [&](uint32_t v) {
        if (c.bitDepth == 16) return v >> 8;
        if (c.bitDepth == 8) return v;
        return v * 255 / ((1u << c.bitDepth) - 1);
    };
    // Alpha stays opaque unless the colour type carries its own; the three colours are set in
    // every branch.
    uint32_t r, g, b, a = 255;
    switch (c.colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        // The index goes to the palette unscaled; eight() would turn a 4-bit 5 into 85 and look up
        // the wrong entry.
        const uint32_t index = Sample(c, x, y, 0);
        r = PaletteEntry(index, 0), g = PaletteEntry(index, 1), b = PaletteEntry(index, 2);
        break;
    }
    case PNG_COLOR_TYPE_GRAY: r = g = b = eight(Sample(c, x, y, 0)); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = eight(Sample(c, x, y, 0));
        a = eight(Sample(c, x, y, 1));
        break;
    // RGB and RGB with alpha share this branch; channel 3 is read only where it exists.
    default:
        r = eight(Sample(c, x, y, 0)), g = eight(Sample(c, x, y, 1)), b = eight(Sample(c, x, y, 2));
        if (c.colourType == PNG_COLOR_TYPE_RGB_ALPHA) a = eight(Sample(c, x, y, 3));
    }
    // Red goes in the low byte because the test copies four pixel bytes into a uint32_t, which
    // puts the first byte lowest on a little-endian machine.
    return r | g << 8 | b << 16 | a << 24;  // RGBA32's bytes in memory
}

// One row as PNG packs it: samples big-endian, small depths packed from the high bits.
Bytes PackedRow(const EncoderCase& c, uint32_t y)
{
    const int channels = Channels(c.colourType);
    // Widened before multiplying, so the whole product is computed in size_t.
    const size_t bits = static_cast<size_t>(c.width) * channels * c.bitDepth;
    // Rounded up to whole bytes: 33 pixels of 4 bits are 132 bits, so 17 bytes. The zero fill
    // matters, since small samples are OR-ed in and the unused bits at the end stay 0.
    Bytes row((bits + 7) / 8, 0);
    // Position in bits, not bytes, from the start of the row.
    size_t at = 0;
    for (uint32_t x = 0; x < c.width; ++x)
        for (int ch = 0; ch < channels; ++ch) {
            const uint32_t v = Sample(c, x, y, ch);
            if (c.bitDepth == 16) {
                row[at / 8] = static_cast<uint8_t>(v >> 8);
                row[at / 8 + 1] = static_cast<uint8_t>(v);
            } else {
                // The first 4-bit sample of a byte is shifted by 4 and the second by 0; at 8 bits
                // the shift is always 0. Depths of 1, 2, 4 and 8 divide a byte evenly, so no
                // sample straddles two.
                row[at / 8] |= static_cast<uint8_t>(v << (8 - c.bitDepth - at % 8));
            }
            at += static_cast<size_t>(c.bitDepth);
        }
    return row;
}

// libpng's write callback. The pointer it gets back is the output vector that ThroughLibpng
// registered with png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t size)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + size);
}

// Nothing to do, as the bytes are already in memory. Passing null instead would select libpng's
// default flush, which treats the I/O pointer as a FILE.
void NoFlush(png_structp) {}

// Encodes the case in memory. Header, palette and compression settings are all in place before
// png_write_info, since the header chunks and the deflate stream are made from them.
Bytes ThroughLibpng(const EncoderCase& c)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No jump buffer: an error of the writer ends the test program.
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, c.width, c.height, c.bitDepth, c.colourType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
        // A full palette of 2^depth entries, so every index Sample can return has a colour: 16
        // entries at 4 bits.
        for (uint32_t i = 0; i < (1u << c.bitDepth); ++i)
            palette.push_back({PaletteEntry(i, 0), PaletteEntry(i, 1), PaletteEntry(i, 2)});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_set_compression_level(png, c.level);
    png_set_compression_strategy(png, c.strategy);
    png_set_compression_mem_level(png, c.memLevel);
    png_set_compression_window_bits(png, c.windowBits);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
    // Left alone at 0, so rows are flushed only in the cases that ask for it.
    if (c.flushRows > 0) png_set_flush(png, c.flushRows);
    png_write_info(png, info);
    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    // All rows are built up front because png_write_image takes the whole picture and, when
    // interlaced, goes over it once per Adam7 pass.
    for (uint32_t y = 0; y < c.height; ++y) rows.push_back(PackedRow(c, y));
    // Row addresses are collected once the list of rows has stopped growing.
    for (Bytes& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// zlib's stream written directly, one sync flush after each row (filter 0),
// in one IDAT chunk.
Bytes ThroughZlib(const EncoderCase& c)
{
    // The eight-byte PNG signature.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr(13, 0);
    // PNG integers are big-endian: a width of 890 (0x037A) becomes 0, 0, 3, 0x7A.
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<uint8_t>(c.width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<uint8_t>(c.height >> (24 - 8 * i));
    }
    // Bytes 10 to 12 stay 0, which means deflate, the standard filter method and no interlacing.
    // No palette chunk is written either, so cases for this writer must be neither interlaced nor
    // palette pictures.
    ihdr[8] = static_cast<uint8_t>(c.bitDepth);
    ihdr[9] = static_cast<uint8_t>(c.colourType);
    enginetest::PutPngChunk(out, "IHDR", ihdr);
    // Zeroed allocator fields make zlib use its own. A positive windowBits below gives the zlib
    // header and checksum that PNG requires.
    z_stream stream{};
    deflateInit2(&stream, c.level, Z_DEFLATED, c.windowBits, c.memLevel, c.strategy);
    Bytes packed;
    Bytes buffer(1 << 16);
    // Feeds one input and collects everything deflate has for it. The stream lives on between
    // calls, so all rows end up in a single zlib stream.
    auto run = [&](Bytes& input, int flush) {
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(input.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (uint32_t y = 0; y < c.height; ++y) {
        Bytes row = PackedRow(c, y);
        // Each PNG row starts with its filter type, so a row of one 1-bit pixel is 2 bytes. The
        // empty stored block that a sync flush adds is longer than that, which makes the 1 x 2048
        // pictures the extreme case for overhead.
        row.insert(row.begin(), 0);  // no filter
        run(row, Z_SYNC_FLUSH);
    }
    Bytes none;
    // With no input left, this writes the final block and the checksum, without which the stream
    // would be incomplete.
    run(none, Z_FINISH);
    deflateEnd(&stream);
    enginetest::PutPngChunk(out, "IDAT", packed);
    enginetest::PutPngChunk(out, "IEND", {});
    return out;
}

// Cases written out by hand for particular encoder settings, followed by two generated groups:
// flushed zlib streams and very small pictures.
std::vector<EncoderCase> Cases()
{
    using C = EncoderCase;
    const int rgba = PNG_COLOR_TYPE_RGB_ALPHA, rgb = PNG_COLOR_TYPE_RGB, grey = PNG_COLOR_TYPE_GRAY,
              greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA, palette = PNG_COLOR_TYPE_PALETTE;
    std::vector<C> cases = {
        {"RGBA_2048x2048_noise", 2048, 2048, rgba, 8},
        {"RGBA_2048x2048_noise_interlaced_level_9", 2048, 2048, rgba, 8, true, 9},
        {"RGB_2048x2048_noise_stored", 2048, 2048, rgb, 8, false, 0},
        {"RGB_2048x2048_gradient_level_1", 2048, 2048, rgb, 8, false, 1, Z_DEFAULT_STRATEGY, 8, 15, PNG_ALL_FILTERS,
         0, Content::kGradient},
        {"RGBA16_1024x1024_noise_interlaced_stored", 1024, 1024, rgba, 16, true, 0},
        {"RGB16_890x290_noise_level_9", 890, 290, rgb, 16, false, 9},
        {"grey_890x290_noise_huffman_only", 890, 290, grey, 8, false, 6, Z_HUFFMAN_ONLY},
        {"grey_890x290_noise_run_lengths", 890, 290, grey, 8, false, 6, Z_RLE},
        {"grey_890x290_noise_fixed_codes", 890, 290, grey, 8, false, 6, Z_FIXED},
        {"grey_890x290_noise_filtered", 890, 290, grey, 8, false, 6, Z_FILTERED},
        {"grey_alpha_890x290_noise_memory_level_1", 890, 290, greyAlpha, 8, false, 9, Z_DEFAULT_STRATEGY, 1},
        {"RGBA_890x290_noise_memory_level_1_fixed_codes", 890, 290, rgba, 8, false, 9, Z_FIXED, 1},
        {"RGBA_890x290_noise_window_of_256", 890, 290, rgba, 8, false, 9, Z_DEFAULT_STRATEGY, 8, 8},
        {"RGBA_890x290_noise_interlaced_flush_per_row", 890, 290, rgba, 8, true, 6, Z_DEFAULT_STRATEGY, 8, 15,
         PNG_ALL_FILTERS, 1},
        {"grey1_2048x2048_noise_flush_per_row_level_9", 2048, 2048, grey, 1, false, 9, Z_DEFAULT_STRATEGY, 8, 15,
         PNG_ALL_FILTERS, 1},
        {"grey1_1x2048_flush_per_row_stored", 1, 2048, grey, 1, false, 0, Z_DEFAULT_STRATEGY, 8, 15, PNG_ALL_FILTERS,
         1},
        {"grey1_1x2048_flush_per_row_fixed_codes", 1, 2048, grey, 1, false, 6, Z_FIXED, 1, 15, PNG_ALL_FILTERS, 1},
        {"grey1_3x2048_interlaced_flush_per_row_memory_level_1", 3, 2048, grey, 1, true, 9, Z_DEFAULT_STRATEGY, 1, 15,
         PNG_ALL_FILTERS, 1},
        {"grey2_2048x7_noise", 2048, 7, grey, 2},
        {"grey4_33x33_noise_interlaced", 33, 33, grey, 4, true},
        {"grey16_512x400_gradient", 512, 400, grey, 16, false, 6, Z_DEFAULT_STRATEGY, 8, 15, PNG_ALL_FILTERS, 0,
         Content::kGradient},
        {"palette1_2048x2048_noise_interlaced", 2048, 2048, palette, 1, true},
        {"palette2_890x290_noise", 890, 290, palette, 2},
        {"palette4_890x290_noise_interlaced_level_9", 890, 290, palette, 4, true, 9},
        {"palette8_800x600_noise_stored", 800, 600, palette, 8, false, 0},
        {"RGBA_640x480_noise_no_filter", 640, 480, rgba, 8, false, 6, Z_DEFAULT_STRATEGY, 8, 15, PNG_FILTER_NONE},
        {"RGBA_640x480_noise_paeth", 640, 480, rgba, 8, false, 6, Z_DEFAULT_STRATEGY, 8, 15, PNG_FILTER_PAETH},
        {"RGBA_640x480_noise_average_interlaced", 640, 480, rgba, 8, true, 6, Z_DEFAULT_STRATEGY, 8, 15,
         PNG_FILTER_AVG},
    };
    // zlib's own stream, flushed after each row, at its extremes.
    for (int level : {0, 1, 9})
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED})
            for (const auto& [w, h, type, depth] :
                 {std::make_tuple(1u, 2048u, grey, 1), std::make_tuple(890u, 290u, rgba, 8)}) {
                // Level 0 stores the data without Huffman codes, so fixed codes would only repeat
                // the default strategy's picture.
                if (level == 0 && strategy == Z_FIXED) continue;
                C c{"zlib_sync_flush_per_row_" + std::to_string(w) + "x" + std::to_string(h) + "_level_" +
                        std::to_string(level) + (strategy == Z_FIXED ? "_fixed_codes" : ""),
                    w, h, type, depth, false, level, strategy};
                // The encoder is the last field, so it is set here rather than spelling out every
                // default before it.
                c.encoder = Encoder::kZlibSyncFlush;
                cases.push_back(c);
            }
    // The smallest pictures, whose passes are partly empty, of each layout.
    for (uint32_t side : {1u, 2u, 3u, 5u, 8u, 9u})
        for (bool interlaced : {false, true})
            for (const auto& [type, depth, label] :
                 {std::make_tuple(rgba, 8, "RGBA"), std::make_tuple(grey, 1, "grey1"),
                  std::make_tuple(palette, 4, "palette4"), std::make_tuple(greyAlpha, 16, "grey_alpha16")}) {
                // At 1 x 1 only the first Adam7 pass holds a pixel; later passes fill in as the
                // side grows, and 5 is the first side with something in all seven.
                cases.push_back({std::string(label) + "_" + std::to_string(side) + "x" + std::to_string(side) +
                                     (interlaced ? "_interlaced" : ""),
                                 side, side, type, depth, interlaced});
            }
    return cases;
}

class StandardPng : public testing::TestWithParam<EncoderCase> {};

// Encodes the case, writes it to a scratch folder, runs the cost check on the file, then loads the
// same file through the resource manager and compares every pixel with ExpectedRgba.
TEST_P(StandardPng, PassesTheCheckAndDecodesWhole)
{
    const EncoderCase& c = GetParam();
    const Bytes bytes = c.encoder == Encoder::kLibpng ? ThroughLibpng(c) : ThroughZlib(c);
    ASSERT_FALSE(bytes.empty());
    enginetest::ScratchFolder scratch;
    const std::string path = scratch.DataFile("standard.png");
    enginetest::WriteBytes(path, bytes);

    PictureCost cost;
    {
        // The inner scope ends this File before load_surface reads the same path.
        File file;
        ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
        cost = PictureCost::Of(file, kMaxSide);
    }
    EXPECT_EQ(cost.refusal, PictureCost::Refusal::kNone);
    // Filled from the case and not from the file, so the bound does not depend on the header
    // having been read correctly.
    PngRowLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bitDepth = static_cast<uint8_t>(c.bitDepth);
    layout.colourType = static_cast<uint8_t>(c.colourType);
    layout.interlaced = c.interlaced;
    EXPECT_LE(cost.imageDataBytes, layout.ImageDataBound());
    std::printf("[ %s ] image data of %llu bytes, %.2f %% of the bound, rows of %llu bytes\n", c.name.c_str(),
                static_cast<unsigned long long>(cost.imageDataBytes),
                100.0 * static_cast<double>(cost.imageDataBytes) / static_cast<double>(layout.ImageDataBound()),
                static_cast<unsigned long long>(layout.RawBytes()));

    VexaResourceManager resources;
    SDL_Surface* surface = resources.load_surface("/standard.png");
    // These are ASSERTs because the loop below dereferences the surface and trusts its size and
    // four-byte format.
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, static_cast<int>(c.width));
    ASSERT_EQ(surface->h, static_cast<int>(c.height));
    ASSERT_EQ(surface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    int wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y) {
        // Rows are stepped by pitch, since a surface may pad them beyond width * 4.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<size_t>(y) * surface->pitch);
        for (uint32_t x = 0; x < c.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + x, 4);
            // Every mismatch is counted but only the first three are reported; a wholly wrong 2048
            // x 2048 picture would otherwise log over four million failures.
            if (pixel != ExpectedRgba(c, x, y) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixel << ", expected "
                              << ExpectedRgba(c, x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(surface);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Encoders, StandardPng, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

}  // namespace
