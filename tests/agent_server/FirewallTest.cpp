// The firewall's authorized applications over the platform's list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "agent/WindowsFirewall.h"
#include "core/Log.h"
#include "platform/Administrator.h"
#include "platform/Firewall.h"
#include "tests/protocol/ProtocolSupport.h"
#include "tests/support/FakeAdminCheck.h"
#include "tests/support/TempDir.h"

namespace {

// Checks how a result code is turned into text and how the firewall wrapper reads and changes a
// list file. The fixture points an environment variable at a path in a fresh temporary folder. A
// test first puts there the list it wants, or none, and sets its mode, then constructs the
// wrapper, since a bad list already shows in IsInitialized. It then asks or adds, and compares the
// answers, the file's exact bytes and the recorded warnings.
struct HResultCase {
    platform::HRESULT value;
    const char* text;
};

void PrintTo(const HResultCase& c, std::ostream* os) { *os << c.text; }

class HResultText : public ::testing::TestWithParam<HResultCase> {};

TEST_P(HResultText, IsSignExtendedHexadecimal)
{
    EXPECT_EQ(Tools::FormatHResult(GetParam().value), GetParam().text);
}

// The first two values are negative as 32-bit numbers, so widening them to 64 bits fills the upper
// half with ones: 0x80070005 prints as 0xFFFFFFFF80070005. 0x7FFFFFFF is the largest positive
// value and keeps its eight digits.
INSTANTIATE_TEST_SUITE_P(Values, HResultText,
                         ::testing::Values(HResultCase{platform::E_ACCESSDENIED, "0xFFFFFFFF80070005"},
                                           HResultCase{platform::E_FAIL, "0xFFFFFFFF80004005"},
                                           HResultCase{platform::S_OK, "0x0"},
                                           HResultCase{platform::S_FALSE, "0x1"},
                                           HResultCase{0x7FFFFFFF, "0x7FFFFFFF"}));

class Firewall : public ::testing::Test {
protected:
    void SetUp() override { setenv(platform::kFirewallListVariable, list.c_str(), 1); }
    // Later tests in the same process must not be led to a path in a folder that is deleted.
    void TearDown() override { unsetenv(platform::kFirewallListVariable); }

    qvtest::TempDir dir{"qv-firewall"};
    std::string list = dir / "lists/authorized";
    protocol_test::LogRecorder log;
    const std::string agent = "z:\\home\\u\\quarvel\\update\\quarvel update agent.exe";
};

TEST_F(Firewall, UnlistedProgramIsAnsweredAsNotEnabledAndThenAdded)
{
    Tools::WindowsFirewall firewall;
    ASSERT_TRUE(firewall.IsInitialized());
    // Starts as the opposite of the expected answer, so the false below must come from the call.
    bool enabled = true;
    EXPECT_TRUE(firewall.Application_IsEnabled(agent, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(firewall.Application_Add(agent, "Quarvel Update Agent"));
    EXPECT_EQ(qvtest::ReadFile(list), "1\tQuarvel Update Agent\t" + agent + "\n");
    // Paths compare as Windows paths do.
    EXPECT_TRUE(firewall.Application_IsEnabled("Z:\\HOME\\U\\Quarvel\\Update\\Quarvel Update Agent.exe", enabled));
    EXPECT_TRUE(enabled);
    struct stat st {};
    ASSERT_EQ(stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Firewall, AlreadyEnabledProgramIsNotAddedAgain)
{
    // The name differs from the one added below, so a rewritten or doubled entry would show in the
    // comparison.
    qvtest::WriteFile(list, "1\tOther name\t" + agent + "\n");
    chmod(list.c_str(), 0644);
    Tools::WindowsFirewall firewall;
    EXPECT_TRUE(firewall.Application_Add(agent, "Quarvel Update Agent"));
    EXPECT_EQ(qvtest::ReadFile(list), "1\tOther name\t" + agent + "\n");
}

TEST_F(Firewall, ListedButDisabledIsAnsweredAndEnabledByAdding)
{
    qvtest::WriteFile(list, "0\tQuarvel Update Agent\t" + agent + "\n");
    chmod(list.c_str(), 0644);
    Tools::WindowsFirewall firewall;
    bool enabled = true;
    EXPECT_TRUE(firewall.Application_IsEnabled(agent, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(firewall.Application_Add(agent, "Quarvel Update Agent"));
    EXPECT_EQ(qvtest::ReadFile(list), "1\tQuarvel Update Agent\t" + agent + "\n");
}

TEST_F(Firewall, OnlyAnAdministratorChangesTheList)
{
    qvtest::FakeAdminCheck ordinary(false);
    // Declared after the fake, so the seam is lifted before the object it points to is destroyed.
    platform::ScopedSeam<platform::AdminCheck> seam(ordinary);
    Tools::WindowsFirewall firewall;
    EXPECT_FALSE(firewall.Application_Add(agent, "Quarvel Update Agent"));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Tools::WindowsFirewall::Application_Add: Add failed: 0xFFFFFFFF80070005"));
    EXPECT_FALSE(qvtest::FileExists(list));
}

TEST_F(Firewall, ListOthersCouldWriteIsNotBelievedAndBothQuestionsFail)
{
    // The line has the same form as the ones accepted above; the mode 0666 set next is what makes
    // the list refused.
    qvtest::WriteFile(list, "1\tForged\t" + agent + "\n");
    chmod(list.c_str(), 0666);
    Tools::WindowsFirewall firewall;
    EXPECT_FALSE(firewall.IsInitialized());
    bool enabled = false;
    EXPECT_FALSE(firewall.Application_IsEnabled(agent, enabled));
    EXPECT_FALSE(firewall.Application_Add(agent, "Quarvel Update Agent"));
    const std::string text = "Instance is not initialized! Try to call Initialize() manually.";
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Tools::WindowsFirewall::Application_IsEnabled: " + text));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Tools::WindowsFirewall::Application_Add: " + text));
}

TEST_F(Firewall, ListThatIsAFolderCannotBeRead)
{
    mkdir((dir / "lists").c_str(), 0755);
    // Mode 0755 gives others no write access, so the refusal comes from the path being a folder.
    mkdir(list.c_str(), 0755);
    Tools::WindowsFirewall firewall;
    EXPECT_FALSE(firewall.IsInitialized());
}

}  // namespace
