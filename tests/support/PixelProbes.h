#pragma once
// Pixel probes for render tests: read the window's frame back, check a table of
// expected colours at chosen pixels, and keep a failing frame as a PNG.
//
//   const qvtest::Image frame = qvtest::DrawFrame(graph);   // or ReadFrame(engine)
//   qvtest::ExpectProbes(frame, {{64, 48, qvtest::kRed, "centre"},
//                                {10, 10, {128, 0, 127}, "corner", 1}}, "halfway");
//
// A probe is x, y, the expected colour, optionally what it looks at, and
// optionally its tolerance per channel (kProbeTolerance unless given). Choose
// colours that follow from arithmetic and pixels away from edges. A table with
// a failing probe writes the frame to $QV_BINARY_DIR/test-frames/
// <suite>_<test>_<name>.png and names the file in the failure.
#include <cstdint>
#include <string>
#include <vector>

class SceneGraph;
class VexaEngine;

namespace qvtest {

struct Rgb {
    int r, g, b;
};
// Of a pixel 0xAARRGGBB.
inline Rgb RgbOf(uint32_t argb) { return Rgb{int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

inline const Rgb kBlack{0, 0, 0};
inline const Rgb kWhite{255, 255, 255};
inline const Rgb kRed{255, 0, 0};
inline const Rgb kGreen{0, 255, 0};
inline const Rgb kBlue{0, 0, 255};
inline const Rgb kYellow{255, 255, 0};

// A few units cover the software renderer's rounding.
constexpr int kProbeTolerance = 3;

// One expected colour at one pixel.
struct Probe {
    Probe(int x, int y, Rgb expected, int tolerance = kProbeTolerance)
        : x(x), y(y), expected(expected), tolerance(tolerance)
    {
    }
    Probe(int x, int y, Rgb expected, const char* what, int tolerance = kProbeTolerance)
        : x(x), y(y), expected(expected), what(what ? what : ""), tolerance(tolerance)
    {
    }
    int x, y;
    Rgb expected;
    const char* what = "";
    int tolerance;
};

// Pixels 0xAARRGGBB, row by row from the top.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
};

// The frame drawn so far, read back before it is presented; a failed read is a
// test failure and an empty image.
Image ReadFrame(VexaEngine& engine);
// One frame of the scene graph: begun, the scene drawn, read back, presented.
Image DrawFrame(SceneGraph& graph);

// Every probe checked; the frame saved when one fails. name tells the frames of
// one test apart.
void ExpectProbes(const Image& frame, const std::vector<Probe>& probes, const std::string& name);

// A box of pixels (x, y its top left corner) and how many of them show a colour:
// for text whose glyphs' places inside the box do not follow from arithmetic,
// while the colour of a glyph's fully covered pixels does (the text's own).
struct AreaProbe {
    int x, y, width, height;
    Rgb expected;
    int atLeast;
    int atMost;
    const char* what = "";
    int tolerance = kProbeTolerance;
};
// The pixels of the box within tolerance of the colour (per channel).
int CountPixels(const Image& frame, const AreaProbe& area);
// Every box's count checked; the frame saved as by ExpectProbes when one fails.
void ExpectAreas(const Image& frame, const std::vector<AreaProbe>& areas, const std::string& name);

// A box of pixels, right and bottom excluded; empty when nothing was found.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(const PixelBox& inner) const
    {
        return !inner.Empty() && inner.left >= left && inner.top >= top && inner.right <= right &&
               inner.bottom <= bottom;
    }
};
std::string ToString(const PixelBox& box);
// The box around every pixel where the frames (of one size) differ by more
// than the tolerance on a channel: what one thing drawn or hidden between
// them covers, its anti-aliased edges included.
PixelBox ChangedPixels(const Image& a, const Image& b, int tolerance = kProbeTolerance);
// inner is found and lies within outer; the frame saved as by ExpectProbes
// when not.
void ExpectWithin(const Image& frame, const PixelBox& inner, const char* innerWhat, const PixelBox& outer,
                  const char* outerWhat, const std::string& name);

// Writes the image as a PNG file (a native path).
bool WritePng(const std::string& path, const Image& image);

}  // namespace qvtest
