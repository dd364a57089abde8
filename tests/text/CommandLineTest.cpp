/*
 * Tests how a command line is split into arguments, and what the program reports about its own
 * arguments and working folder. The splitting cases are pure text, others compare with what the
 * running system says through /proc and getcwd, and one replaces the process with a fixed fake.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/TextUtils.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    struct Case {
        std::string line;
        Args args;
    };
    // In the row with three opening quotes, the first opens the quoted part, the next two give one
    // literal quote and close it, and the quote after the a opens a part that the end of the line
    // finishes: the argument is "a with its quote in front.
    const Case cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"prog  \t a\t\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -debug", {"C:\\Program Files\\x.exe", "-debug"}},
        {"\"C:\\dir\\\" next", {"C:\\dir\\", "next"}},  // no backslash rules in the program name
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \\\"x", {"prog", "\"x"}},                 // 2n+1 backslashes: n and a quote
        {"prog \\\\\"a b\"", {"prog", "\\a b"}},         // 2n backslashes: n, then the quote opens
        {"prog a\\\\b", {"prog", "a\\\\b"}},              // backslashes before anything else stay
        {"prog C:\\dir\\", {"prog", "C:\\dir\\"}},
        {"prog \"a\"\"b c\"", {"prog", "a\"b", "c"}},     // "" inside quotes: a quote, and the quotes end
        {"prog \"\"\"a\"", {"prog", "\"a"}},
        {"prog", {"prog"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(SplitCommandLine, ParametersAloneUseTheArgumentRulesThroughout)
{
    // The first word is an ordinary argument here, so \" inside it is a literal quote; as a
    // program name, the word would have ended at that quote.
    EXPECT_EQ(platform::SplitCommandLineArguments("\"a b\\\" c\" d"), (Args{"a b\" c", "d"}));
    EXPECT_EQ(platform::SplitCommandLineArguments("  "), Args{});
    EXPECT_EQ(platform::SplitCommandLineArguments("token123"), Args{"token123"});
}

TEST(CommandLineArgs, StartWithTheCanonicalPathOfTheRunningProgram)
{
    char self[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const Args args = GetCommandLineArgs();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], platform::FromNative(self));
    EXPECT_EQ(args[0].rfind("Z:\\", 0), 0u);
    // gtest is run with its filter options: the arguments follow as given.
    bool sawGtestOption = false;
    for (size_t i = 1; i < args.size(); ++i) sawGtestOption |= args[i].rfind("--gtest", 0) == 0;
    // Holds only when the test program was started with at least one --gtest option.
    EXPECT_TRUE(sawGtestOption);
}

// A process with fixed answers, none of which can come from the real test run.
class FixedProcess : public platform::ProcessInfo {
public:
    Args CommandLineArgs() override { return {"Z:\\opt\\launcher", "-debug"}; }
    std::string ExecutablePath() override { return "Z:\\opt\\launcher"; }
    std::string WorkingFolder() override { return "Z:\\opt"; }
    bool SetWorkingFolder(const std::string&) override { return false; }
};

TEST(CommandLineArgs, ComeFromTheProcessSeam)
{
    FixedProcess process;
    // Declared after the fake, so that it is destroyed first and never outlives the object it
    // refers to.
    platform::ScopedSeam<platform::ProcessInfo> seam(process);
    EXPECT_EQ(GetCommandLineArgs(), (Args{"Z:\\opt\\launcher", "-debug"}));
}

TEST(WorkingFolder, IsTheWindowsFormOfTheCurrentFolder)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // No fake is installed here, so this asks the default implementation.
    EXPECT_EQ(platform::Seam<platform::ProcessInfo>::Get().WorkingFolder(), platform::FromNative(cwd));
}

}  // namespace
