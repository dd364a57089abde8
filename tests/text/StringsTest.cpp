/*
 * Checks the text helpers with small tables of input and expected output, comparing case changes
 * that touch ASCII alone with those of the platform layer, which also know UTF-8 letters. The
 * replace, escape and split cases pin down what happens at the borders: overlapping matches, empty
 * arguments and trailing breaks. Non-ASCII text is written as byte escapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextUtils.h"
#include "platform/CharCase.h"

namespace {

TEST(CaseChanges, TouchOnlyAsciiLetters)
{
    // The signs @ [ ` { stand right beside A-Z and a-z in ASCII, so a range check that is off by
    // one would change them.
    const std::string mixed = "AbZ-\xC3\x84\xD0\xAF@[`{";
    EXPECT_EQ(ToLower(mixed), "abz-\xC3\x84\xD0\xAF@[`{");
    EXPECT_EQ(ToUpper(mixed), "ABZ-\xC3\x84\xD0\xAF@[`{");
    EXPECT_EQ(ToLowerAscii(mixed), "abz-\xC3\x84\xD0\xAF@[`{");
}

TEST(CharLower, LowersUtf8LettersThatKeepTheirLength)
{
    struct Case {
        std::string text, lower, upper;
    };
    const Case cases[] = {
        {"ABC xyz", "abc xyz", "ABC XYZ"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                  // Été
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98"},  // При
        {"\xE2\x84\xAA", "\xE2\x84\xAA", "\xE2\x84\xAA"},  // the Kelvin sign lowers to a one-byte k: kept
        {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},              // ß has no one-character upper case here
        {"\xFF\xC3", "\xFF\xC3", "\xFF\xC3"},              // not UTF-8: kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CharLower(c.text), c.lower) << c.text;
        EXPECT_EQ(platform::CharUpper(c.text), c.upper) << c.text;
        // The byte count has to stay the same, which is why the three-byte Kelvin sign is left as
        // it is.
        EXPECT_EQ(platform::CharLower(c.text).size(), c.text.size());
    }
    EXPECT_TRUE(platform::EqualNoCase("Data_\xD0\xAF", "DATA_\xD1\x8F"));
    EXPECT_FALSE(platform::EqualNoCase("abc", "abd"));
}

TEST(ReplaceAll, SearchesFromTheEndAndNeverRescansAReplacement)
{
    struct Case {
        std::string text, from, to, result;
    };
    // Searching from the end decides overlaps: in "aaa" the match is at index 1, giving "ax",
    // where a forward search would give "xa". An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "aa", "x", "ax"},
        {"a b c", " ", "%20", "a%20b%20c"},
        {"aab", "ab", "b", "ab"},  // the new "ab" is not searched again
        {"xyz", "q", "r", "xyz"},
        {"abcabc", "abc", "", ""},
        {"a", "abc", "x", "a"},
        {"abc", "", "x", "abc"},
        {"$lang.title", "$lang.", "$hierarchy.", "$hierarchy.title"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << c.text << ": " << c.from << " -> " << c.to;
    }
}

TEST(EscapeSpaces, EscapesBlanksOnly)
{
    EXPECT_EQ(EscapeSpaces("a b c"), "a%20b%20c");
    EXPECT_EQ(EscapeSpaces("http://h/x?y=1&z=%41"), "http://h/x?y=1&z=%41");
    EXPECT_EQ(EscapeSpaces("  "), "%20%20");
}

TEST(SplitLines, TakesEveryLineBreakForm)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    };
    // A mixed pair, "\r\n" or "\n\r", is one break, while "\n\n" and "\r\r" are two. Empty text
    // still yields one empty line.
    const Case cases[] = {
        {"x\r\ny\rz", {"x", "y", "z"}},
        {"x\n\ry", {"x", "y"}},
        {"one\ntwo", {"one", "two"}},
        {"ends\n", {"ends", ""}},
        {"", {""}},
        {"\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines);
}

}  // namespace
