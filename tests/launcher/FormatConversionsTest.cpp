// The conversions of a printf format as the main screen checks its language
// texts before formatting them.
#include <gtest/gtest.h>

#include "launcher/FormatConversions.h"

namespace {

TEST(FormatConversions, OneLetterPerConversion)
{
    struct Case {
        const char* format;
        const char* kinds;
    };
    const Case cases[] = {
        {"%d of %d KB at %.1f KB/s, %d:%02d:%02d left", "iifiii"},
        {"Peers: %d, seeds: %d", "ii"},
        {"100%% done", ""},
        {"%-5i %+e %G %a", "ifff"},
        {"%s", "?"},
        {"%ld", "?"},      // a length modifier is another argument type
        {"%*d", "?"},      // the width would take an argument of its own
        {"%n", "?"},
        {"at the end %", "?"},
        {"%5.2", "?"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatConversions(c.format), c.kinds) << c.format;
}

}  // namespace
