// The picture check and the decode the launcher runs on a post's picture,
// over pictures whose bytes once made them take seconds to minutes (JPEG
// entropy data of fill bytes, stuffed zeros or restart markers; PNGs whose
// image data inflates to 4 GiB past their one row or holds 31 MiB of empty
// deflate blocks before it; chunks of a megabyte beside a 1 x 1 PNG) and over
// sound pictures of the post's size. A picture the check refuses is never
// decoded: its figure is the check's alone, and the row says so. Each figure
// is the time per MiB of the file, printed as a ratio to one plain read of
// the same file (open, read whole, close) in the same run; the check and the
// read take turns, and each figure is the median over the turns. The absolute
// time of one check and decode is printed too: the frame loop waits that long.
// The JPEG rows of noise and the costs of the check's decode charge follow
// (JpegChargeBenchmark.h).
//   build-rel/tests/engine/picture_benchmark [turns]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "platform/ThreadCpuClock.h"
#include "tests/engine/BenchmarkClock.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"
#include "tests/engine/JpegChargeBenchmark.h"
#include "tools/benchmark_support/Counts.h"

namespace {

using enginetest::Bytes;
using enginetest::Median;
using enginetest::PlainRead;
using enginetest::Seconds;

constexpr size_t kMiB = 1u << 20;

struct Picture {
    const char* name;
    const char* file;
    Bytes bytes;
};

Bytes Repeated(std::initializer_list<uint8_t> unit, size_t bytes)
{
    Bytes out;
    out.reserve(bytes);
    while (out.size() < bytes) out.insert(out.end(), unit);
    return out;
}

std::vector<Picture> Pictures()
{
    const Bytes post = enginetest::SolidJpeg(890, 290, 0xFF3366CCu, enginetest::JpegLayout::kBaseline);
    Bytes restarts(2 * 1000000);
    for (size_t i = 0; i < restarts.size() / 2; ++i)
        restarts[2 * i] = 0xFF, restarts[2 * i + 1] = static_cast<uint8_t>(0xD0 + i % 8);
    auto beside = [](const Bytes& chunk) { return enginetest::SolidPng(1, 1, 0xFF3366CCu, {chunk}); };
    const size_t nearBound = kMiB - 4096;
    return {
        {"sound JPEG 890 x 290", "sound.jpg", enginetest::WithEntropyData(post, {})},
        {"sound PNG 890 x 290", "sound.png", enginetest::SolidPng(890, 290, 0xFF3366CCu)},
        {"JPEG, 1 MiB of FF fill", "fill1.jpg", enginetest::WithEntropyData(post, Bytes(kMiB, 0xFF))},
        {"JPEG, 31 MiB of FF fill", "fill31.jpg", enginetest::WithEntropyData(post, Bytes(31 * kMiB, 0xFF))},
        {"JPEG, 1 MiB of FF 00 pairs", "pairs.jpg", enginetest::WithEntropyData(post, Repeated({0xFF, 0x00}, kMiB))},
        {"JPEG, a million restart markers", "restarts.jpg", enginetest::WithEntropyData(post, restarts)},
        {"PNG 1 x 1 inflating to 4 GiB", "inflate4.png", enginetest::OverInflatingPng(1, 1, uint64_t{4} << 30)},
        {"PNG 1 x 1 inflating to 31 GiB", "inflate31.png", enginetest::OverInflatingPng(1, 1, uint64_t{31} << 30)},
        {"PNG 1 x 1, 31 MiB of empty blocks", "empty31.png", enginetest::EmptyBlocksPng(1, 1, 31 * kMiB)},
        {"PNG 1 x 1, tEXt of 1 MiB", "text.png", beside(enginetest::PngChunk("tEXt", Bytes(nearBound, 'q')))},
        {"PNG 1 x 1, zTXt inflating to 1 MiB", "ztext.png", beside(enginetest::CompressedPngChunk("zTXt", nearBound))},
        {"PNG 1 x 1, sPLT of 1 MiB", "splt.png", beside(enginetest::PaletteChunk(nearBound))},
    };
}

// The check, as the launcher makes it, then the decode of a picture it passes.
double CheckAndDecode(const std::string& path, const std::string& name, VexaResourceManager& resources,
                      bool& refused)
{
    const auto start = std::chrono::steady_clock::now();
    File file;
    if (!file.Open(path, File::kRead)) std::abort();
    const PictureCost cost = PictureCost::Of(file, 2048);
    file.Close();
    refused = !cost.Fits();
    if (refused) return Seconds(start);
    SDL_Surface* surface = resources.load_surface("/" + name);
    if (!surface) std::abort();
    SDL_FreeSurface(surface);
    return Seconds(start);
}

class StillCpuClock : public platform::ThreadCpuClock {
public:
    int64_t ThreadNanoseconds() override { return 0; }
};

}  // namespace

int main(int argc, char** argv)
{
    int turns = 9;
    if (!benchmark_support::ReadCounts(argc, argv, "picture_benchmark", {{"turns", turns}}))
        return benchmark_support::kUsageStatus;
    // Every decode here runs whole, to be measured: the budget's clock stands
    // still (the arithmetic-coded rows would pass the budget and stop).
    StillCpuClock still;
    const platform::ScopedSeam<platform::ThreadCpuClock> stillSeam(still);
    enginetest::ScratchFolder scratch;
    VexaResourceManager resources;
    std::printf("picture check and decode, median of %d turns; time per MiB of the file as a ratio to one plain "
                "read of it\n", turns);
    for (const Picture& picture : Pictures()) {
        const std::string native = scratch.DataFile(picture.file);
        enginetest::WriteBytes(native, picture.bytes);
        const std::string path = platform::FromNative(native);
        std::vector<double> reads, checks, ratios;
        bool refused = false;
        for (int turn = 0; turn < turns; ++turn) {
            reads.push_back(PlainRead(path));
            checks.push_back(CheckAndDecode(path, picture.file, resources, refused));
            ratios.push_back(checks.back() / reads.back());
        }
        const double mib = static_cast<double>(picture.bytes.size()) / kMiB;
        std::printf("%-36s %8.2f MiB: read %8.3f ms/MiB, %-16s %8.3f ms/MiB (%8.2f ms) = %7.1f x read\n",
                    picture.name, mib, Median(reads) * 1e3 / mib, refused ? "check (refused)" : "check and decode",
                    Median(checks) * 1e3 / mib, Median(checks) * 1e3, Median(ratios));
        std::fflush(stdout);
    }
    enginetest::MeasureJpegCharges(turns, scratch, resources);
    return 0;
}
