// Named colours: the number rule, theme colour sets and the name prefix.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RowNames.h"
#include "engine/ColorManager.h"

namespace {

// Checks how colour text becomes a 32-bit value and how colour names are looked up in sets read
// from XML. Two tables feed the parameterised tests: one goes through ColorManager with no set
// loaded, the other calls ParseColorNumber directly. The remaining tests share a fixture that
// writes an XML file to a scratch folder, loads it and then queries the manager. The second
// argument of GetColor is the value expected back when a name is not found, so each lookup picks
// one that differs from the colours in its file.
struct NumberCase {
    const char* text;
    bool isNumber;
    uint32_t value;  // GetColor with the default 0x12345678 and no set
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.text); }

class ColorNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ColorNumberTest, NumbersAreTakenAsTheyAreAndNamesFallBackToTheDefault)
{
    const NumberCase& c = GetParam();
    ColorManager colors;
    EXPECT_EQ(c.isNumber, ColorManager::IsNumber(c.text)) << c.text;
    EXPECT_EQ(c.value, colors.GetColor(c.text, 0x12345678u)) << c.text;
}

// A leading 0 is enough to count as a number, even in "0red", which then reads as 0; "12px" has no
// such start and is treated as a name. "010" is octal, hence 8, and "-1" wraps to 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Rule, ColorNumberTest,
                         ::testing::Values(NumberCase{"0xFF00FF00", true, 0xFF00FF00u},
                                           NumberCase{"0XFF00FF00", true, 0xFF00FF00u},
                                           NumberCase{"0", true, 0u},
                                           NumberCase{"010", true, 8u},
                                           NumberCase{"007", true, 7u},
                                           NumberCase{"09", true, 0u},  // octal stops at the 9
                                           NumberCase{"0x1FFFFFFFF", true, 0xFFFFFFFFu},
                                           NumberCase{"0red", true, 0u},
                                           NumberCase{"255", true, 255u},
                                           NumberCase{"-1", true, 0xFFFFFFFFu},
                                           NumberCase{"4278190080", false, 0x12345678u},  // past atoi's range
                                           NumberCase{"+5", false, 0x12345678u},
                                           NumberCase{"12px", false, 0x12345678u},
                                           NumberCase{" 12", false, 0x12345678u},
                                           NumberCase{"caption", false, 0x12345678u},
                                           NumberCase{"", false, 0x12345678u}));

struct ParseCase {
    const char* text;
    uint32_t value;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.text); }

class ColorParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ColorParseTest, StrtoulWithBaseDetectionIn32Bits)
{
    // The parser is called without the IsNumber check, so text that the table above treats as a
    // name, such as a leading plus or blank, still yields a value here.
    EXPECT_EQ(GetParam().value, ParseColorNumber(GetParam().text)) << GetParam().text;
}

// Values past 32 bits stick at 0xFFFFFFFF instead of wrapping: 0x100000000 would otherwise give 0.
// A minus sign negates within 32 bits, so "-2" is 0xFFFFFFFE. Reading stops at the first unusable
// character: "12abc" gives 12, and "- 5" gives 0 because a blank follows the sign.
INSTANTIATE_TEST_SUITE_P(Rule, ColorParseTest,
                         ::testing::Values(ParseCase{"0x80FF0000", 0x80FF0000u}, ParseCase{"0xffffffff", 0xFFFFFFFFu},
                                           ParseCase{"0x100000000", 0xFFFFFFFFu}, ParseCase{"0777", 511u},
                                           ParseCase{"4294967295", 0xFFFFFFFFu}, ParseCase{"4294967296", 0xFFFFFFFFu},
                                           ParseCase{"99999999999999999999999", 0xFFFFFFFFu},
                                           ParseCase{"-2", 0xFFFFFFFEu}, ParseCase{"+16", 16u},
                                           ParseCase{"  0x10", 16u}, ParseCase{"0x", 0u}, ParseCase{"12abc", 12u},
                                           ParseCase{"", 0u}, ParseCase{"red", 0u}, ParseCase{"--5", 0u},
                                           ParseCase{"- 5", 0u}));

// googletest builds a new fixture for each test, so loaded sets, the current set and the name
// prefix do not carry over.
class ColorSetTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test loads it.
        std::ofstream(folder_.DataFile(name)) << text;
    }
    enginetest::ScratchFolder folder_;
    ColorManager colors_;
};

TEST_F(ColorSetTest, LoadsEverySetAndSelectsTheFirstByName)
{
    // "zeta" stands first in the file, so a selection by file order would give a different caption
    // from a selection by name.
    Write("gui/colors_a.xml",
          "<colors><colorset name='zeta'><alias name='caption' color='0xFF0000FF'/></colorset>"
          "<colorset name='alpha'><alias name='caption' color='0xFF00FF00'/>"
          "<alias name='caption' color='0xFF112233'/><alias name='octal' color='010'/>"
          "<alias name='bad' color='green'/><other name='x' color='1'/></colorset>"
          "<ignored name='beta'/></colors>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_a.xml"));
    ASSERT_NE(nullptr, colors_.GetColorSet("alpha"));
    ASSERT_NE(nullptr, colors_.GetColorSet("zeta"));
    EXPECT_EQ(nullptr, colors_.GetColorSet("beta"));
    // "alpha" sorts first; a later alias of a name replaces the earlier one.
    EXPECT_EQ(0xFF112233u, colors_.GetColor("caption", 0));
    EXPECT_EQ(8u, colors_.GetColorSet("alpha")->at("octal"));
    // A colour that is not a number is stored as 0, not dropped; at() would throw if the alias
    // were absent.
    EXPECT_EQ(0u, colors_.GetColorSet("alpha")->at("bad"));
    EXPECT_EQ(0u, colors_.GetColorSet("alpha")->count("x"));
    EXPECT_TRUE(colors_.SelectColorSet("zeta"));
    EXPECT_EQ(0xFF0000FFu, colors_.GetColor("caption", 0));
    // A failed selection also clears the current set: the next lookup returns its default 7, not
    // zeta's 0xFF0000FF.
    EXPECT_FALSE(colors_.SelectColorSet("nothing"));
    EXPECT_EQ(7u, colors_.GetColor("caption", 7));
}

TEST_F(ColorSetTest, ASecondSetOfTheSameNameReplacesTheFirst)
{
    Write("gui/colors_b.xml",
          "<colors><colorset name='main'><alias name='a' color='1'/><alias name='b' color='2'/></colorset>"
          "<colorset name='main'><alias name='a' color='3'/></colorset></colors>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_b.xml"));
    // The second "main" is not merged into the first: "a" becomes 3, and "b", which it lacks,
    // falls back to the default.
    EXPECT_EQ(3u, colors_.GetColor("a", 0));
    EXPECT_EQ(99u, colors_.GetColor("b", 99));
}

TEST_F(ColorSetTest, TheNotFoundMarkerCountsAsMissing)
{
    Write("gui/colors_c.xml",
          "<colors><colorset name='m'><alias name='marker' color='0x00010203'/>"
          "<alias name='hint_marker' color='0xFF445566'/></colorset></colors>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_c.xml"));
    EXPECT_EQ(0xABu, colors_.GetColor("marker", 0xAB));
    colors_.SetNamePrefix("hint_");
    // The prefix is set after loading and still takes effect, so it is applied at lookup. The
    // plain alias holds the marker value, so the search goes on to "hint_marker".
    EXPECT_EQ(0xFF445566u, colors_.GetColor("marker", 0xAB));
}

TEST_F(ColorSetTest, ThePrefixIsASecondLookupName)
{
    Write("gui/colors_d.xml",
          "<colors><colorset name='m'><alias name='hint_caption' color='0xFF010101'/>"
          "<alias name='title' color='0xFF020202'/><alias name='hint_title' color='0xFF030303'/>"
          "</colorset></colors>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_d.xml"));
    EXPECT_EQ(0xDEu, colors_.GetColor("caption", 0xDE));
    colors_.SetNamePrefix("hint_");
    EXPECT_EQ("hint_", colors_.GetNamePrefix());
    EXPECT_EQ(0xFF010101u, colors_.GetColor("caption", 0xDE));
    // The plain name comes first.
    EXPECT_EQ(0xFF020202u, colors_.GetColor("title", 0xDE));
}

TEST_F(ColorSetTest, AMissingFileKeepsThePreviousSets)
{
    Write("gui/colors_e.xml", "<colors><colorset name='m'><alias name='a' color='5'/></colorset></colors>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_e.xml"));
    qvtest::LogCapture log;
    EXPECT_FALSE(colors_.LoadColorSets("/gui/missing_colors.xml"));
    // The set that was current before the failed load is still current, without a new selection.
    EXPECT_EQ(5u, colors_.GetColor("a", 0));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_ERROR, "Unable to load data from file /gui/missing_colors.xml"));
}

TEST_F(ColorSetTest, AFileWithoutSetsLeavesNoneCurrent)
{
    Write("gui/colors_f.xml", "<colors><colorset name='m'><alias name='a' color='5'/></colorset></colors>");
    Write("gui/colors_g.xml", "<colors/>");
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_f.xml"));
    // A readable file without sets counts as a successful load and still drops the old sets,
    // unlike a missing file, which leaves them in place.
    ASSERT_TRUE(colors_.LoadColorSets("/gui/colors_g.xml"));
    EXPECT_EQ(nullptr, colors_.GetColorSet("m"));
    EXPECT_EQ(9u, colors_.GetColor("a", 9));
}

}  // namespace
