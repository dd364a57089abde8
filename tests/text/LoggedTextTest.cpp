// Received text as log lines carry it: one bounded line that reads back
// unambiguously, ordinary values whole.
#include <gtest/gtest.h>

#include <string>

#include "core/LoggedText.h"

namespace {

// The bound counts received bytes, not logged ones: "abc\x" cut at 4 keeps the backslash, which is
// logged as \x5c and makes the text longer than 4. That backslash is escaped because an x follows
// it in the received text, even though the x itself is cut.
TEST(LoggedText, EscapesWhatCouldEndOrForgeALineAndCutsAtTheBound)
{
    // 512 * 1024 is the 524288 in the expected text: the length reported is that of the whole
    // value, not of the part kept.
    const std::string half(512 * 1024, 'u');
    const struct {
        const char* name;
        std::string text;
        size_t bound;
        std::string logged;
    } cases[] = {
        {"url whole", "http://127.0.0.1:12180/static/build/agv2data.torrent", kLoggedUrlBound,
         "http://127.0.0.1:12180/static/build/agv2data.torrent"},
        {"Windows path whole", "Z:\\home\\user\\Ashgrove 2\\data", kLoggedPathBound,
         "Z:\\home\\user\\Ashgrove 2\\data"},
        {"line breaks, escape and delete bytes", "a\r\nb\x1b[2J\x7f\t", 64, "a\\x0d\\x0ab\\x1b[2J\\x7f\\x09"},
        {"a backslash that would read as an escape", "C:\\xfiles\\x0a", 64, "C:\\x5cxfiles\\x5cx0a"},
        {"a last backslash", "dir\\", 64, "dir\\"},
        {"bytes of other code pages kept", "\xd0\x98\xc3\xa9", 64, "\xd0\x98\xc3\xa9"},
        {"at the bound, whole", std::string(32, 'b'), 32, std::string(32, 'b')},
        {"one past the bound, cut", std::string(32, 'b') + "\n", 32, std::string(32, 'b') + "... (33 bytes)"},
        {"half a megabyte", half, kLoggedUrlBound, std::string(kLoggedUrlBound, 'u') + "... (524288 bytes)"},
        {"cut before an escape", "abc\\x", 4, "abc\\x5c... (5 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoggedText(c.text, c.bound), c.logged);
    }
}

TEST(LoggedText, InBracketsTheLengthFollowsThem)
{
    EXPECT_EQ(LoggedTextInBrackets("abc", 32), "[abc]");
    EXPECT_EQ(LoggedTextInBrackets("", 32), "[]");
    // The dots stay inside the bracket and the length goes outside; text within the bound carries
    // neither.
    EXPECT_EQ(LoggedTextInBrackets(std::string(40, 'a'), 32), "[" + std::string(32, 'a') + "...] (40 bytes)");
}

}  // namespace
