/*
 * Compresses random samples in memory with libjpeg, in the colour layout, scan script and entropy
 * coding asked for. NoiseJpeg sets up the compressor and takes its scan list from the library or,
 * for the other layouts, from Scan and RefinementScript. The random generator is seeded with the
 * side, so the same layout gives the same picture on every call.
 */
#include "tests/engine/NoiseJpegs.h"

#include <jpeglib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace enginetest {

namespace {

// Describes a scan of coefficients first to last, sent from bit high down to bit low; high is 0
// for the first pass over a band. It takes components 0 and up, so a caller that wants another
// single component overwrites component_index[0].
jpeg_scan_info Scan(int components, int first, int last, int high, int low)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = components;
    for (int i = 0; i < components; ++i) scan.component_index[i] = i;
    scan.Ss = first;
    scan.Se = last;
    scan.Ah = high;
    scan.Al = low;
    return scan;
}

// One DC scan of every component, then per component its AC coefficients at
// Al = refinements and, when asked, one refinement scan for each bit below.
std::vector<jpeg_scan_info> RefinementScript(int components, int refinements, bool refine)
{
    // The DC scan leads because libjpeg rejects an AC scan of a component whose DC has not been
    // sent.
    std::vector<jpeg_scan_info> script = {Scan(components, 0, 0, 0, 0)};
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info ac = Scan(1, 1, 63, 0, refinements);
        ac.component_index[0] = c;
        script.push_back(ac);
        // Each pass adds one bit: from 10 the pairs run 10 to 9, 9 to 8 and so on to 1 to 0, ten
        // scans. Grey makes 1 + 1 + 10 = 12 scans, three components at 9 make 1 + 3 * (1 + 9) =
        // 31.
        for (int bit = refinements; refine && bit > 0; --bit) {
            jpeg_scan_info more = Scan(1, 1, 63, bit, bit - 1);
            more.component_index[0] = c;
            script.push_back(more);
        }
    }
    return script;
}

const char* ScansName(NoiseScans scans)
{
    switch (scans) {
    case NoiseScans::kBaseline: return "baseline";
    case NoiseScans::kStandardProgressive: return "progressive";
    case NoiseScans::kDcOnly: return "DC only";
    case NoiseScans::kCoarseAc: return "coarse AC";
    case NoiseScans::kRefinements: return "refinements";
    }
    return "?";
}

const char* ColourName(NoiseColour colour)
{
    switch (colour) {
    case NoiseColour::kGrey: return "grey";
    case NoiseColour::kColour444: return "4:4:4";
    case NoiseColour::kColour420: return "4:2:0";
    }
    return "?";
}

}  // namespace

std::string Describe(const NoiseJpegLayout& layout)
{
    return std::to_string(layout.side) + " " + ColourName(layout.colour) + " " + ScansName(layout.scans) + " " +
           (layout.arithmetic ? "arithmetic" : "Huffman") + " q" + std::to_string(layout.quality);
}

Bytes NoiseJpeg(const NoiseJpegLayout& layout)
{
    const bool grey = layout.colour == NoiseColour::kGrey;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler exits the process on an error, so the calls below have no failure to
    // check. It must be in place before the compressor is created.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and grows the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = layout.side;
    info.image_height = layout.side;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first; everything after this
    // line overrides them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, layout.quality, TRUE);
    // The defaults for colour sample luma 2 x 2 against chroma 1 x 1, which is 4:2:0. Luma at 1 x
    // 1 makes it 4:4:4.
    if (layout.colour == NoiseColour::kColour444) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    info.arith_code = layout.arithmetic ? TRUE : FALSE;
    // Declared out here because info.scan_info only points into it: it must live until the
    // compression is finished.
    std::vector<jpeg_scan_info> script;
    const int refinements = grey ? kRefinements : kColourRefinements;
    switch (layout.scans) {
    case NoiseScans::kBaseline: break;
    case NoiseScans::kStandardProgressive: jpeg_simple_progression(&info); break;
    case NoiseScans::kDcOnly: script = {Scan(info.num_components, 0, 0, 0, 0)}; break;
    case NoiseScans::kCoarseAc: script = RefinementScript(info.num_components, refinements, false); break;
    case NoiseScans::kRefinements: script = RefinementScript(info.num_components, refinements, true); break;
    }
    if (!script.empty()) {
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::mt19937 random(layout.side);
    Bytes row(static_cast<size_t>(layout.side) * info.input_components);
    while (info.next_scanline < layout.side) {
        for (uint8_t& sample : row) sample = static_cast<uint8_t>(random() >> 24);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress, and destroying the
    // compressor does not free the buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace enginetest
