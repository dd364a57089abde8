#pragma once
// Pictures an update server may send, made at test time: sound ones in each
// format the posts accept (PNG, baseline and progressive JPEG, CMYK JPEG,
// DXT1, DXT5 and uncompressed DDS), and hostile ones whose few bytes make a
// decoder hold or do far more than their pixels need (PNG chunks beside the
// picture that inflate to megabytes, JPEGs of thousands of scans, DDS headers
// without their data).
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/PictureCost.h"

// The picture check's refusals by name in test messages.
void PrintTo(PictureCost::Refusal refusal, std::ostream* out);

namespace enginetest {

using Bytes = std::vector<uint8_t>;

// An 8-bit RGBA PNG of one colour (0xAARRGGBB), with the given chunks (each
// whole, as PngChunk makes them) between IHDR and IDAT.
Bytes SolidPng(uint32_t width, uint32_t height, uint32_t argb, const std::vector<Bytes>& chunks = {});
Bytes PngChunk(const char* type, const Bytes& data);
// A small text chunk of the kind: "tEXt" (plain), "zTXt" (compressed) or
// "iTXt" (compressed, with a language and a translated keyword).
Bytes TextChunk(const char* type);
// Where each chunk of a PNG starts, in file order, and the file's size last
// (as far as the file holds whole chunk headers).
std::vector<size_t> PngChunkStarts(const Bytes& png);
// A chunk whose zlib stream inflates to `inflated` bytes: "zTXt", "iCCP", or
// "iTXt" (with its compressed flag set).
Bytes CompressedPngChunk(const char* type, size_t inflated);

// A PNG of width x height 8-bit RGBA zero pixels whose image data inflates
// to `inflated` bytes (the rows' own, then zeros past the last row), in IDAT
// chunks of 64 KiB. Made from one deflated block of 1 MiB repeated, so that
// gigabytes cost a few megabytes and no compression at test time.
Bytes OverInflatingPng(uint32_t width, uint32_t height, uint64_t inflated);
// A PNG of width x height RGBA zero pixels of 8 or 16 bits a sample whose
// image data holds about `bytes` of empty deflate blocks of dynamic codes (12
// bytes each, each one three code tables for the inflater to build) before
// the blocks of its rows.
Bytes EmptyBlocksPng(uint32_t width, uint32_t height, size_t bytes, uint8_t depth = 8);
// A suggested palette ("sPLT") of 8-bit entries, its data `bytes` long at most.
Bytes PaletteChunk(size_t bytes);

enum class JpegLayout { kBaseline, kProgressive, kCmyk, kCmykProgressive };
// A JPEG of one colour, through the JPEG library.
Bytes SolidJpeg(uint32_t width, uint32_t height, uint32_t argb, JpegLayout layout);
// The JPEG with `count` more scans, without data, before its end: each one a
// DC scan of every component, which the decoder runs over the whole image.
Bytes WithEmptyScans(const Bytes& jpeg, int count);

// The JPEG with `data` added to the end of its last scan's data, before its
// end marker: stuffed zeros, fill bytes and restart markers the decoder skips.
Bytes WithEntropyData(const Bytes& jpeg, const Bytes& data);

// DDS pictures of one colour: DXT1 or DXT5 blocks, or uncompressed pixels of
// bitsPerPixel (8, 16, 24 or 32) holding dataBytes of data (the whole image
// when dataBytes is SIZE_MAX).
Bytes SolidDxt(const char* fourCC, uint32_t width, uint32_t height, uint16_t rgb565);
Bytes UncompressedDds(uint32_t width, uint32_t height, uint32_t bitsPerPixel, size_t dataBytes = SIZE_MAX);

}  // namespace enginetest
