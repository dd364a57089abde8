#pragma once
// Pictures whose decode costs far more than their bytes and counts say, made
// at test time. JPEGs through the JPEG library's coefficient writer:
// arithmetic-coded, every AC coefficient of one large magnitude and a sign
// of its own (some 30 binary decisions of the decoder for the one bit each
// carries), in a progressive script of a DC scan and each component's AC
// scan, the AC scans then repeated as they are. A PNG whose image data
// begins with empty deflate blocks. The picture check accepts each; their
// decode takes a second and more.
#include <cstdint>

#include "tests/engine/HostilePictures.h"

namespace enginetest {

// Three components at full resolution (4:4:4), its AC scans there `acPasses`
// times over.
Bytes LargeCoefficientJpeg(uint32_t width, uint32_t height, int acPasses, int16_t magnitude);

// The sizes the launcher's posts get from a hostile server: the post area's
// own, with the most AC passes the check lets through, and the side bound.
Bytes HostilePostJpeg();
Bytes HostileLargestJpeg();

// A 16-bit RGBA PNG of the side bound whose image data begins with nearly as
// many empty deflate blocks as its rows allow the check to let through.
Bytes HostilePaddedPng();

}  // namespace enginetest
