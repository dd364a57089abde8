/*
 * Times the decode of noise JPEGs and works out from those times what one unit of the decode
 * charge costs. Each layout is made, written to the scratch folder and counted once by
 * PictureCost, then read and decoded in turns, of which the medians are kept. The unit costs are
 * solved from rows picked by index, so the order of the layouts is part of the arithmetic. They
 * are printed beside the weights in JpegDecodeCharge, and at the end the charge of each row is
 * computed again at the measured costs.
 */
#include "tests/engine/JpegChargeBenchmark.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "platform/Paths.h"
#include "tests/engine/BenchmarkClock.h"
#include "tests/engine/NoiseJpegs.h"

namespace enginetest {

namespace {

constexpr double kMiB = 1 << 20;
constexpr uint32_t kSide = 2048;

// Pairs what the check counted in a picture with what its decode took; solving for the unit costs
// needs both.
struct Row {
    NoiseJpegLayout layout;
    JpegDecodeCharge counts;
    double bytes = 0;
    double decode = 0;  // seconds, median
};

// Times the load through the resource manager, the freeing of the surface included. A picture that
// gives no surface aborts the run, since the short time of a failed decode would spoil the
// medians.
double Decode(const std::string& name, VexaResourceManager& resources)
{
    const auto start = std::chrono::steady_clock::now();
    SDL_Surface* surface = resources.load_surface("/" + name);
    if (!surface) std::abort();
    SDL_FreeSurface(surface);
    return Seconds(start);
}

// Seconds, at costs of a Huffman byte, an arithmetic byte, a visit, a pixel.
double Charge(const JpegDecodeCharge& counts, const double costs[4])
{
    // A picture has one entropy coding, so its bytes are priced at costs[0] (Huffman) or costs[1]
    // (arithmetic), never at both.
    return static_cast<double>(counts.EntropyBytes()) * costs[counts.Arithmetic() ? 1 : 0] +
           static_cast<double>(counts.CoefficientVisits()) * costs[2] + static_cast<double>(counts.Pixels()) * costs[3];
}

}  // namespace

// The caller has to hold the decode budget's thread clock still, as the benchmark's main does, or
// the arithmetic-coded rows run past the budget and stop.
void MeasureJpegCharges(int turns, ScratchFolder& scratch, VexaResourceManager& resources)
{
    using C = NoiseColour;
    using S = NoiseScans;
    // The first eight are the rows the unit costs are solved from, in this order.
    const NoiseJpegLayout layouts[] = {
        {kSide, C::kColour444, S::kDcOnly, false},      {kSide, C::kColour444, S::kBaseline, false},
        {kSide, C::kColour444, S::kBaseline, true},     {kSide, C::kGrey, S::kCoarseAc, false},
        {kSide, C::kGrey, S::kRefinements, false},      {kSide, C::kGrey, S::kCoarseAc, true},
        {kSide, C::kGrey, S::kRefinements, true},       {kSide, C::kColour444, S::kStandardProgressive, false},
        {kSide, C::kColour420, S::kBaseline, false},    {kSide, C::kColour420, S::kStandardProgressive, false},
        {kSide, C::kGrey, S::kBaseline, false},         {kSide, C::kGrey, S::kStandardProgressive, false},
        {kSide, C::kColour444, S::kRefinements, false}, {kSide, C::kColour444, S::kStandardProgressive, true},
        {kSide, C::kColour444, S::kRefinements, true},
    };
    std::vector<Row> rows;
    for (const NoiseJpegLayout& layout : layouts) {
        rows.emplace_back();
        rows.back().layout = layout;
    }
    std::printf("\nJPEG noise pictures, decode alone, median of %d turns; time per MiB of the file as a ratio to one "
                "plain read of it, and the check's charge (at its weights) against the decode\n", turns);
    double readPerByte = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const Bytes bytes = NoiseJpeg(row.layout);
        const std::string name = "noise" + std::to_string(i) + ".jpg";
        const std::string native = scratch.DataFile(name);
        WriteBytes(native, bytes);
        const std::string path = platform::FromNative(native);
        File file;
        if (!file.Open(path, File::kRead)) std::abort();
        // The check runs once, outside the timed turns: only its counts and its verdict are wanted
        // here. The verdict is just printed, and the decode below is run for refused rows too.
        const PictureCost cost = PictureCost::Of(file, kSide);
        file.Close();
        row.counts = cost.jpegDecode;
        row.bytes = static_cast<double>(bytes.size());
        std::vector<double> reads, decodes, ratios;
        for (int turn = 0; turn < turns; ++turn) {
            // Read and decode alternate, so a slow spell of the machine falls on both. The ratio
            // is taken within each turn and its median printed, which need not equal the ratio of
            // the two medians.
            reads.push_back(PlainRead(path));
            decodes.push_back(Decode(name, resources));
            ratios.push_back(decodes.back() / reads.back());
        }
        row.decode = Median(decodes);
        // The read of row 1, the 4:4:4 Huffman baseline, is the yardstick for all the unit costs
        // printed below.
        if (i == 1) readPerByte = Median(reads) / row.bytes;
        const double mib = row.bytes / kMiB;
        const double charged = static_cast<double>(cost.jpegDecode.Units()) / JpegDecodeCharge::kUnitsPerSecond;
        std::printf("%-42s %6.2f MiB: decode %7.2f ms/MiB (%7.1f ms) = %7.1f x read; charged %7.1f ms, %s\n",
                    Describe(row.layout).c_str(), mib, row.decode * 1e3 / mib, row.decode * 1e3, Median(ratios),
                    charged * 1e3, cost.Fits() ? "accepted" : "refused");
        // Rows take long, and abort does not flush the buffer, so each one is pushed out as soon
        // as it is done.
        std::fflush(stdout);
    }

    // Each cost is an upper bound from the rows: a pixel is the DC-only
    // row's whole time (its few bytes and visits free); a byte of each coding,
    // its baseline row's time past the pixels (its visits free); a visit, the
    // most of three: each refinement pair's difference past its bytes, and the
    // standard progressive row's time past its pixels and bytes.
    auto bytesOf = [&](size_t i) { return static_cast<double>(rows[i].counts.EntropyBytes()); };
    auto visitsOf = [&](size_t i) { return static_cast<double>(rows[i].counts.CoefficientVisits()); };
    const double pixels = static_cast<double>(rows[0].counts.Pixels());
    // For example, 40 ms over 4 million pixels would make 10 ns a pixel.
    const double pixel = rows[0].decode / pixels;
    // Rows 0, 1 and 2 share side and colour layout, so the whole pixel time of row 0 can be taken
    // off the other two.
    const double huffmanByte = (rows[1].decode - pixel * pixels) / bytesOf(1);
    const double arithmeticByte = (rows[2].decode - pixel * pixels) / bytesOf(2);
    // Rows 3 and 4, and likewise 5 and 6, are the same grey picture without and with refinement
    // scans, so the pixel time cancels out in the difference. If the pair takes 100 and 400 ms and
    // the extra bytes account for 50 ms, the remaining 250 ms over 25 million extra visits give 10
    // ns a visit. Row 7 has no partner, so its pixel time is subtracted instead.
    const double visitEstimates[3] = {
        (rows[4].decode - rows[3].decode - huffmanByte * (bytesOf(4) - bytesOf(3))) / (visitsOf(4) - visitsOf(3)),
        (rows[6].decode - rows[5].decode - arithmeticByte * (bytesOf(6) - bytesOf(5))) / (visitsOf(6) - visitsOf(5)),
        (rows[7].decode - pixel * pixels - huffmanByte * bytesOf(7)) / visitsOf(7),
    };
    const double visit = std::max({visitEstimates[0], visitEstimates[1], visitEstimates[2]});
    // The order is the one Charge expects, and names and compiled below must follow it, as one
    // index runs through all three.
    const double measured[4] = {huffmanByte, arithmeticByte, visit, pixel};
    const char* names[4] = {"Huffman byte", "arithmetic byte", "coefficient visit", "pixel"};
    const uint64_t compiled[4] = {JpegDecodeCharge::kHuffmanByteUnits, JpegDecodeCharge::kArithmeticByteUnits,
                                  JpegDecodeCharge::kVisitUnits, JpegDecodeCharge::kPixelUnits};
    std::printf("\nJPEG decode cost per unit, as a ratio to one plain read of a byte (%.3f ns here), and the "
                "check's weight (units of %.1f ns)\n", readPerByte * 1e9, 1e9 / JpegDecodeCharge::kUnitsPerSecond);
    for (int i = 0; i < 4; ++i)
        std::printf("%-18s %8.3f ns = %8.1f x read of a byte; weight %4llu units = %7.2f ns\n", names[i],
                    measured[i] * 1e9, measured[i] / readPerByte, static_cast<unsigned long long>(compiled[i]),
                    static_cast<double>(compiled[i]) * 1e9 / JpegDecodeCharge::kUnitsPerSecond);
    std::printf("(a visit: %.3f ns from the Huffman refinements, %.3f ns from the arithmetic ones, %.3f ns from the "
                "standard progressive script)\n", visitEstimates[0] * 1e9, visitEstimates[1] * 1e9,
                visitEstimates[2] * 1e9);
    std::printf("\ncharge at these measured costs against the decode\n");
    // The rows after the first eight took no part in the solving, so they show how well the costs
    // carry over to other layouts.
    for (const Row& row : rows)
        std::printf("%-42s %9.0f entropy-coded bytes, %10.0f visits, %8.0f pixels: decode %7.1f ms, charge at "
                    "measured costs %7.1f ms\n", Describe(row.layout).c_str(),
                    static_cast<double>(row.counts.EntropyBytes()), static_cast<double>(row.counts.CoefficientVisits()),
                    static_cast<double>(row.counts.Pixels()), row.decode * 1e3, Charge(row.counts, measured) * 1e3);
}

}  // namespace enginetest
