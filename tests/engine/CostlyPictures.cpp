#include "tests/engine/CostlyPictures.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace enginetest {
namespace {

constexpr int kComponents = 3;
// Its magnitude less one is all ones below its top bit: the bits after the
// first cost the file next to nothing once the decoder's contexts know them.
constexpr JCOEF kLargeCoefficient = 1024;

// Where each scan of a JPEG starts (its SOS marker) and the end marker's place.
std::vector<size_t> ScanStarts(const Bytes& jpeg, size_t& endMarker)
{
    std::vector<size_t> starts;
    endMarker = jpeg.size();
    for (size_t at = 2; at + 2 <= jpeg.size();) {
        if (jpeg[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9) {
            endMarker = at;
            break;
        }
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            ++at;  // stuffed zero, fill byte or restart marker inside entropy data
            continue;
        }
        if (at + 4 > jpeg.size()) break;
        if (marker == 0xDA) starts.push_back(at);
        at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return starts;
}

}  // namespace

Bytes LargeCoefficientJpeg(uint32_t width, uint32_t height, int acPasses, int16_t magnitude)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = kComponents;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);  // every quantiser 1
    info.arith_code = TRUE;
    info.optimize_coding = FALSE;
    jpeg_scan_info scans[1 + kComponents] = {};
    scans[0].comps_in_scan = kComponents;
    for (int c = 0; c < kComponents; ++c) {
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        scans[0].component_index[c] = c;
        scans[1 + c].comps_in_scan = 1;
        scans[1 + c].component_index[0] = c;
        scans[1 + c].Ss = 1;
        scans[1 + c].Se = 63;
    }
    info.scan_info = scans;
    info.num_scans = 1 + kComponents;

    const JDIMENSION blocksWide = (width + 7) / 8, blocksHigh = (height + 7) / 8;
    jvirt_barray_ptr arrays[kComponents];
    for (int c = 0; c < kComponents; ++c)
        arrays[c] = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE,
                                                    blocksWide, blocksHigh, 1);
    jpeg_write_coefficients(&info, arrays);
    uint32_t random = 1;
    for (int c = 0; c < kComponents; ++c)
        for (JDIMENSION row = 0; row < blocksHigh; ++row) {
            JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                                 row, 1, TRUE);
            for (JDIMENSION b = 0; b < blocksWide; ++b) {
                blocks[0][b][0] = 0;
                for (int k = 1; k < DCTSIZE2; ++k) {
                    // A sign of a fixed pattern-free sequence: the one bit each coefficient carries.
                    random = random * 1103515245u + 12345u;
                    blocks[0][b][k] = (random >> 16 & 1) ? magnitude : static_cast<JCOEF>(-magnitude);
                }
            }
        }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const Bytes once(buffer, buffer + size);
    std::free(buffer);

    // The AC scans again, as they are, after the first pass of them.
    size_t end = 0;
    const std::vector<size_t> starts = ScanStarts(once, end);
    if (starts.size() != 1 + kComponents || acPasses <= 1) return once;
    const Bytes acScans(once.begin() + static_cast<std::ptrdiff_t>(starts[1]),
                        once.begin() + static_cast<std::ptrdiff_t>(end));
    Bytes out(once.begin(), once.begin() + static_cast<std::ptrdiff_t>(end));
    for (int pass = 1; pass < acPasses; ++pass) out.insert(out.end(), acScans.begin(), acScans.end());
    out.insert(out.end(), once.begin() + static_cast<std::ptrdiff_t>(end), once.end());
    return out;
}

// The check allows 32 scans: a DC scan and ten passes of three AC scans,
// charged 31 % of the bound; they decode in 0.6 to 0.8 s.
Bytes HostilePostJpeg() { return LargeCoefficientJpeg(890, 290, 10, kLargeCoefficient); }

// Each AC pass of 2048 x 2048 is charged some 49 % of the bound: two fit,
// charged 99 %; they decode in 2 to 3.5 s.
Bytes HostileLargestJpeg() { return LargeCoefficientJpeg(2048, 2048, 2, kLargeCoefficient); }

// The rows are 2048 x (1 + 2048 x 8) bytes, 33.6 MB: 31 MiB of empty blocks
// stay within the image data the check allows for them.
Bytes HostilePaddedPng() { return EmptyBlocksPng(2048, 2048, size_t{31} << 20, 16); }

}  // namespace enginetest
