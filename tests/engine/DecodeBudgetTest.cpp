// Pictures the check lets through whose decode still costs seconds: JPEGs of
// arithmetic-coded large coefficients over repeated AC scans, a PNG whose
// image data begins with 31 MiB of empty deflate blocks. Each decode stops
// once its budget of the thread's processor time is spent and gives no
// picture, with a line naming what it took. Judged by what the budget counts:
// a clock of the test's own that advances at each question (the decode asks
// as it goes and stops at the first answer past the budget), and the
// thread's real processor time, never the wall clock. And CMYK JPEGs, plain
// and with the Adobe marker's inverted samples, show the colours their inks
// make.
#include <SDL.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "core/BaseFile.h"
#include "engine/DecodeBudget.h"
#include "engine/PictureCost.h"
#include "engine/VexaResourceManager.h"
#include "platform/Paths.h"
#include "platform/ThreadCpuClock.h"
#include "tests/engine/CostlyPictures.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/HostilePictures.h"

namespace {

using enginetest::Bytes;

constexpr uint32_t kMaxSide = 2048;
constexpr char kStopped[] = "VexaResourceManager::load_surface: picture refused, its decode took more than its budget (";
// What one step of a decode may cost between two questions to the budget (a
// piece of PNG data, a row of pixels, a JPEG row of blocks in one scan), and
// the file's read, with room for a slow core.
constexpr int64_t kLastStepNs = 100'000'000;

int64_t ThreadCpuNs()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

// A processor clock that advances by one step at each reading.
class SteppingClock : public platform::ThreadCpuClock {
public:
    explicit SteppingClock(int64_t step) : step_(step) {}
    int64_t ThreadNanoseconds() override
    {
        ++readings;
        now_ += step_;
        return now_;
    }
    int readings = 0;

private:
    int64_t step_;
    int64_t now_ = 0;
};

struct CostlyCase {
    const char* name;
    const char* file;
    std::function<Bytes()> make;
    // Its decode takes longer than the budget of every build on any machine.
    // The JPEGs take 0.6 s and more (890 x 290) and 1.4 s and more (2048 x
    // 2048) in either build: past the Release build's budget only.
    bool pastEveryBudget;
};

void PrintTo(const CostlyCase& c, std::ostream* out) { *out << c.name; }

// Each picture made once per run: the largest take a second to write.
const Bytes& PictureOf(const CostlyCase& c)
{
    static std::map<std::string, Bytes> made;
    auto found = made.find(c.name);
    if (found == made.end()) found = made.emplace(c.name, c.make()).first;
    return found->second;
}

class CostlyPicture : public testing::TestWithParam<CostlyCase> {
protected:
    void SetUp() override
    {
        const CostlyCase& c = GetParam();
        const std::string path = scratch_.DataFile(c.file);
        enginetest::WriteBytes(path, PictureOf(c));
        File file;
        ASSERT_TRUE(file.Open(platform::FromNative(path), File::kRead));
        const PictureCost cost = PictureCost::Of(file, kMaxSide);
        // The check lets it through: only the decode's own bound holds it.
        ASSERT_EQ(cost.refusal, PictureCost::Refusal::kNone) << cost.jpegDecode.Units() << " units charged";
    }
    std::string Name() const { return std::string("/") + GetParam().file; }

    enginetest::ScratchFolder scratch_;
    enginetest::LogCapture log_;
};

TEST_P(CostlyPicture, StopsAtTheFirstQuestionPastItsBudget)
{
    constexpr int64_t kStep = 10'000'000;
    SteppingClock clock(kStep);
    VexaResourceManager resources;
    SDL_Surface* surface = nullptr;
    {
        const platform::ScopedSeam<platform::ThreadCpuClock> seam(clock);
        surface = resources.load_surface(Name());
    }
    EXPECT_EQ(surface, nullptr) << "a picture of " << (surface ? surface->w : 0) << " x " << (surface ? surface->h : 0);
    SDL_FreeSurface(surface);
    // The start, then one question a step until more than the budget has passed.
    const int64_t questions = DecodeBudget::kDefaultNs / kStep + 1;
    EXPECT_EQ(clock.readings, 1 + questions);
    const std::string line = std::string(kStopped) + std::to_string(questions * kStep / 1'000'000) +
                             " ms of processor time, at most " + std::to_string(DecodeBudget::kDefaultNs / 1'000'000) +
                             "): " + Name();
    EXPECT_EQ(log_.Count(LOG_LEVEL_WARNING, line), 1) << log_.Text();
}

TEST_P(CostlyPicture, StopsWithinItsBudgetOfTheThreadsProcessorTime)
{
    VexaResourceManager resources;
    // The file's read comes before the decode and is not the decode's: read
    // it alone first, for its own cost.
    int64_t before = ThreadCpuNs();
    int32_t size = 0;
    resources.FreeResource(resources.LoadResource(Name(), size));
    const int64_t read = ThreadCpuNs() - before;
    before = ThreadCpuNs();
    SDL_Surface* surface = resources.load_surface(Name());
    const int64_t used = ThreadCpuNs() - before;
    std::printf("[ %s ] %.3f s of processor time, %.3f s of it the file's read alone\n", GetParam().name,
                static_cast<double>(used) / 1e9, static_cast<double>(read) / 1e9);
    SDL_FreeSurface(surface);
    EXPECT_LE(used, DecodeBudget::kDefaultNs + read + kLastStepNs) << log_.Text();
    if (!GetParam().pastEveryBudget) return;
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(log_.Count(LOG_LEVEL_WARNING, kStopped), 1) << log_.Text();
}

const CostlyCase kCostlyCases[] = {
    {"arithmetic JPEG 890 x 290 of large coefficients, AC scans 10 times", "post.jpg", enginetest::HostilePostJpeg,
     DecodeBudget::kSlowdown == 1},
    {"arithmetic JPEG 2048 x 2048 of large coefficients, AC scans twice", "largest.jpg",
     enginetest::HostileLargestJpeg, DecodeBudget::kSlowdown == 1},
    {"16-bit PNG 2048 x 2048 after 31 MiB of empty deflate blocks", "padded.png", enginetest::HostilePaddedPng, true},
};

INSTANTIATE_TEST_SUITE_P(Table, CostlyPicture, testing::ValuesIn(kCostlyCases),
                         [](const testing::TestParamInfo<CostlyCase>& info) {
                             return std::string(info.index == 0 ? "PostJpeg" : info.index == 1 ? "LargestJpeg"
                                                                                              : "PaddedPng");
                         });

// CMYK JPEGs of one colour, by the JPEG library.
enum class CmykForm { kPlain, kAdobeInverted, kAdobeYcck };

struct CmykCase {
    const char* name;
    CmykForm form;
};

Bytes CmykJpeg(uint32_t side, const uint8_t ink[4], CmykForm form)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = info.image_height = side;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    if (form == CmykForm::kAdobeYcck) jpeg_set_colorspace(&info, JCS_YCCK);
    info.write_Adobe_marker = form != CmykForm::kPlain;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The Adobe marker's files store each sample inverted: 255 - ink.
    uint8_t sample[4];
    for (int c = 0; c < 4; ++c) sample[c] = form == CmykForm::kPlain ? ink[c] : static_cast<uint8_t>(255 - ink[c]);
    Bytes row(static_cast<size_t>(side) * 4);
    for (size_t x = 0; x < side; ++x)
        for (int c = 0; c < 4; ++c) row[x * 4 + c] = sample[c];
    while (info.next_scanline < side) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void PrintTo(const CmykCase& c, std::ostream* out) { *out << c.name; }

class CmykJpegTest : public testing::TestWithParam<CmykCase> {};

TEST_P(CmykJpegTest, ShowsTheColourItsInksMake)
{
    // Inks of 20 % cyan, 60 % magenta, no yellow, 20 % black (51, 153, 0, 51
    // of 255): R = 255 x 0.8 x 0.8 = 163.2, G = 255 x 0.4 x 0.8 = 81.6,
    // B = 255 x 1 x 0.8 = 204; opaque.
    const uint8_t ink[4] = {51, 153, 0, 51};
    const enginetest::Rgb expected{163, 82, 204};
    constexpr int kTolerance = 3;
    enginetest::ScratchFolder scratch;
    enginetest::WriteBytes(scratch.DataFile("cmyk.jpg"), CmykJpeg(32, ink, GetParam().form));
    VexaResourceManager resources;
    SDL_Surface* surface = resources.load_surface("/cmyk.jpg");
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    ASSERT_NE(argb, nullptr);
    const uint32_t pixel =
        static_cast<const uint32_t*>(argb->pixels)[16 * (argb->pitch / 4) + 16];  // the middle, away from edges
    SDL_FreeSurface(argb);
    const int r = static_cast<int>(pixel >> 16 & 0xFF), g = static_cast<int>(pixel >> 8 & 0xFF),
              b = static_cast<int>(pixel & 0xFF), a = static_cast<int>(pixel >> 24);
    EXPECT_NEAR(r, expected.r, kTolerance);
    EXPECT_NEAR(g, expected.g, kTolerance);
    EXPECT_NEAR(b, expected.b, kTolerance);
    EXPECT_EQ(a, 255) << "black is no alpha";
}

const CmykCase kCmykCases[] = {
    {"Plain", CmykForm::kPlain},
    {"AdobeInverted", CmykForm::kAdobeInverted},
    {"AdobeYcck", CmykForm::kAdobeYcck},
};

INSTANTIATE_TEST_SUITE_P(Table, CmykJpegTest, testing::ValuesIn(kCmykCases),
                         [](const testing::TestParamInfo<CmykCase>& info) { return std::string(info.param.name); });

}  // namespace
