// The check's charge for a JPEG's decode, by the counts it reads from the
// file: the coefficients each scan visits (its components' blocks over its
// band, laid out as the decoder lays them out), the entropy-coded bytes and
// their coding. And the pictures it must accept whatever their content: those
// the JPEG library writes with Huffman coding and its standard settings, here
// of noise at 2048 a side and quality 100 (the most coded data such a picture
// holds), each accepted and decoded; the same pictures arithmetic-coded take
// several times as long in fewer bytes and are refused. The accepted ones
// decode to the pixels SDL_image's JPEG loader makes of them (the JPEG
// library with its default settings, as the engine's decoder sets it), and
// within the decode's budget where this machine is not too slow right now.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "engine/DecodeBudget.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "platform/ThreadCpuClock.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/NoiseJpegs.h"

namespace {

using enginetest::Bytes;
using enginetest::NoiseColour;
using enginetest::NoiseJpegLayout;
using enginetest::NoiseScans;
using Refusal = PictureCost::Refusal;

constexpr uint32_t kMaxSide = 2048;

PictureCost CostOf(const Bytes& bytes, const std::string& name)
{
    enginetest::ScratchFolder scratch;
    const std::string path = scratch.DataFile(name);
    enginetest::WriteBytes(path, bytes);
    File file;
    if (!file.Open(platform::FromNative(path), File::kRead)) return PictureCost();
    return PictureCost::Of(file, kMaxSide);
}

// The entropy-coded data of a file of one scan: from its scan header's end to
// the end marker.
uint64_t OneScanData(const Bytes& jpeg)
{
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA) return jpeg.size() - 2 - (at + 2 + length);
        at += 2 + length;
    }
    return 0;
}

struct CountCase {
    const char* name;
    NoiseJpegLayout layout;
    uint64_t visits;
};

// 72 x 72 at 4:2:0: luma of 9 x 9 blocks, 10 x 10 in whole sampling units of
// 2 x 2 (as an interleaved scan visits them); each chroma 5 x 5. The standard
// progressive script: DC of all (twice); luma AC 1-5, 6-63 and 1-63 twice;
// each chroma 1-63 twice.
TEST(JpegDecodeCharge, CountsTheCoefficientsEachScanVisits)
{
    const CountCase cases[] = {
        {"grey baseline", {72, NoiseColour::kGrey, NoiseScans::kBaseline, false}, 81 * 64},
        {"4:2:0 baseline", {72, NoiseColour::kColour420, NoiseScans::kBaseline, false}, (100 + 25 + 25) * 64},
        {"4:2:0 progressive", {72, NoiseColour::kColour420, NoiseScans::kStandardProgressive, false},
         (100 + 25 + 25) * 2 + 81 * (5 + 58 + 63 + 63) + 2 * 25 * (63 + 63)},
        {"4:4:4 DC only", {72, NoiseColour::kColour444, NoiseScans::kDcOnly, false}, 3 * 81},
        {"grey refinements, arithmetic", {72, NoiseColour::kGrey, NoiseScans::kRefinements, true},
         81 * (1 + 63 + enginetest::kRefinements * 63)},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = enginetest::NoiseJpeg(c.layout);
        const PictureCost cost = CostOf(jpeg, "count.jpg");
        EXPECT_EQ(cost.refusal, Refusal::kNone);
        EXPECT_EQ(cost.jpegDecode.CoefficientVisits(), c.visits);
        EXPECT_EQ(cost.jpegDecode.Pixels(), 72u * 72u);
        EXPECT_EQ(cost.jpegDecode.Arithmetic(), c.layout.arithmetic);
        if (c.layout.scans == NoiseScans::kBaseline) {
            EXPECT_EQ(cost.jpegDecode.EntropyBytes(), OneScanData(jpeg));
        }
    }
}

TEST(JpegDecodeCharge, WeighsArithmeticBytesAndVisitsAboveHuffman)
{
    const Bytes huffman = enginetest::NoiseJpeg({256, NoiseColour::kGrey, NoiseScans::kBaseline, false});
    const Bytes arithmetic = enginetest::NoiseJpeg({256, NoiseColour::kGrey, NoiseScans::kBaseline, true});
    const PictureCost huffmanCost = CostOf(huffman, "huffman.jpg"), arithmeticCost = CostOf(arithmetic, "arith.jpg");
    // Fewer bytes, the same visits and pixels, and a larger charge.
    EXPECT_LT(arithmeticCost.jpegDecode.EntropyBytes(), huffmanCost.jpegDecode.EntropyBytes());
    EXPECT_EQ(arithmeticCost.jpegDecode.CoefficientVisits(), huffmanCost.jpegDecode.CoefficientVisits());
    EXPECT_GT(arithmeticCost.jpegDecode.Units(), 2 * huffmanCost.jpegDecode.Units());
}

struct StandardCase {
    NoiseJpegLayout layout;
    Refusal refusal;
};

std::string NameOf(const StandardCase& c)
{
    std::string name = enginetest::Describe(c.layout);
    auto other = [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); };
    std::replace_if(name.begin(), name.end(), other, '_');
    return name;
}

void PrintTo(const StandardCase& c, std::ostream* out) { *out << enginetest::Describe(c.layout); }

// The pixels of the surface that differ from SDL_image's decode of the same
// bytes (each compared as RGB, 3 reported).
int CountOtherPixels(SDL_Surface* surface, const Bytes& jpeg)
{
    SDL_RWops* memory = SDL_RWFromConstMem(jpeg.data(), static_cast<int>(jpeg.size()));
    SDL_Surface* loaded = memory ? IMG_LoadJPG_RW(memory) : nullptr;
    if (memory) SDL_RWclose(memory);
    SDL_Surface* reference = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
    SDL_FreeSurface(loaded);
    SDL_Surface* decoded = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    int other = -1;
    if (reference && decoded && reference->w == decoded->w && reference->h == decoded->h) {
        other = 0;
        for (int y = 0; y < decoded->h; ++y) {
            const uint8_t* a = static_cast<const uint8_t*>(decoded->pixels) + static_cast<size_t>(y) * decoded->pitch;
            const uint8_t* b = static_cast<const uint8_t*>(reference->pixels) + static_cast<size_t>(y) * reference->pitch;
            if (std::memcmp(a, b, static_cast<size_t>(decoded->w) * 3) == 0) continue;
            for (int x = 0; x < decoded->w; ++x)
                if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0 && other++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " differs from the reference decode";
        }
    } else {
        ADD_FAILURE() << "no reference decode: " << SDL_GetError();
    }
    SDL_FreeSurface(decoded);
    SDL_FreeSurface(reference);
    return other;
}

class StillCpuClock : public platform::ThreadCpuClock {
public:
    int64_t ThreadNanoseconds() override { return 0; }
};

int64_t ThreadCpuNs()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

class StandardJpeg : public testing::TestWithParam<StandardCase> {};

TEST_P(StandardJpeg, IsChargedWithinTheBoundUnlessArithmeticCoded)
{
    const StandardCase& c = GetParam();
    const Bytes jpeg = enginetest::NoiseJpeg(c.layout);
    enginetest::ScratchFolder scratch;
    const std::string path = scratch.DataFile("standard.jpg");
    enginetest::WriteBytes(path, jpeg);
    File file;
    ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
    const PictureCost cost = PictureCost::Of(file, kMaxSide);
    file.Close();
    EXPECT_EQ(cost.refusal, c.refusal) << cost.jpegDecode.Units() << " units charged, at most "
                                       << JpegDecodeCharge::kMaxUnits;
    if (c.refusal != Refusal::kNone) return;
    EXPECT_LE(cost.jpegDecode.Units(), JpegDecodeCharge::kMaxUnits);

    VexaResourceManager resources;
    // The whole decode first, the budget's clock standing still: what it
    // costs this machine now.
    StillCpuClock still;
    int64_t wholeNs = 0;
    SDL_Surface* surface = nullptr;
    {
        const platform::ScopedSeam<platform::ThreadCpuClock> seam(still);
        const int64_t before = ThreadCpuNs();
        surface = resources.load_surface("/standard.jpg");
        wholeNs = ThreadCpuNs() - before;
    }
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, static_cast<int>(c.layout.side));
    EXPECT_EQ(surface->h, static_cast<int>(c.layout.side));
    EXPECT_EQ(CountOtherPixels(surface, jpeg), 0);
    SDL_FreeSurface(surface);

    // Within the budget: a machine that runs the whole decode in half of it
    // (0.1 to 0.36 s in the Release build on a machine loaded with builds)
    // decodes it within it. Past that the machine is too slow right now for
    // the row to say anything, and it says so.
    surface = resources.load_surface("/standard.jpg");
    std::printf("[ %s ] whole decode %.3f s of processor time, budget %.3f s\n", enginetest::Describe(c.layout).c_str(),
                static_cast<double>(wholeNs) / 1e9, static_cast<double>(DecodeBudget::kDefaultNs) / 1e9);
    if (wholeNs <= DecodeBudget::kDefaultNs / 2) {
        EXPECT_NE(surface, nullptr) << SDL_GetError();
    }
    SDL_FreeSurface(surface);
}

constexpr StandardCase kStandardCases[] = {
    {{2048, NoiseColour::kColour444, NoiseScans::kBaseline, false}, Refusal::kNone},
    {{2048, NoiseColour::kColour444, NoiseScans::kStandardProgressive, false}, Refusal::kNone},
    {{2048, NoiseColour::kColour420, NoiseScans::kBaseline, false}, Refusal::kNone},
    {{2048, NoiseColour::kColour420, NoiseScans::kStandardProgressive, false}, Refusal::kNone},
    {{2048, NoiseColour::kGrey, NoiseScans::kBaseline, false}, Refusal::kNone},
    {{2048, NoiseColour::kGrey, NoiseScans::kStandardProgressive, false}, Refusal::kNone},
    {{2048, NoiseColour::kColour444, NoiseScans::kBaseline, true}, Refusal::kSlowDecode},
    {{2048, NoiseColour::kColour444, NoiseScans::kStandardProgressive, true}, Refusal::kSlowDecode},
};

INSTANTIATE_TEST_SUITE_P(Table, StandardJpeg, testing::ValuesIn(kStandardCases),
                         [](const testing::TestParamInfo<StandardCase>& info) { return NameOf(info.param); });

}  // namespace
