// Inline markup codes laid out in a line: what is drawn where, in which colours,
// and the line's measured size.
#include <gtest/gtest.h>

#include <cmath>

#include "GuiTestSupport.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/IconManager.h"
#include "gui/MarkupBlock.h"
#include "gui/MarkupColours.h"
#include "gui/MarkupLine.h"

using guitest::DataFolder;
using guitest::FixedFont;

namespace {

// The glyphs as their bytes, icons as [id], links as <code>.
std::string Drawn(const MarkupLine& line)
{
    std::string out;
    for (const MarkupItem& item : line.items) {
        if (item.kind == MarkupItem::kGlyph) out += static_cast<char>(item.byte);
        else if (item.kind == MarkupItem::kIcon) out += "[" + item.id + "]";
        else out += "<" + item.id + ">";
    }
    return out;
}

class MarkupLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DataFolder data;
        data.Write("icons.xml", R"(<icons><icon name="Warning"><node/></icon>
            <icon name="dot"><node><mesh width="8" height="8"/></node></icon></icons>)");
        Singleton<IconManager>::Instance()->LoadIcons("/icons.xml");
    }
    IntrusivePtr<Font> font_ = FixedFont(6, 10);
};

TEST_F(MarkupLineTest, CodesThatYieldNothingAreDrawnAsText)
{
    struct Case {
        const char* text;
        const char* drawn;
    };
    const Case cases[] = {
        {"ab", "ab"},
        {"#{}x", "#{}x"},                    // an empty code
        {"#{nothing}x", "#{nothing}x"},      // an icon id nobody defined
        {"#{:open|a}x", "#{:open|a}x"},      // a link without a handler
        {"a#{bc", "a{bc"},                   // never closed: the "#" goes
        {"#{}", "#{}"},                      // fewer than three characters after "#"
        {"#{a", "#{a"},
        {"#{warning}x", "[warning]x"},       // icon names in any case
        {"#{WARNING|20}x", "[WARNING|20]x"},
        {"#{<5}#{!0x10}#{~1}x", "x"},        // state codes draw nothing
        {"#x#", "#x#"},
    };
    for (const Case& c : cases) EXPECT_EQ(Drawn(LayoutMarkupLine(*font_, c.text, 0xFFFFFFFF, -1, 0)), c.drawn) << c.text;
}

TEST_F(MarkupLineTest, PenCodesMoveTheNextGlyph)
{
    ScreenWidth = 800;
    struct Case {
        const char* text;
        float centreX;  // of the last glyph
    };
    const Case cases[] = {
        {"a", 3},           {"ab", 9},           {"#{^20}a", 23},     {"b#{^20}a", 23},  {"b#{<10}a", 19},
        {"b#{*10}a", 19},   {"b#{<0}a", 9},      {"b#{<}a", 9},       {"#{^^0.5}a", 403}, {"#{^0x10}a", 19},
        {"#{<-1}a", 2},     {"ab\na", 3},
        // Huge, negative and non-numeric values. A number that does not fit 32
        // bits reads as -1 (strtoul's all-ones); a position that is no number or
        // lies beyond the int range leaves the pen where it is.
        {"b#{^99999999999}a", 2},   {"b#{^-20}a", -17},        {"b#{^x}a", 3},
        {"b#{^^4e44}a", 9},         {"b#{^^-4e44}a", 9},       {"b#{^^1e30}a", 9},
        {"b#{^^nan}a", 9},          {"b#{^^inf}a", 9},         {"b#{^^-0.5}a", -397},
        {"b#{^^x}a", 3},            {"b#{<99999999999}a", 8},  {"b#{<-20}a", -11},
        {"b#{<x}a", 9},             {"b#{*4294967295}a", 8},   {"b#{*-5}a", 4},
        {"b#{*abc}a", 9},           {"#{<2000000000}#{<2000000000}a", 2000000000.0f + 3},
    };
    for (const Case& c : cases) {
        const MarkupLine line = LayoutMarkupLine(*font_, c.text, 0xFFFFFFFF, -1, 0);
        ASSERT_FALSE(line.items.empty()) << c.text;
        EXPECT_FLOAT_EQ(line.items.back().x, c.centreX) << c.text;
    }
    const MarkupLine twoLines = LayoutMarkupLine(*font_, "ab\na", 0xFFFFFFFF, -1, 0);
    EXPECT_FLOAT_EQ(twoLines.items.back().y, 15);  // a line lower, centred on its glyph
}

TEST_F(MarkupLineTest, ColourCodes)
{
    const uint32_t base = 0xFF808080;
    struct Case {
        const char* text;
        std::array<uint32_t, 4> last;  // the corner colours of the last glyph
    };
    const Case cases[] = {
        {"a", {base, base, base, base}},
        {"#{!0xFF00FF00}a", {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}},
        {"#{!0xFF00FF00}b#{!}a", {base, base, base, base}},  // back to the builder's colour
        {"#{!0x1!0x2!0x3!0x4}a", {1, 2, 3, 4}},
        {"#{!0x1!0x2!0x3!0x4!0x5}a", {1, 2, 3, 4}},  // only four are read
        {"#{!0x1!0x2}a", {1, 2, 2, 2}},              // missing corners take the last colour
        {"#{!0x1!0x2}b#{!}a", {base, base, base, base}},
        {"#{!nosuchcolour}a", {base, base, base, base}},
        {"#{!255}a", {255, 255, 255, 255}},
        {"#{!010}a", {8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        const MarkupLine line = LayoutMarkupLine(*font_, c.text, base, -1, 0);
        EXPECT_EQ(line.items.back().colours, c.last) << c.text;
        EXPECT_FALSE(font_->HasCornerColours()) << c.text << ": a gradient ends with its text";
    }
}

TEST_F(MarkupLineTest, CornerColoursSetBeforeTheBuildPaintEveryGlyph)
{
    font_->SetCornerColours(1, 2, 3, 4);
    const MarkupLine line = LayoutMarkupLine(*font_, "ab", 0xFFFFFFFF, -1, 0);
    for (const MarkupItem& item : line.items) EXPECT_EQ(item.colours, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(font_->HasCornerColours());  // the caller's to clear
    // Measuring leaves them for the build, whatever codes the text holds.
    const std::array<uint32_t, 4> corners{1, 2, 3, 4};
    for (const char* text : {"a#{!}b", "a#{!0x5!0x6}b", "a\n#{!}b"}) {
        float w = 0, h = 0;
        MeasureMarkupText(*font_, text, w, h);
        EXPECT_EQ(font_->GetCornerColours(), corners) << text;
        FontSlots fonts;
        fonts[0] = font_;
        LayoutMarkupBlock(text, fonts, 0, 0xFFFFFFFF, -1, 0);
        EXPECT_EQ(font_->GetCornerColours(), corners) << text << ": laid out as a block";
    }
    font_->SetCornerColours(0, 0, 0, 0);
}

TEST_F(MarkupLineTest, ShadowsWidenTheMeasuredSize)
{
    struct Case {
        const char* text;
        float width, height;
    };
    const Case cases[] = {
        {"a", 6, 10},          {"ab", 12, 10},        {"#{~0}a", 7, 11},   {"#{~1}a", 7, 11},
        {"#{~2}a", 6.6f, 11},  {"#{~5}a", 6, 10},     {"#{~0}a#{~}b", 12, 11}, {"#{~-1}a", 6, 10},
        {"", 0, 0},            {"#{<30}", 0, 0},      {"a\nb", 6, 20},
        // An icon with a width is measured as drawn, stretched about its centre;
        // the pen moves on by its own 8 pixels, into the stretched icon.
        {"#{dot}", 8, 8},      {"#{dot|40}", 40, 8},  {"#{dot|40}a", 40, 10}, {"a#{dot|2}", 11, 10},
        // A width that is no number or lies beyond a million pixels either way
        // is no width: the icon keeps its own.
        {"#{dot|1000000}", 1e6f, 8}, {"#{dot|1000001}", 8, 8}, {"#{dot|-1000001}", 8, 8},
        {"#{dot|1e10}", 8, 8},       {"#{dot|1e40}", 8, 8},    {"#{dot|-1e40}", 8, 8},
        {"#{dot|1e400}", 8, 8},      {"#{dot|inf}", 8, 8},     {"#{dot|-inf}", 8, 8},
        {"#{dot|nan}", 8, 8},        {"#{dot|1e40}a", 14, 10},
    };
    for (const Case& c : cases) {
        float w = -1, h = -1;
        MeasureMarkupText(*font_, c.text, w, h);
        EXPECT_NEAR(w, c.width, 1e-4) << c.text;
        EXPECT_NEAR(h, c.height, 1e-4) << c.text;
    }
}

// A block aligns its lines by their bounds: an icon width that is no number
// must not take a line's x with it.
TEST_F(MarkupLineTest, AnIconWidthBeyondItsBoundLeavesALinesAlignmentAtNumbers)
{
    FontSlots fonts;
    fonts[0] = font_;
    struct Case {
        const char* text;
        float width, x;
    };
    // The dot (8) and the "x" (6) of its own width: 14, the block 16 wide;
    // centred at 16 / 2 - 7, right-aligned at 16 - 14.
    const Case cases[] = {
        {"#{dot}x#[*0", 16, 1},       {"#{dot|1e40}x#[*0", 16, 1}, {"#{dot|-1e40}x#[*0", 16, 1},
        {"#{dot|nan}x#[*0", 16, 1},   {"#{dot|inf}x#[*2", 16, 2},  {"#{dot|1e10}x#[*2", 16, 2},
        // Stretched to 40 about its centre (4): -16 to 24, the block 42 wide.
        {"#{dot|40}x#[*0", 42, 17},
    };
    for (const Case& c : cases) {
        const MarkupBlock block = LayoutMarkupBlock(c.text, fonts, 0, 0xFFFFFFFF, -1, 0);
        ASSERT_EQ(block.lines.size(), 1u) << c.text;
        EXPECT_FLOAT_EQ(block.width, c.width) << c.text;
        EXPECT_FLOAT_EQ(block.lines[0].x, c.x) << c.text;
    }
}

TEST(MarkupGlyphs, AGlyphOfWidthZeroAndAMissingGlyphPlaceWithoutNaN)
{
    DataFolder data;
    data.Write("thin.xml", R"(<font height="10"><character id="65" width="0" height="10"/><character id="66" width="4" height="10"/></font>)");
    IntrusivePtr<Font> font(new Font("/thin.xml", 0));
    const MarkupLine line = LayoutMarkupLine(*font, "ABxB", 0xFFFFFFFF, 0, 0);
    ASSERT_EQ(line.items.size(), 4u);
    for (const MarkupItem& item : line.items) {
        EXPECT_FALSE(std::isnan(item.x));
        EXPECT_FALSE(std::isnan(item.y));
    }
    EXPECT_FLOAT_EQ(line.items[0].x, 0);
    EXPECT_FALSE(line.items[0].hasBox);   // nothing to see
    EXPECT_FALSE(line.items[2].hasBox);   // no glyph and no space: an empty node
    EXPECT_FLOAT_EQ(line.items[3].x, 6);  // the empty node advanced nothing
}

TEST(MarkupBlock, LineCodesSetBackgroundFontAlignmentAndSpacing)
{
    struct Case {
        const char* line;
        const char* text;
        int32_t align, slot;
        uint32_t background;
        bool sameRow;
        float spacing;
    };
    const Case cases[] = {
        {"plain", "plain", 1, 0, 0, false, 0},
        {"#[*0]middle", "middle", 0, 0, 0, false, 0},
        {"a#[*2]b", "ab", 2, 0, 0, false, 0},
        {"#[*]x", "x", 1, 0, 0, false, 0},
        {"#[*7]x", "x", 1, 0, 0, false, 0},
        {"#[@3]x", "x", 1, 3, 0, false, 0},
        {"#[@]x", "x", 1, 0, 0, false, 0},
        {"#[!0x80FF0000]x", "x", 1, 0, 0x80FF0000, false, 0},
        {"#[!0x80FF0000]#[!]x", "x", 1, 0, 0, false, 0},
        {"#[^5]x", "x", 1, 0, 0, false, 5},
        {"#[^-3]x", "x", 1, 0, 0, false, -3},
        {"#[^]x", "x", 1, 0, 0, true, 0},
        {"#[^0]x", "x", 1, 0, 0, true, 0},
        {"#[]x", "x", 1, 0, 0, false, 0},
        {"x#[*0", "x", 0, 0, 0, false, 0},  // unclosed: the rest of the line is the code
        {"#[*2]#[@1]#[^4]x", "x", 2, 1, 0, false, 4},
    };
    for (const Case& c : cases) {
        MarkupBlockLine line;
        line.text = c.line;
        ApplyLineCodes(line);
        EXPECT_EQ(line.text, c.text) << c.line;
        EXPECT_EQ(line.align, c.align) << c.line;
        EXPECT_EQ(line.fontSlot, c.slot) << c.line;
        EXPECT_EQ(line.background, c.background) << c.line;
        EXPECT_EQ(line.sameRow, c.sameRow) << c.line;
        EXPECT_FLOAT_EQ(line.spacing, c.spacing) << c.line;
    }
}

TEST(MarkupBlock, LinesStackAlignAndShareRows)
{
    FontSlots fonts;
    fonts[0] = FixedFont(6, 10);
    fonts[1] = FixedFont(4, 20);
    // Widths: 60, 24 (slot 1), 12; the block is 62 wide.
    const MarkupBlock block = LayoutMarkupBlock("aaaaaaaaaa\n#[@1]#[*0]bbbbbb\n#[*2]cc\n\n#[^]dd", fonts, 0, 0xFFFFFFFF,
                                                -1, 0);
    ASSERT_EQ(block.lines.size(), 5u);
    EXPECT_FLOAT_EQ(block.width, 62);
    EXPECT_FLOAT_EQ(block.lines[0].y, 0);
    EXPECT_FLOAT_EQ(block.lines[1].y, 10);  // below the first line's 10 pixels
    EXPECT_FLOAT_EQ(block.lines[1].x, 31 - 12);
    EXPECT_FLOAT_EQ(block.lines[2].y, 30);
    EXPECT_FLOAT_EQ(block.lines[2].x, 62 - 12);
    EXPECT_EQ(block.lines[3].text, " ");    // an empty line is as high as a space
    EXPECT_FLOAT_EQ(block.lines[3].y, 40);
    EXPECT_FLOAT_EQ(block.lines[4].y, 40);  // on the row of the line before it
    EXPECT_TRUE(LayoutMarkupBlock("", fonts, 0, 0, -1, 0).lines.empty());
    // A pen code whose fraction overflows the screen width leaves the pen, so
    // a centred line stays at numbers: 8 wide, the "x" centred on 4.
    const MarkupBlock overflow = LayoutMarkupBlock("#{^^4e44}x#[*0", fonts, 0, 0xFFFFFFFF, -1, 0);
    ASSERT_EQ(overflow.lines.size(), 1u);
    EXPECT_FLOAT_EQ(overflow.width, 8);
    EXPECT_FLOAT_EQ(overflow.lines[0].x, 1);
    fonts[0] = IntrusivePtr<Font>();
    EXPECT_EQ(LayoutMarkupBlock("a\n#[@1]b", fonts, 0, 0, -1, 0).lines.size(), 1u);  // no font, no line
}

}  // namespace
