// Launch starts real programs: a probe copied into a folder of its own reports
// its arguments, working folder, standard output and elevation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestFolders.h"
#include "core/Launch.h"
#include "platform/Administrator.h"
#include "platform/ElevationContract.h"
#include "platform/Launch.h"
#include "platform/Paths.h"
#include "platform/Seam.h"
#include "platform/WinError.h"
#include "tests/support/FakeAdminCheck.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own copy of the probe, in a folder whose name holds a blank. Settings reach
// the probe through the environment it inherits, and its answer comes back as the report file.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programFolder_ = temp_.path() + "/Program Folder";
        fs::create_directories(programFolder_);
        program_ = programFolder_ + "/probe.exe";
        fs::copy_file(LAUNCH_PROBE, program_);
        report_ = temp_.path() + "/report.txt";
        setenv("QV_PROBE_OUT", report_.c_str(), 1);
        // With this left set, the probe would stay alive after its report until the named file
        // appeared.
        unsetenv("QV_PROBE_HOLD");
        unsetenv(platform::kElevationHelperVariable);
        unsetenv("FAKE_ELEVATION_ANSWER");
        // The tests' own working folder is elsewhere, so the program's folder
        // can only come from Launch.
        ASSERT_EQ(0, chdir(temp_.path().c_str()));
        // The log belongs to the whole process, so lines of earlier tests would upset the checks
        // that count them.
        ClearLogLines();
    }
    // gtest calls this before the fixture's members are destroyed, so the process has left the
    // test's folder by the time temp_ goes away.
    void TearDown() override
    {
        unsetenv(platform::kElevationHelperVariable);
        (void)chdir("/");
    }

    std::string WindowsPath() const { return platform::FromNative(program_); }

    // Launch can return before the probe has written anything, so this waits for the file. The
    // probe writes under a temporary name and renames it at the end, hence a report that exists is
    // complete. If none comes, the check fails but the test goes on with an empty report.
    ProbeReport WaitForReport()
    {
        EXPECT_TRUE(WaitForFile(report_)) << "the program never ran";
        return ReadProbeReport(report_);
    }

    qvtest::TempDir temp_{"qv-launch"};
    std::string programFolder_;
    std::string program_;
    std::string report_;
};

struct SplitCase {
    const char* parameters;
    std::vector<std::string> expected;
};

TEST_F(LaunchTest, ProgramReceivesParametersSplitAsWindowsDoes)
{
    // The probe reports its argv from index 1, so the comparison covers what the new process
    // really received. In the last row two backslashes and a quote become one backslash and open a
    // quoted stretch, which gives the single argument a\b c.
    const SplitCase cases[] = {
        {"", {}},
        {"-x", {"-x"}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"with blank\" plain", {"with blank", "plain"}},
        {"\"$(touch pwned)\" ;rm -rf x |cat `id`", {"$(touch pwned)", ";rm", "-rf", "x", "|cat", "`id`"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        // A report left by the previous case would satisfy the wait at once and be compared with
        // this case's arguments.
        std::remove(report_.c_str());
        ASSERT_TRUE(Launch(WindowsPath(), c.parameters, false, false));
        ProbeReport report = WaitForReport();
        EXPECT_EQ(c.expected, report.args);
    }
    // No shell ever saw the text.
    EXPECT_FALSE(fs::exists(temp_.path() + "/pwned"));
    // The program starts in its own folder, so a shell run there would create the file here.
    EXPECT_FALSE(fs::exists(programFolder_ + "/pwned"));
}

// SetUp made temp_ the working folder, so the relative paths resolve there. Looked up only after
// entering the program's folder, they would point at Program Folder/Program Folder/probe.exe.
TEST_F(LaunchTest, WorkingFolderIsTheProgramsFolder)
{
    // A relative path (a relative install folder in the registry gives one) is
    // the caller's: it names the same program after the start enters its folder.
    for (const std::string& path : {WindowsPath(), std::string("Program Folder\\probe.exe"),
                                    std::string(".\\Program Folder\\probe.exe")}) {
        SCOPED_TRACE(path);
        std::remove(report_.c_str());
        uint32_t error = 0;
        ASSERT_TRUE(Launch(path, "", false, true, true, &error)) << error;
        ProbeReport report = WaitForReport();
        EXPECT_EQ(programFolder_, report.values["cwd"]);
    }
}

TEST_F(LaunchTest, HiddenProgramWritesToNullShownInherits)
{
    const struct {
        bool show;
        const char* stdoutTarget;
    } cases[] = {{false, "null"}, {true, "other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        std::remove(report_.c_str());
        ASSERT_TRUE(Launch(WindowsPath(), "", false, c.show));
        ProbeReport report = WaitForReport();
        EXPECT_EQ(c.stdoutTarget, report.values["stdout"]);
        // A session of its own: it outlives us like a program the shell started.
        EXPECT_EQ(report.values["pid"], report.values["sid"]);
    }
}

TEST_F(LaunchTest, LogLineShowsParametersUnlessTold)
{
    // The test creates no such program and ignores both results: the line is due even for a start
    // that fails.
    const std::string path = "C:\\a\\b.exe";
    Launch(path, "-x", false, true);
    Launch(path, "-x", false, true, false);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Trying launch C:\\a\\b.exe (as_admin=false), parameters: <-x>", lines[0]);
    EXPECT_EQ("Trying launch C:\\a\\b.exe (as_admin=false), parameters: <>", lines[1]);
}

TEST_F(LaunchTest, HiddenParametersStillReachTheProgram)
{
    ASSERT_TRUE(Launch(WindowsPath(), "secret-token", false, false, false));
    EXPECT_EQ(std::vector<std::string>{"secret-token"}, WaitForReport().args);
    for (const std::string& line : LogLines()) EXPECT_EQ(std::string::npos, line.find("secret-token"));
}

TEST_F(LaunchTest, FailuresReportWindowsErrors)
{
    const std::string notExecutable = programFolder_ + "/readme.txt";
    // A file made by a stream has no execute bit, and even root cannot run a file with none.
    std::ofstream(notExecutable) << "text";
    const struct {
        std::string path;
        uint32_t error;
        size_t logLines;
    } cases[] = {
        {platform::FromNative(programFolder_ + "/missing.exe"), platform::kErrorFileNotFound, 1},
        {platform::FromNative(notExecutable), platform::kErrorAccessDenied, 1},
        {platform::FromNative(programFolder_), platform::kErrorFileNotFound, 1},  // a folder is no program
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ClearLogLines();
        uint32_t error = 0;
        EXPECT_FALSE(Launch(c.path, "", false, false, true, &error));
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.logLines, LogLines().size());
    }
}

TEST_F(LaunchTest, FinishedProgramIsReaped)
{
    ASSERT_TRUE(Launch(WindowsPath(), "", false, false));
    const std::string proc = "/proc/" + WaitForReport().values["pid"];
    // Once the probe has exited its process entry goes away only when it has
    // been reaped; a zombie would stay until we exit.
    EXPECT_TRUE([&] {
        // At most 6000 looks 10 ms apart, about 60 seconds, before the entry counts as stuck.
        for (int i = 0; i < 6000; ++i) {
            if (!fs::exists(proc)) return true;
            usleep(10000);
        }
        return false;
    }());
}

struct ElevationCase {
    const char* name;
    bool helperConfigured;
    const char* answer;
    bool administrator;
    bool started;
    uint32_t error;
    // Whether the probe must find the test's own user id in QV_ELEVATED_FOR_UID; otherwise the
    // variable must be absent or empty.
    bool namesUser;
};

TEST_F(LaunchTest, ElevatedStartFollowsTheHelpersAnswer)
{
    const ElevationCase cases[] = {
        {"helper allows", true, "allow", false, true, platform::kErrorSuccess, true},
        {"user refuses", true, "refuse", false, false, platform::kErrorCancelled, false},
        {"helper fails", true, "broken", false, false, platform::kErrorAccessDenied, false},
        {"no helper, administrator", false, "", true, true, platform::kErrorSuccess, false},
        {"no helper, standard user", false, "", false, false, platform::kErrorCancelled, false},
    };
    for (const ElevationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(report_.c_str());
        // Declared ahead of the seam, so the fake is destroyed after it.
        qvtest::FakeAdminCheck admin(c.administrator);
        platform::ScopedSeam<platform::AdminCheck> seam(admin);
        if (c.helperConfigured) {
            setenv(platform::kElevationHelperVariable, FAKE_ELEVATION_HELPER, 1);
            setenv("FAKE_ELEVATION_ANSWER", c.answer, 1);
        } else {
            unsetenv(platform::kElevationHelperVariable);
        }
        EXPECT_EQ(c.helperConfigured, platform::CanElevate());
        ClearLogLines();
        // No case expects this value, so a success row passes only if Launch itself stores
        // kErrorSuccess.
        uint32_t error = 12345;
        EXPECT_EQ(c.started, Launch(WindowsPath(), "-elevated", true, false, true, &error));
        EXPECT_EQ(c.error, error);
        ASSERT_FALSE(LogLines().empty());
        EXPECT_NE(std::string::npos, LogLines()[0].find("(as_admin=true)"));
        // A refused start writes no report; waiting for one would run into the 60 second limit and
        // fail.
        if (!c.started) continue;
        ProbeReport report = WaitForReport();
        EXPECT_EQ(std::vector<std::string>{"-elevated"}, report.args);
        EXPECT_EQ(programFolder_, report.values["cwd"]);
        EXPECT_EQ(c.namesUser ? std::to_string(getuid()) : "", report.values["elevated_for"]);
    }
}

}  // namespace
