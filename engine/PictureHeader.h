#pragma once
// What a picture file's header says of its size, read without decoding it:
// the DDS header, the PNG IHDR chunk, or the JPEG frame header found by walking
// the segments before it. The kind comes from the file's own signature (each
// decoder refuses a file without its signature, whatever the name says).
#include <cstdint>

class BaseFile;

struct PictureHeader {
    enum class Kind { kUnreadable, kDds, kPng, kJpeg };

    Kind kind = Kind::kUnreadable;
    uint32_t width = 0;
    uint32_t height = 0;
    // DDS: the file ends before the data of the full-size image that its header
    // implies (the loader would make the whole surface of zeros).
    bool dataShort = false;
    // DDS: uncompressed pixels of a size other than 8, 16, 24 or 32 bits.
    bool layoutUnknown = false;

    // The header at the file's start; kUnreadable when none of the three can be
    // read, its size is zero or the file ends inside it.
    static PictureHeader Read(BaseFile& file);
    // Readable, whole, of a known layout, and no side longer than maxSide.
    bool FitsWithin(uint32_t maxSide) const;
};
