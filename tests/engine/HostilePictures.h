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

enum class JpegLayout { kBaseline, kProgressive, kCmyk, kCmykProgressive };
// A JPEG of one colour, through the JPEG library.
Bytes SolidJpeg(uint32_t width, uint32_t height, uint32_t argb, JpegLayout layout);
// The JPEG with `count` more scans, without data, before its end: each one a
// DC scan of every component, which the decoder runs over the whole image.
Bytes WithEmptyScans(const Bytes& jpeg, int count);

// DDS pictures of one colour: DXT1 or DXT5 blocks, or uncompressed pixels of
// bitsPerPixel (8, 16, 24 or 32) holding dataBytes of data (the whole image
// when dataBytes is SIZE_MAX).
Bytes SolidDxt(const char* fourCC, uint32_t width, uint32_t height, uint16_t rgb565);
Bytes UncompressedDds(uint32_t width, uint32_t height, uint32_t bitsPerPixel, size_t dataBytes = SIZE_MAX);

}  // namespace enginetest
