/*
 * Checks the texts that describe the machine and the banner that writes them to a log target.
 * Fixture tests put FakeFacts behind the platform seam, change one of its fields and compare the
 * exact text that comes out. The processor test adds a second seam with a fake registry, and the
 * last test runs without a seam on the real machine, so it can check only the shape of the texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <ostream>

#include "core/Log.h"
#include "core/SystemInfo.h"
#include "platform/Registry.h"
#include "platform/SystemFacts.h"
#include "tests/support/LogCapture.h"

namespace {

// Answers from its public fields, so a test sets a field before it calls the function under test.
class FakeFacts : public platform::SystemFacts {
public:
    // The facts are filled even when osKnown is false, so a caller must go by the return value and
    // not by the contents.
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
    // In the order physical total, physical available, virtual total, virtual available. For
    // example 3 << 29 bytes is 1.5 GiB, which the banner shows as 1536.0 mb.
    platform::MemoryFacts memory{8ull << 30, 3ull << 29, 10ull << 30, 7ull << 30};
};

class SystemInfoTest : public ::testing::Test {
protected:
    FakeFacts facts;
    // Declared after facts, so the seam is taken away before the object it refers to is destroyed.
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
    // A fatal check, because the loop below indexes target.all by the expected size.
    ASSERT_EQ(target.all.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(target.all[i].level, LOG_LEVEL_SECTION);
        EXPECT_EQ(target.all[i].title, expected[i]);
    }
    // The banner comparison calls the same function for its expected line, so only this checks the
    // date's form. A one-digit day is padded with a space, as in "Jan  5 2024".
    EXPECT_TRUE(std::regex_match(GetBuildDateText(), std::regex(R"([A-Z][a-z]{2} [ 1-3]\d \d{4})")));
}

TEST_F(SystemInfoTest, OsTextFallsBackToUnknown)
{
    facts.osKnown = false;
    EXPECT_EQ(GetOSVersionText(), "Unknown");
}

TEST_F(SystemInfoTest, OsTextWithoutOsRelease)
{
    // Without a pretty name the text starts with plain "Linux", and the build part in brackets
    // stays as it was.
    facts.os.prettyName.clear();
    EXPECT_EQ(GetOSVersionText(), "Linux (Build Linux 6.1.0-18-amd64 x86_64)");
}

TEST_F(SystemInfoTest, UnreadableProcessorValuesStayEmpty)
{
    // Empty strings and a zero speed still leave the separators and the "~0 Mhz" in place.
    facts.cpu = platform::ProcessorFacts();
    EXPECT_EQ(GetProcessorText(), ", , ~0 Mhz");
}

// A machine key store that holds only what a test puts in it.
class FakeMachineRegistry : public platform::Registry {
public:
    struct Value {
        uint32_t type;
        std::string data;
    };
    // The path is recorded before the outcome is decided, so a failed open shows up in opened too.
    platform::LSTATUS OpenKey(platform::HKEY parent, const std::string& subKey, platform::REGSAM,
                              platform::HKEY* result) override
    {
        opened.push_back(subKey);
        if (parent != platform::HKEY_LOCAL_MACHINE || !hasKey) return platform::ERROR_FILE_NOT_FOUND;
        *result = kKey;
        return platform::ERROR_SUCCESS;
    }
    // Writing calls are refused, so the values can change only through the test.
    platform::LSTATUS CreateKey(platform::HKEY, const std::string&, platform::REGSAM, platform::HKEY*,
                                uint32_t*) override
    {
        return platform::ERROR_ACCESS_DENIED;
    }
    // On entry *size is the room in the caller's buffer, on success the bytes copied. A value that
    // is too long gives ERROR_MORE_DATA with nothing copied and *size unchanged, though *type is
    // already set.
    platform::LSTATUS QueryValue(platform::HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                                 uint32_t* size) override
    {
        auto it = values.find(name);
        if (key != kKey || it == values.end()) return platform::ERROR_FILE_NOT_FOUND;
        *type = it->second.type;
        if (it->second.data.size() > *size) return platform::ERROR_MORE_DATA;
        *size = static_cast<uint32_t>(it->second.data.size());
        std::copy(it->second.data.begin(), it->second.data.end(), data);
        return platform::ERROR_SUCCESS;
    }
    platform::LSTATUS SetValue(platform::HKEY, const std::string&, uint32_t, const uint8_t*, uint32_t) override
    {
        return platform::ERROR_ACCESS_DENIED;
    }
    platform::LSTATUS DeleteValue(platform::HKEY, const std::string&) override { return platform::ERROR_ACCESS_DENIED; }
    platform::LSTATUS CloseKey(platform::HKEY) override { return platform::ERROR_SUCCESS; }

    // An opaque handle that is compared and never dereferenced here.
    inline static platform::HKEY const kKey = reinterpret_cast<platform::HKEY>(static_cast<uintptr_t>(0x1000));
    bool hasKey = true;
    std::map<std::string, Value> values;
    std::vector<std::string> opened;
};

// The processor line is read from the machine's processor key, as on Windows.
TEST_F(SystemInfoTest, ProcessorTextComesFromTheProcessorKey)
{
    FakeMachineRegistry registry;
    platform::ScopedSeam<platform::Registry> registrySeam{registry};
    // The explicit length keeps the closing zero as part of the data: 12 letters and the zero make
    // 13. The expected text must come out without it.
    const std::string vendor("AuthenticAMD\0", 13);
    // Low byte first: 0x10 + 0x0e * 256 = 16 + 3584. The length of 4 keeps the two zero bytes.
    const std::string clock("\x10\x0e\0\0", 4);  // 3600
    struct Case {
        const char* name;
        bool hasKey;
        std::map<std::string, FakeMachineRegistry::Value> values;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"every value", true,
         {{"VendorIdentifier", {platform::REG_SZ, vendor}},
          {"Identifier", {platform::REG_SZ, std::string("AMD64 Family 25\0", 16)}},
          {"~Mhz", {platform::REG_DWORD, clock}}},
         "AuthenticAMD, AMD64 Family 25, ~3600 Mhz"},
        {"no key", false, {}, ", , ~0 Mhz"},
        {"values of the wrong type or too long stay empty", true,
         {{"VendorIdentifier", {platform::REG_DWORD, clock}},
          {"Identifier", {platform::REG_SZ, std::string(300, 'x')}},
          {"~Mhz", {platform::REG_SZ, vendor}}},
         ", , ~0 Mhz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry.hasKey = c.hasKey;
        registry.values = c.values;
        // One registry serves all cases, so the record is emptied to let the check below demand
        // exactly one open per call. The fixture's Intel facts stay installed, yet the expected
        // texts come from the registry values.
        registry.opened.clear();
        EXPECT_EQ(GetProcessorText(), c.text);
        EXPECT_EQ(registry.opened, std::vector<std::string>{"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"});
    }
}

TEST_F(SystemInfoTest, MemoryFiguresHaveOneDecimal)
{
    // 1572864 / 1048576 is exactly 1.5, while 104857 / 1048576 is just under 0.1 and shows the
    // rounding.
    facts.memory = {1572864, 104857, 0, 0};
    EXPECT_EQ(GetMemoryStatusText(), "physical 1.5 mb (available 0.1 mb), virtual 0.0 mb (available 0.0 mb)");
}

struct LanguageCase {
    const char* locale;
    const char* name;
};

// GoogleTest finds this by argument type and uses it to print the parameter.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.locale; }

// WithParamInterface adds the parameter to a fixture that already derives from Test, which keeps
// the facts seam.
class LanguageNameTest : public SystemInfoTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageNameTest, LocaleBecomesLanguageAndCountry)
{
    facts.locale = GetParam().locale;
    EXPECT_EQ(GetSystemLanguageName(), GetParam().name);
}

// An encoding after the dot or a modifier after the @ is ignored. An unknown country keeps its
// code, an unknown language gives the locale back whole, and C and POSIX count as English.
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
    // TEST instead of TEST_F leaves the fake facts out.
    EXPECT_NE(GetOSVersionText(), "Unknown");
    EXPECT_FALSE(GetComputerNameText().empty());
    EXPECT_FALSE(GetSystemLanguageName().empty());
    // Only the physical total has to be above zero, since the other figures may be 0.0.
    EXPECT_TRUE(std::regex_match(GetMemoryStatusText(),
                                 std::regex(R"(physical [1-9]\d*\.\d mb \(available \d+\.\d mb\), virtual \d+\.\d mb \(available \d+\.\d mb\))")))
        << GetMemoryStatusText();
    EXPECT_TRUE(std::regex_match(GetProcessorText(), std::regex(R"(.*, .*, ~\d+ Mhz)"))) << GetProcessorText();
}

}  // namespace
