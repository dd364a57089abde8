/*
 * Runs platform::SplitParameters over a table of command lines and compares each result with the
 * argument list it must give, covering blanks, quotes, and backslashes in front of quotes.
 */
#include <gtest/gtest.h>

#include "platform/CommandLineSplit.h"

namespace {

TEST(SplitParametersTest, FollowsWindowsRules)
{
    // The texts are C++ literals, so two typed backslashes are one real one. The server and share
    // row comes through unchanged because none of its backslashes stands before a quote.
    const struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {" lead  trail ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\\\\server\\share", {"\\\\server\\share"}},
        {"a\\\"b", {"a\"b"}},          // 1 backslash + quote: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},  // 2 backslashes + quote: 1 backslash, quote toggles
        {"a\\\\\\\"b", {"a\\\"b"}},    // 3 backslashes + quote: 1 backslash, literal quote
        {"\"x\"\"y\"", {"x\"y"}},      // "" inside quotes: a literal quote
        {"\"C:\\Program Files\\\" next", {"C:\\Program Files\" next"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"tab\tsep", {"tab", "sep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.args, platform::SplitParameters(c.text));
    }
}

}  // namespace
