// Word wrap: the tokens a text is cut into and the lines they fill.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/WordWrap.h"

using guitest::FixedFont;

namespace {

using Tokens = std::vector<std::string>;

TEST(WrapTokens, WordsKeepTheirPunctuationAndCodesStayWhole)
{
    struct Case {
        std::string text;
        uint32_t codePage;
        Tokens tokens;
    };
    const std::vector<Case> cases = {
        {"Hello, world.", 1252, {"Hello,", " ", "world."}},
        {"3.14 don't", 1252, {"3.14", " ", "don't"}},
        {"a  b", 1252, {"a", "  ", "b"}},
        {"say \"hi\" (now)", 1252, {"say", " ", "\"hi\"", " ", "(now)"}},
        {"a(b", 1252, {"a", "(b"}},
        {"end.) x", 1252, {"end.", ") ", "x"}},
        {"x--y", 1252, {"x-", "-", "y"}},
        {"50%=", 1252, {"50%", "="}},
        {"a\nb", 1252, {"a", "\n", "b"}},
        {"a\r\nb\rc\n\rd", 1252, {"a", "\n", "b", "\n", "c", "\n", "d"}},
        {"#{!red}word", 1252, {"#{!red}", "word"}},
        {"go#{warning}, x", 1252, {"go", "#{warning},", " ", "x"}},
        {"#[*0]centre", 1252, {"#[*0]", "centre"}},
        {"#{open", 1252, {"#{open"}},
        {"#{ab\ncd}", 1252, {"#{ab", "\n", "cd", "}"}},
        {"#{}", 1252, {"#{}"}},
        // Letters above 0x7F are letters through the code page's table.
        {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", 1251, {"\xCF\xF0\xE8\xE2\xE5\xF2,", " ", "\xEC\xE8\xF0"}},
        {"caf\xE9 na\xEFve", 1252, {"caf\xE9", " ", "na\xEFve"}},
        {"a\xD7" "b", 1252, {"a", "\xD7", "b"}},  // the multiplication sign is no letter
        {"\xB9 1", 1251, {"\xB9 ", "1"}},         // neither is the numero sign
    };
    for (const Case& c : cases) EXPECT_EQ(TokenizeMarkupText(c.text, c.codePage), c.tokens) << c.text;
}

TEST(WrapLines, LinesFillUpToTheLimit)
{
    IntrusivePtr<Font> font = FixedFont(10, 12);  // every character 10 pixels
    struct Case {
        std::string text;
        float limit;
        Tokens lines;
    };
    const std::vector<Case> cases = {
        {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
        {"aaa bbb.", 70, {"aaa ", "bbb."}},                  // the word moves with its full stop
        {"aaa  bbb", 40, {"aaa", "bbb"}},                      // the spaces before it are dropped
        {"aaaaaaaaaa b", 30, {"aaaaaaaaaa", "b"}},             // a long word is not cut
        {"a\n\nb", 100, {"a", "", "b"}},                      // two line feeds: an empty line
        {"aaaaaaaaaa\nb", 30, {"aaaaaaaaaa", "b"}},            // a line feed after a long word ends that line only
        {"aaa bbb ccc", 1, {"aaa bbb ccc"}},                  // no limit: line feeds only
        {"aaa bbb\nccc", 0, {"aaa bbb", "ccc"}},
        {"aaaa", 35, {"aaaa"}},                               // alone on its line, however wide
        {"aaaa b", 35, {"aaaa", "b"}},
        {"#{!0x1}aaaa bb", 50, {"#{!0x1}aaaa ", "bb"}},      // after a code the line is measured built
        {"#{<50}aa bb", 60, {"#{<50}aa bb"}},                  // measured by its bounds, not the pen
        {"", 50, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapMarkupText(c.text, c.limit, *font, 1252), c.lines) << c.text << " at " << c.limit;
}

}  // namespace
