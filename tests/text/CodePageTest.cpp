/*
 * Pins down the conversions between UTF-16, UTF-8 and the single-byte code pages 1251 and 1252, in
 * both directions. The tables are tested first by spot checks and then by a round trip of all 256
 * bytes; after that come characters and byte sequences that have no exact counterpart, and code
 * pages that are not supported. Expected bytes are written as escapes, so the results do not
 * depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/TextUtils.h"
#include "platform/CodePage.h"
#include "tests/support/LogCapture.h"

namespace {

// One byte of a code page and the single UTF-16 unit it must decode to and be encoded from.
struct Mapping {
    unsigned char byte;
    char16_t unit;
};

// Spot checks against the system's own tables, including every byte that the
// code page leaves unassigned (and that glibc's iconv rejects).
const Mapping k1251[] = {
    {0x41, u'A'},     {0x80, 0x0402}, {0x81, 0x0403}, {0x88, 0x20AC}, {0x96, 0x2013}, {0x98, 0x0098},
    {0xA0, 0x00A0},   {0xA8, 0x0401}, {0xAD, 0x00AD}, {0xB8, 0x0451}, {0xB9, 0x2116}, {0xC0, 0x0410},
    {0xDF, 0x042F},   {0xE0, 0x0430}, {0xFF, 0x044F}, {0x00, 0x0000}, {0x7F, 0x007F},
};
// Windows-1252 assigns nothing to 0x81, 0x8D, 0x8F, 0x90 and 0x9D; each must map to the control
// character of the same number, or it could not be turned back into its byte.
const Mapping k1252[] = {
    {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8D, 0x008D},
    {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x94, 0x201D}, {0x99, 0x2122}, {0x9D, 0x009D},
    {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
};

void CheckBothWays(uint32_t codePage, const Mapping* begin, const Mapping* end)
{
    for (const Mapping* m = begin; m != end; ++m) {
        // Built by count and not from a C string, so that the row for byte 0x00 in the 1251 table
        // tests a string of length one and not an empty one.
        const std::string byte(1, static_cast<char>(m->byte));
        EXPECT_EQ(ToWide(byte, codePage), std::u16string(1, m->unit)) << codePage << " byte " << int(m->byte);
        EXPECT_EQ(ToNarrow(std::u16string(1, m->unit), codePage), byte) << codePage << " unit " << int(m->unit);
    }
}

TEST(CodePages, Table1251MatchesTheSystemBothWays) { CheckBothWays(1251, std::begin(k1251), std::end(k1251)); }
TEST(CodePages, Table1252MatchesTheSystemBothWays) { CheckBothWays(1252, std::begin(k1252), std::end(k1252)); }

TEST(CodePages, EveryByteRoundTripsThroughTheTables)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (uint32_t codePage : {1251u, 1252u}) {
        const std::u16string wide = ToWide(all, codePage);
        // One unit for each byte. Getting the same 256 bytes back also proves that no two bytes
        // share a unit.
        ASSERT_EQ(wide.size(), 256u);
        EXPECT_EQ(ToNarrow(wide, codePage), all) << codePage;
    }
}

TEST(CodePages, CharactersACodePageLacksBecomeQuestionMarks)
{
    // U+0410 is Cyrillic and missing from 1252, U+00E9 is missing from 1251. Only the missing
    // character is replaced; its neighbour still converts.
    EXPECT_EQ(ToNarrow(u"\u0410\u00E9", 1252), "?\xE9");
    EXPECT_EQ(ToNarrow(u"\u00E9\u0410", 1251), "?\xC0");
    EXPECT_EQ(ToNarrow(u"\U0001F600x", 1251), "?x") << "a surrogate pair is one character";
}

TEST(CodePages, Utf8IsTheAnsiCodePage)
{
    // Holds sequences of one, two and four bytes; the last one becomes a surrogate pair in the
    // wide text. Code page 0, and leaving the argument out, must act as 65001 does.
    const std::string text = "caf\xC3\xA9 \xD0\xAF \xF0\x9F\x98\x80";
    const std::u16string wide = u"caf\u00E9 \u042F \U0001F600";
    EXPECT_EQ(ToWide(text, 65001), wide);
    EXPECT_EQ(ToWide(text, 0), wide);
    EXPECT_EQ(ToNarrow(wide), text);
    EXPECT_EQ(ToNarrow(wide, 0), text);
}

TEST(CodePages, IllFormedUtf8DecodesToReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    // A sequence that starts well but is cut off gives one U+FFFD, while bytes that can never
    // start or continue a valid sequence give one each: E2 82 yields one, C0 AF two. Literals such
    // as "a\x80" "b" are split because the hex escape would otherwise take in the b.
    const Case cases[] = {
        {"a\x80" "b", u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},           // a cut-off sequence is one replacement
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(ToWide(c.bytes, 65001), c.wide);
    // In the other direction a lone surrogate becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(ToNarrow(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
}

TEST(CodePages, AnUnknownCodePageLogsAndGivesNothing)
{
    qvtest::LogCapture log;
    EXPECT_EQ(ToWide("abc", 437), u"");
    EXPECT_EQ(ToNarrow(u"abc", 437), "");
    EXPECT_EQ(Utf8ToCodePage("abc", 437), "");
    // One line for each of the three calls: Utf8ToCodePage must give up after its first failure
    // and not log a second one.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].text, "MultiByteToWideChar error: 87");
    EXPECT_EQ(log.Lines()[1].text, "MultiByteToWideChar error: 87");
    EXPECT_EQ(log.Lines()[2].text, "MultiByteToWideChar error: 87");
    EXPECT_EQ(log.Lines()[2].level, LOG_LEVEL_ERROR);
}

TEST(Utf8ToCodePage, ConvertsThroughTheCodePagesTable)
{
    struct Case {
        std::string utf8;
        uint32_t codePage;
        std::string bytes;
    };
    const Case cases[] = {
        {"\xC3\xA9", 1252, "\xE9"},
        {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", 1252, "\x80 \x93q\x94"},  // euro sign and curly quotes
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2"},  // Привет
        {"\xD0\x81\xD1\x91\xE2\x84\x96", 1251, "\xA8\xB8\xB9"},
        {"\xC3\xA9", 1251, "?"},
        {"plain", 1251, "plain"},
        {"", 1251, ""},
        {"\xD0\xAF", 65001, "\xD0\xAF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes) << c.utf8;
    // The length counts bytes, not characters: 2 covers just D0 AF and leaves " tail" out. In the
    // next check, -1 means up to the terminating zero.
    EXPECT_EQ(Utf8ToCodePage("\xD0\xAF tail", 2, 1251), "\xDF");
    EXPECT_EQ(Utf8ToCodePage("\xD0\xAF", -1, 1251), "\xDF");
}

TEST(Utf8ToLatin1, KeepsTheLowBitsOfEachCodePoint)
{
    struct Case {
        std::string utf8;
        std::string bytes;
    };
    // Code points up to U+FFFF leave only their low eight bits, so U+0410 gives 0x10. A four-byte
    // sequence gives two bytes: 0x1F600 >> 10 is 0x7D and the low byte is 0x00, which is why that
    // string is built with a length. For C3 29 the sum is 0xC0 + 0x29 = 0xE9.
    const Case cases[] = {
        {"A\x80" "B", "A?B"},
        {"\xC3\xA9", "\xE9"},
        {"\xD0\x90", "\x10"},                  // U+0410
        {"\xE2\x82\xAC", "\xAC"},              // U+20AC
        {"\xF0\x9F\x98\x80", std::string("\x7D\x00", 2)},       // U+1F600: (cp >> 10) & 0xFF, then cp & 0xFF
        {"\xFE\xFF" "x", "??x"},
        {"\xC3\x29", "\xE9"},                  // the follower's top bits are not checked
        {"ok\xE2\x82", "ok?"},                 // cut off by the end
        {"\xC3", "?"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToLatin1(c.utf8.data(), static_cast<int32_t>(c.utf8.size())), c.bytes) << c.utf8;
    EXPECT_EQ(Utf8ToLatin1("caf\xC3\xA9", -1), "caf\xE9");
}

}  // namespace
