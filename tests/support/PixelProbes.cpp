/*
 * Turns rendered frames into pixel arrays and compares single pixels, boxes or whole frames with
 * what a test expects. Mismatches are recorded as non-fatal gtest failures, so a table is checked
 * to its end and the test goes on. A failed check then writes its frame as one PNG, named after
 * the running test. No state is kept between calls: a frame is passed by reference from the read
 * to each check.
 */
#include "PixelProbes.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/SceneGraph.h"
#include "engine/VexaEngine.h"

namespace qvtest {
namespace {

// The tolerance is inclusive: an expected 128 with tolerance 3 accepts 125 to 131. Alpha plays no
// part, since Rgb drops it.
bool Matches(const Rgb& got, const Rgb& expected, int tolerance)
{
    return std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
           std::abs(got.b - expected.b) <= tolerance;
}

bool Matches(const Rgb& got, const Probe& p) { return Matches(got, p.expected, p.tolerance); }

// "name: what at x,y" or, for a probe without a description, "name at x,y".
std::string Where(const std::string& name, const Probe& p)
{
    return name + (*p.what ? ": " : "") + p.what + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
}

// $QV_BINARY_DIR/test-frames/<suite>_<test>_<name>.png, letters and digits only.
std::string FramePath(const std::string& name)
{
    std::string file = name;
    // Outside a running test there is no test info, and the file is named by name alone.
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        file = std::string(test->test_suite_name()) + "_" + test->name() + "_" + name;
    // Names of one test that differ only in punctuation, such as "a b" and "a-b", both become
    // "a_b" and share one file, so the later frame replaces the earlier. The cast matters because
    // isalnum is undefined for negative char values.
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const char* binary = std::getenv("QV_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "test-frames";
    std::filesystem::create_directories(folder);
    return (folder / (file + ".png")).string();
}

// Keeps the frame of a failed table and names it in the failure.
void SaveFailedFrame(const Image& frame, const std::string& name)
{
    // An empty image, as ReadFrame returns after a failed read, has nothing to save.
    if (frame.pixels.empty()) return;
    const std::string path = FramePath(name);
    if (WritePng(path, frame))
        ADD_FAILURE() << name << ": frame saved as " << path;
    else
        ADD_FAILURE() << name << ": the frame could not be saved as " << path << ": " << IMG_GetError();
}

}  // namespace

Image ReadFrame(VexaEngine& engine)
{
    Image frame;
    if (!engine.CaptureFrame(frame.pixels, frame.width, frame.height)) {
        ADD_FAILURE() << "the frame could not be read back";
        return Image();
    }
    // Image::At indexes by y * width + x, so the buffer must hold exactly width * height pixels.
    // The cast makes the product a size_t before it can overflow an int.
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    return frame;
}

// The read has to come between Render and EndFrame, which presents the frame. A failed read
// doesn't throw here, so EndFrame still closes the frame.
Image DrawFrame(SceneGraph& graph)
{
    graph.BeginFrame();
    graph.Render();
    Image frame = ReadFrame(*graph.GetEngine());
    graph.EndFrame();
    return frame;
}

void ExpectProbes(const Image& frame, const std::vector<Probe>& probes, const std::string& name)
{
    bool failed = false;
    for (const Probe& p : probes) {
        // At alone would not catch a bad x: x = width at y = 0 silently reads the first pixel of
        // the second row.
        if (!frame.Contains(p.x, p.y)) {
            ADD_FAILURE() << Where(name, p) << " is outside the " << frame.width << " x " << frame.height
                          << " frame";
            failed = true;
            continue;
        }
        const Rgb got = RgbOf(frame.At(p.x, p.y));
        const bool match = Matches(got, p);
        EXPECT_TRUE(match) << Where(name, p) << " is " << got.r << "," << got.g << "," << got.b << ", expected "
                           << p.expected.r << "," << p.expected.g << "," << p.expected.b << " within "
                           << p.tolerance;
        failed = failed || !match;
    }
    if (failed) SaveFailedFrame(frame, name);
}

// Pixels of the box outside the frame are skipped, and a box without width or height counts 0.
int CountPixels(const Image& frame, const AreaProbe& area)
{
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (frame.Contains(x, y) && Matches(RgbOf(frame.At(x, y)), area.expected, area.tolerance)) ++count;
    return count;
}

void ExpectAreas(const Image& frame, const std::vector<AreaProbe>& areas, const std::string& name)
{
    bool failed = false;
    for (const AreaProbe& a : areas) {
        // Two opposite corners settle it for a non-empty box; x 10 with width 5 ends at pixel 14,
        // hence the - 1.
        if (!frame.Contains(a.x, a.y) || !frame.Contains(a.x + a.width - 1, a.y + a.height - 1)) {
            ADD_FAILURE() << name << ": " << a.what << " box " << a.x << "," << a.y << " " << a.width << " x "
                          << a.height << " is outside the " << frame.width << " x " << frame.height << " frame";
            failed = true;
            continue;
        }
        const int count = CountPixels(frame, a);
        // Both limits are inclusive, so 0 to 0 demands that the colour is absent.
        const bool match = count >= a.atLeast && count <= a.atMost;
        EXPECT_TRUE(match) << name << ": " << a.what << " box " << a.x << "," << a.y << " " << a.width << " x "
                           << a.height << " holds " << count << " pixels of " << a.expected.r << ","
                           << a.expected.g << "," << a.expected.b << " within " << a.tolerance << ", expected "
                           << a.atLeast << " to " << a.atMost;
        failed = failed || !match;
    }
    if (failed) SaveFailedFrame(frame, name);
}

// Prints inclusive ranges: left 10 and right 15 read "x 10-14".
std::string ToString(const PixelBox& box)
{
    if (box.Empty()) return "nothing";
    return "x " + std::to_string(box.left) + "-" + std::to_string(box.right - 1) + ", y " + std::to_string(box.top) +
           "-" + std::to_string(box.bottom - 1);
}

PixelBox ChangedPixels(const Image& a, const Image& b, int tolerance)
{
    // Starts inside out, so the first differing pixel sets all four sides: 5,7 alone gives left 5,
    // top 7, right 6, bottom 8.
    PixelBox box{a.width, a.height, 0, 0};
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        ADD_FAILURE() << "frames of different sizes: " << a.width << " x " << a.height << " and " << b.width
                      << " x " << b.height;
        return PixelBox();
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (Matches(RgbOf(a.At(x, y)), RgbOf(b.At(x, y)), tolerance)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    // Without a difference the box is still inside out; callers get the plain all-zero one
    // instead.
    return box.Empty() ? PixelBox() : box;
}

void ExpectWithin(const Image& frame, const PixelBox& inner, const char* innerWhat, const PixelBox& outer,
                  const char* outerWhat, const std::string& name)
{
    // An empty inner box fails too, so something that was never drawn can't pass.
    const bool within = outer.Contains(inner);
    EXPECT_TRUE(within) << name << ": " << innerWhat << " (" << ToString(inner) << ") not within " << outerWhat
                        << " (" << ToString(outer) << ")";
    if (!within) SaveFailedFrame(frame, name);
}

bool WritePng(const std::string& path, const Image& image)
{
    // SDL wants a writable pointer and the surface only borrows these pixels, so the copy must
    // outlive it.
    std::vector<uint32_t> copy = image.pixels;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const int rc = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    return rc == 0;
}

}  // namespace qvtest
