#pragma once
// What a picture file costs once it is decoded and shown, known from the
// file's own structure before any decoder sees it. A shown picture keeps its
// surface and its texture; while it is decoded and uploaded it holds more for
// a while: the file itself, the decoder's buffers (a progressive JPEG's
// coefficients for the whole image), a converted copy for the upload. A file
// may also hold what makes its decoder keep or do far more than the picture
// needs, and is then refused whatever its size: PNG chunks beside the picture
// (texts and profiles, which the decoder inflates and keeps), a JPEG of many
// scans (each one a pass over the whole image), a DDS without the data its
// header implies, a PNG of more image data than its rows need (see
// PngRowLayout.h). A PNG must also hold its chunks whole up to IEND: the PNG
// reader does not see where a file cut short ends.
#include <cstdint>

#include "engine/JpegDecodeCharge.h"
#include "engine/PictureHeader.h"

class BaseFile;

struct PictureCost {
    enum class Refusal {
        kNone,
        kUnreadable,       // no header of the three formats
        kTooLarge,         // a side past the bound
        kDataShort,        // DDS: less data than its header implies
        kUnknownLayout,    // DDS: uncompressed pixels of no known size
        kAncillaryChunks,  // PNG: too much beside the picture
        kImageDataLong,    // PNG: more image data than any encoder writes for its rows
        kTooManyScans,     // JPEG
        kSlowDecode,       // JPEG: its decode's charge past the bound
        kCutShort,         // PNG: the file ends before its IEND chunk does
    };

    // Every surface and texture is counted at 4 bytes a pixel, the widest the
    // decoders and the renderer make; the upload may convert the surface into
    // one more such copy.
    static constexpr uint64_t kSurfaceBytesPerPixel = 4;
    static constexpr uint64_t kTextureBytesPerPixel = 4;
    static constexpr uint64_t kUploadBytesPerPixel = 4;
    // PNG: what the chunks beside the picture may make the decoder hold,
    // counted inflated. Ordinary metadata (a colour profile, a few texts) is
    // a few kB.
    static constexpr uint64_t kMaxAncillaryBytes = 1u << 20;
    // JPEG: ordinary progressive files have about 10 scans, CMYK ones 18.
    static constexpr uint32_t kMaxScans = 32;

    PictureHeader header;
    Refusal refusal = Refusal::kUnreadable;
    uint64_t keptBytes = 0;       // the surface and the texture, while shown
    uint64_t peakBytes = 0;       // kept, and the most that decoding or upload holds besides
    uint64_t ancillaryBytes = 0;  // PNG: counted until past the bound
    uint64_t imageDataBytes = 0;  // PNG: the IDAT chunks' data, as far as the walk went
    uint32_t scans = 0;           // JPEG: counted until past the bound
    JpegDecodeCharge jpegDecode;  // JPEG: the decode's time, in units of JpegDecodeCharge
    uint64_t decoderBytes = 0;    // the file and the decoder's own buffers

    // The cost of the picture at the file's start; refused when a side is
    // longer than maxSide.
    static PictureCost Of(BaseFile& file, uint32_t maxSide);
    bool Fits() const { return refusal == Refusal::kNone; }
};
