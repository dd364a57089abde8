#include <gtest/gtest.h>

#include <regex>
#include <ostream>

#include "core/SystemInfo.h"
#include "platform/SystemFacts.h"
#include "tests/support/LogCapture.h"

namespace {

class FakeFacts : public platform::SystemFacts {
public:
    bool Os(platform::OsFacts& facts) override
    {
        facts = os;
        return osKnown;
    }
    std::string ComputerName() override { return "BUILDBOX"; }
    std::string LocaleName() override { return locale; }
    platform::ProcessorFacts Processor() override { return cpu; }
    bool Memory(platform::MemoryFacts& facts) override
    {
        facts = memory;
        return true;
    }

    bool osKnown = true;
    platform::OsFacts os{"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64", "x86_64"};
    std::string locale = "en_US.UTF-8";
    platform::ProcessorFacts cpu{"GenuineIntel", "Intel64 Family 6 Model 158 Stepping 10", 3400};
    platform::MemoryFacts memory{8ull << 30, 3ull << 29, 10ull << 30, 7ull << 30};
};

class SystemInfoTest : public ::testing::Test {
protected:
    FakeFacts facts;
    platform::ScopedSeam<platform::SystemFacts> seam{facts};
};

TEST_F(SystemInfoTest, BannerLinesInOrder)
{
    qvtest::CapturingTarget target;
    WriteLogBanner(target);
    const std::string dashes(68, '-');
    const std::vector<std::string> expected = {
        dashes,
        "OS: Debian GNU/Linux 12 (bookworm) (Build Linux 6.1.0-18-amd64 x86_64)",
        "Computer: BUILDBOX",
        "Language: English (United States)",
        "Processor: GenuineIntel, Intel64 Family 6 Model 158 Stepping 10, ~3400 Mhz",
        "Memory status: physical 8192.0 mb (available 1536.0 mb), virtual 10240.0 mb (available 7168.0 mb)",
        "Framework compiled at " + GetBuildDateText(),
        dashes,
    };
    ASSERT_EQ(target.all.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(target.all[i].level, LOG_LEVEL_SECTION);
        EXPECT_EQ(target.all[i].title, expected[i]);
    }
    EXPECT_TRUE(std::regex_match(GetBuildDateText(), std::regex(R"([A-Z][a-z]{2} [ 1-3]\d \d{4})")));
}

TEST_F(SystemInfoTest, OsTextFallsBackToUnknown)
{
    facts.osKnown = false;
    EXPECT_EQ(GetOSVersionText(), "Unknown");
}

TEST_F(SystemInfoTest, OsTextWithoutOsRelease)
{
    facts.os.prettyName.clear();
    EXPECT_EQ(GetOSVersionText(), "Linux (Build Linux 6.1.0-18-amd64 x86_64)");
}

TEST_F(SystemInfoTest, UnreadableProcessorValuesStayEmpty)
{
    facts.cpu = platform::ProcessorFacts();
    EXPECT_EQ(GetProcessorText(), ", , ~0 Mhz");
}

TEST_F(SystemInfoTest, MemoryFiguresHaveOneDecimal)
{
    facts.memory = {1572864, 104857, 0, 0};
    EXPECT_EQ(GetMemoryStatusText(), "physical 1.5 mb (available 0.1 mb), virtual 0.0 mb (available 0.0 mb)");
}

struct LanguageCase {
    const char* locale;
    const char* name;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.locale; }

class LanguageNameTest : public SystemInfoTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageNameTest, LocaleBecomesLanguageAndCountry)
{
    facts.locale = GetParam().locale;
    EXPECT_EQ(GetSystemLanguageName(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageNameTest,
                         ::testing::Values(LanguageCase{"en_US.UTF-8", "English (United States)"},
                                           LanguageCase{"ru_RU.CP1251", "Russian (Russia)"},
                                           LanguageCase{"de_AT@euro", "German (Austria)"},
                                           LanguageCase{"fr", "French"},
                                           LanguageCase{"pt_XX", "Portuguese (XX)"},
                                           LanguageCase{"tlh_QO", "tlh_QO"},
                                           LanguageCase{"C", "English"},
                                           LanguageCase{"POSIX", "English"},
                                           LanguageCase{"C.UTF-8", "English"}));

// The real machine's facts: every line is there and filled where Linux tells.
TEST(SystemInfoOnThisMachine, TextsAreFilled)
{
    EXPECT_NE(GetOSVersionText(), "Unknown");
    EXPECT_FALSE(GetComputerNameText().empty());
    EXPECT_FALSE(GetSystemLanguageName().empty());
    EXPECT_TRUE(std::regex_match(GetMemoryStatusText(),
                                 std::regex(R"(physical [1-9]\d*\.\d mb \(available \d+\.\d mb\), virtual \d+\.\d mb \(available \d+\.\d mb\))")))
        << GetMemoryStatusText();
    EXPECT_TRUE(std::regex_match(GetProcessorText(), std::regex(R"(.*, .*, ~\d+ Mhz)"))) << GetProcessorText();
}

}  // namespace
