// Size values: pixels, or a share of a reference size written with a leading "%".
#include <gtest/gtest.h>

#include "engine/SizeValue.h"
#include "tests/support/RowNames.h"

namespace {

struct SizeCase {
    const char* text;
    float reference;
    float expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter through it, so a
// failing row is reported by its text and reference, not as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << qvtest::NameFromText(c.text) << "_of_" << c.reference;
}

class SizeValueTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeValueTest, GivesPixelsOrAShareOfTheReference)
{
    const SizeCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.expected, ParseSizeValue(c.text, c.reference)) << c.text << " of " << c.reference;
}

// Shares are rounded to whole pixels with halves going up: 0.5 of 945 is 472.5 and gives 473,
// while -0.5 gives -472. Plain pixel values keep their fraction, and a trailing percent sign does
// not make a share.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeValueTest,
    ::testing::Values(SizeCase{"%0.25", 800, 200}, SizeCase{"%1", 800, 800}, SizeCase{"%0.5", 945, 473},
                      SizeCase{"%0.5", 801, 401}, SizeCase{"%0.1", 945, 95}, SizeCase{"%-0.5", 945, -472},
                      SizeCase{"%", 800, 0}, SizeCase{"%abc", 800, 0}, SizeCase{"%2", 0, 0},
                      SizeCase{"250", 800, 250}, SizeCase{"12.5", 800, 12.5f}, SizeCase{"-3.25", 800, -3.25f},
                      SizeCase{"50%", 800, 50}, SizeCase{"abc", 800, 0}, SizeCase{" 7", 800, 7},
                      SizeCase{"", 800, 0}, SizeCase{"", 0, 0}, SizeCase{"", -5, 0}));

}  // namespace
