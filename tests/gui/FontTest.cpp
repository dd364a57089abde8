// Font files: glyph records, the line height, texture, material and font type,
// and how bytes without a glyph measure.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/Font.h"
#include "tests/support/LogCapture.h"

using guitest::DataFolder;

namespace {

// Writes small font files into a data folder, loads each one in Font's constructor and checks what
// the font then reports. The FontFile tests cover loading: the values read from the XML, ids the
// glyph table cannot hold, and files that cannot be read. The FontMeasure tests cover text widths
// and glyph boxes, above all for bytes that have no glyph of their own. Each font is loaded from a
// DataFolder made in the same scope, so no test depends on another's files.
struct GlyphExpectation {
    int byte;
    float x, y, width, height;  // width < 0: no glyph at all
};

TEST(FontFile, RecordsHeightTextureAndGlyphs)
{
    struct Case {
        const char* what;
        const char* xml;
        float height;
        const char* texture;
        int32_t material, fontType;
        std::vector<GlyphExpectation> glyphs;
    };
    // Where the XML names neither, the material is 2 and the font type is the constructor's second
    // argument, here 3. Without a height attribute the line height comes from the first glyph at
    // least 1 high: of 0.5, 12 and 20 it is 12, neither the first nor the tallest. In the override
    // case x is 4 from the child element, width stays 5 from the attribute, and y, given nowhere,
    // is 0.
    const std::vector<Case> cases = {
        {"attributes", R"(<font height="14"><texture>/a.png</texture><character id="65" x="1" y="2" width="7" height="13"/></font>)",
         14, "/a.png", 2, 3, {{65, 1, 2, 7, 13}}},
        {"child elements override attributes",
         R"(<font height="9"><character id="66" x="1" width="5"><x>4</x><height>9</height></character></font>)",
         9, "", 2, 3, {{66, 4, 0, 5, 9}}},
        {"no height: the first glyph at least 1 high",
         R"(<font><character id="32" width="3" height="0.5"/><character id="65" width="6" height="12"/><character id="66" width="6" height="20"/></font>)",
         12, "", 2, 3, {{65, 0, 0, 6, 12}}},
        {"texturestage as texture, the later one wins",
         R"(<font height="1"><texture>/a.png</texture><texturestage>/b.png</texturestage></font>)", 1, "/b.png", 2, 3, {}},
        {"texture after texturestage", R"(<font height="1"><texturestage>/b.png</texturestage><texture>/c.png</texture></font>)",
         1, "/c.png", 2, 3, {}},
        {"material and font type", R"(<font height="1"><material>6</material><fonttype>7</fonttype></font>)", 1, "", 6, 7, {}},
        {"a repeated id: the later glyph", R"(<font height="5"><character id="67" width="2" height="5"/><character id="67" width="9" height="5"/></font>)",
         5, "", 2, 3, {{67, 0, 0, 9, 5}}},
        {"unknown elements ignored", R"(<font height="5"><glyph id="68" width="2"/><character id="68" width="4" height="5"/></font>)",
         5, "", 2, 3, {{68, 0, 0, 4, 5}}},
    };
    for (const Case& c : cases) {
        DataFolder data;
        data.Write("font.xml", c.xml);
        IntrusivePtr<Font> font(new Font("/font.xml", 3));
        EXPECT_FLOAT_EQ(font->GetHeight(), c.height) << c.what;
        EXPECT_EQ(font->GetTextureName(), c.texture) << c.what;
        EXPECT_EQ(font->GetMaterial(), c.material) << c.what;
        EXPECT_EQ(font->GetFontType(), c.fontType) << c.what;
        for (const GlyphExpectation& g : c.glyphs) {
            const Font::Character* glyph = font->LookUp(static_cast<uint8_t>(g.byte));
            ASSERT_NE(glyph, nullptr) << c.what;
            EXPECT_FLOAT_EQ(glyph->x, g.x) << c.what;
            EXPECT_FLOAT_EQ(glyph->y, g.y) << c.what;
            EXPECT_FLOAT_EQ(glyph->width, g.width) << c.what;
            EXPECT_FLOAT_EQ(glyph->height, g.height) << c.what;
        }
    }
}

TEST(FontFile, IdsOutsideTheTableAreSkippedWithAWarning)
{
    DataFolder data;
    // Cut to a byte, 256 would become 0 and -1 would become 255. Id 255 is the last one the table
    // holds, so it must load without a warning.
    data.Write("font.xml", R"(<font height="5"><character id="256" width="8" height="5"/><character id="-1" width="8" height="5"/><character id="255" width="3" height="5"/></font>)");
    qvtest::LogCapture log;
    IntrusivePtr<Font> font(new Font("/font.xml", 0));
    // Comparing the whole list also checks the order of the warnings and that there are no others.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              (std::vector<std::string>{"Font::Load: character id out of range: 256 in /font.xml",
                                        "Font::Load: character id out of range: -1 in /font.xml"}));
    EXPECT_FLOAT_EQ(font->GetCharWidth(255), 3);
    EXPECT_FLOAT_EQ(font->GetCharWidth(0), 0);
    EXPECT_EQ(font->LookUp(0), nullptr);  // id 256 did not land on byte 0
}

TEST(FontFile, AFileThatCannotBeReadLeavesTheFontEmpty)
{
    DataFolder data;
    // The element is never closed, so the parse fails, and the height of 5 it had already stated
    // must not reach the font.
    data.Write("broken.xml", "<font height=\"5\">");
    for (const char* name : {"/missing.xml", "/broken.xml"}) {
        // The capture has to exist before the font, since loading and its error message happen in
        // the constructor.
        qvtest::LogCapture log;
        IntrusivePtr<Font> font(new Font(name, 2));
        EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, std::string("Unable load font from file: ") + name)) << name;
        EXPECT_FLOAT_EQ(font->GetHeight(), 0) << name;
        EXPECT_EQ(font->GetFontType(), 2) << name;
        EXPECT_FLOAT_EQ(font->GetTextWidth("abc"), 0) << name;
    }
}

TEST(FontMeasure, UndefinedBytesMeasureAsTheSpaceAndControlBytesAsNothing)
{
    DataFolder data;
    data.Write("font.xml", R"(<font height="10"><character id="32" width="4" height="10"/><character id="65" width="7" height="10"/></font>)");
    IntrusivePtr<Font> font(new Font("/font.xml", 0));
    struct Case {
        std::string text;
        float width;
    };
    // "A B" is 7 for the A, 4 for the space and 4 for the B, which has no glyph and borrows the
    // space's width: 15. The string with a NUL is given its length, 2, because it would otherwise
    // end before the A; the NUL itself adds nothing.
    const Case cases[] = {
        {"A", 7}, {"AA", 14}, {"B", 4}, {"\xE9", 4}, {"A B", 15}, {"\t", 0}, {std::string("\0A", 2), 7}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(font->GetTextWidth(c.text), c.width) << c.text;
    float minX, minY, maxX, maxY;
    font->GetGlyphBox('A', minX, minY, maxX, maxY);
    // The box is centred on the origin: a glyph of 7 × 10 reaches 3.5 to each side and 5 up and
    // down.
    EXPECT_EQ((std::vector<float>{minX, minY, maxX, maxY}), (std::vector<float>{-3.5f, -5, 3.5f, 5}));
    font->GetGlyphBox('\n', minX, minY, maxX, maxY);
    // A control byte has no width, but its box keeps the height of 10.
    EXPECT_EQ((std::vector<float>{minX, minY, maxX, maxY}), (std::vector<float>{0, -5, 0, 5}));
}

TEST(FontMeasure, NoGlyphAndNoSpaceMeasuresNothing)
{
    DataFolder data;
    data.Write("font.xml", R"(<font height="10"><character id="65" width="7" height="10"/></font>)");
    IntrusivePtr<Font> font(new Font("/font.xml", 0));
    EXPECT_FLOAT_EQ(font->GetTextWidth("AxA"), 14);
    float minX, minY, maxX, maxY;
    font->GetGlyphBox('x', minX, minY, maxX, maxY);
    // The font's height is 10 here too, yet with no glyph and no space to stand in for it the box
    // is empty in both directions. All four values must still be written, as the variables start
    // uninitialised.
    EXPECT_EQ((std::vector<float>{minX, minY, maxX, maxY}), (std::vector<float>{0, 0, 0, 0}));
}

}  // namespace
