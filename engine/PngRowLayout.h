#pragma once
// A PNG's rows as its IHDR lays them out, and the most image data an encoder
// writes for them. Deflate never makes a stream much longer than what it
// compresses: zlib bounds its output, with any settings, at about an eighth
// above its input (deflateBound; a few bytes in 16 KiB at its default ones),
// and other encoders stay below that. Encoders that flush the stream after
// each row (so that a reader can show rows as they come) add an empty block
// and a block header a row. Image data past that bound holds nothing a row
// needs; it may hold what costs an inflater far more than its size (empty
// blocks, each with its own code tables), so the picture check refuses it.
#include <cstdint>

class ByteWindow;

struct PngRowLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    bool interlaced = false;

    // What an encoder that flushes after each row may add per row, and what
    // any stream may add in all (its header, its checksum, a last empty block).
    static constexpr uint64_t kFlushBytesPerRow = 12;
    static constexpr uint64_t kStreamBytes = 64;

    // From the IHDR chunk, which the picture header found first in the file;
    // false when the file ends inside it.
    static bool Read(ByteWindow& bytes, PngRowLayout& layout);

    // Bits a pixel; a layout PNG does not define counts as the widest (64).
    uint32_t BitsPerPixel() const;
    // The rows' bytes as inflated, a filter byte before each, over all seven
    // passes of an interlaced picture.
    uint64_t RawBytes() const;
    // The rows of all passes (those a pass of no pixels leaves out are none).
    uint64_t Rows() const;
    // The most image data (IDAT chunks' data, in all) an encoder writes for these rows.
    uint64_t ImageDataBound() const;
};
