// A real program crashes on purpose with the reporter installed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <regex>

#include "BuildSettings.h"
#include "tests/crash/CrashTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalUpdateServer.h"

namespace fs = boost::filesystem;

namespace {

// What one run of the child leaves to check. status is the raw wait status, so it has to be read
// with WIFSIGNALED and WTERMSIG and not compared with a plain number.
struct Crash {
    int status = 0;
    std::vector<std::string> boxes;  // captions of the boxes the child was shown
};

class CrashChildTest : public ::testing::Test {
protected:
    crashtest::SessionFolders folders;

    static void SetUpTestSuite()
    {
        // The crashes end in the signals' default action: no core files.
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }

    // Starts crash_child with the kind of crash and the answer to give, gathers the captions it
    // prints, and returns once it has ended. The output is read to its end before the wait, so the
    // list of boxes is complete when the status is taken.
    Crash Run(const std::string& kind, const std::string& answer)
    {
        // Built beside this test.
        std::string program = fs::read_symlink("/proc/self/exe").parent_path().string() + "/crash_child";
        qvtest::ChildProcess child({program, kind, answer});
        Crash crash;
        std::string line;
        while (child.ReadLine(line))
            if (line.rfind("box: ", 0) == 0) crash.boxes.push_back(line.substr(5));
        crash.status = child.Wait();
        return crash;
    }

    // The files of the launcher's storage folder other than its two logs.
    std::vector<std::string> Reports() const
    {
        // The names come in directory order, which is unspecified. The tests therefore assert that
        // there is one name before they use the first.
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folders.Launcher())) {
            std::string name = entry.path().filename().string();
            if (name != "log.txt" && name != "log_engine.txt") names.push_back(name);
        }
        return names;
    }
};

// One crash and its traces in the dump. code is the hexadecimal text after "exception ", and
// signalLine ends in a newline so that nothing may follow the signal's name on its line.
struct KindCase {
    const char* kind;
    int signal;
    const char* code;
    const char* signalLine;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

class CrashKinds : public CrashChildTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CrashKinds, DumpGoesIntoTheZipWithTheLogs)
{
    const KindCase& c = GetParam();
    Crash crash = Run(c.kind, "no");
    // The child must still die of its signal after reporting. A reporter that ended the process
    // with an exit code would fail here.
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.status;
    EXPECT_EQ(WTERMSIG(crash.status), c.signal);
    EXPECT_EQ(crash.boxes, std::vector<std::string>{"Error"});

    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    std::smatch name;
    // The crash time is not fixed in this test, so only the digit pattern is checked. Group 1 is
    // the name without its extension: "crash-launcher-20190219-140509.zip" would give the dump
    // name "crash-launcher-20190219-140509.dmp".
    ASSERT_TRUE(std::regex_match(reports[0], name, std::regex(R"((crash-launcher-\d{8}-\d{6})\.zip)"))) << reports[0];
    std::string dumpName = name[1].str() + ".dmp";

    EXPECT_EQ(crashtest::ModeOf(folders.Launcher(reports[0])), 0600);
    auto entries = crashtest::ReadZip(folders.Launcher(reports[0]));
    ASSERT_EQ(entries.size(), 3u);
    // Indexing with a name the zip lacks yields an empty string, so a missing entry shows up as a
    // failed search and not as an exception.
    EXPECT_NE(entries["log_engine.txt"].find("engine started"), std::string::npos);
    const std::string& dump = entries[dumpName];
    EXPECT_NE(dump.find(std::string("exception ") + c.code + "\n"), std::string::npos) << dump.substr(0, 300);
    EXPECT_NE(dump.find(c.signalLine), std::string::npos);
    EXPECT_NE(dump.find("\n rip "), std::string::npos);
    EXPECT_NE(dump.find("memory map\n"), std::string::npos);
    EXPECT_NE(dump.find("crash_child"), std::string::npos);

    // The crash text is the faulting instruction's address, as the dump has it.
    std::smatch address;
    // The match keeps iterators into dump, so dump has to stay unchanged while address is in use.
    // The same sixteen digits are then looked for in the log.
    ASSERT_TRUE(std::regex_search(dump, address, std::regex("\naddress ([0-9A-F]{16})\n")));
    const std::string& log = entries["log.txt"];
    EXPECT_NE(log.find("##ExeCrashAt[" + address[1].str() + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("Dump File: "), std::string::npos);
    EXPECT_NE(log.find(dumpName), std::string::npos);
    // The zip's own log copy was taken before the report line was written; the
    // log file itself has it.
    std::string logNow = qvtest::ReadFile(folders.Launcher("log.txt"));
    EXPECT_NE(logNow.find("Report File: "), std::string::npos);
    EXPECT_NE(logNow.find(reports[0]), std::string::npos);
}

// The null write and the stack overflow arrive as the same signal 11 and differ only in the code,
// C0000005 against C00000FD. Together they show that the reporter tells the two apart.
INSTANTIATE_TEST_SUITE_P(Cases, CrashKinds,
                         ::testing::Values(KindCase{"null-write", SIGSEGV, "C0000005", "signal 11 SIGSEGV\n"},
                                           KindCase{"stack-overflow", SIGSEGV, "C00000FD", "signal 11 SIGSEGV\n"},
                                           KindCase{"divide-by-zero", SIGFPE, "C0000094", "signal 8 SIGFPE\n"},
                                           KindCase{"illegal-instruction", SIGILL, "C000001D", "signal 4 SIGILL\n"},
                                           KindCase{"bus-error", SIGBUS, "C0000006", "signal 7 SIGBUS\n"}));

TEST_F(CrashChildTest, CrashOnAnotherThreadIsReportedFromThatThread)
{
    Crash crash = Run("thread-null-write", "no");
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    EXPECT_EQ(crash.boxes, std::vector<std::string>{"Error"});
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    auto entries = crashtest::ReadZip(folders.Launcher(reports[0]));
    std::string dump;
    // The dump's name depends on the time of the crash, so it is found by its extension. The
    // length test comes first because size() - 4 would wrap around for a shorter name.
    for (const auto& entry : entries)
        if (entry.first.size() > 4 && entry.first.substr(entry.first.size() - 4) == ".dmp") dump = entry.second;
    std::smatch process, thread;
    ASSERT_TRUE(std::regex_search(dump, process, std::regex("\nprocess (\\d+)\n")));
    ASSERT_TRUE(std::regex_search(dump, thread, std::regex("\nthread (\\d+)\n")));
    // On Linux the main thread's id equals the process id. Two different numbers therefore prove
    // that the dump describes the second thread.
    EXPECT_NE(process[1].str(), thread[1].str());
    EXPECT_NE(dump.find("exception C0000005"), std::string::npos);
}

// The crash of a program running as root for a session user, whose storage
// folder holds links to a file of root's at the dump's name and at the log's:
// the dump takes the next name, the log is left out, root's file is untouched.
TEST_F(CrashChildTest, ElevatedCrashFollowsNoLinkOfTheUsers)
{
    if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    constexpr uid_t kUser = 65534;
    // Both variables must be set before Run, because the child takes them from its environment.
    // The fixed time makes the dump's name predictable, so that a link can be waiting at it.
    testing_support::ScopedEnv elevated(platform::kElevatedForUidVariable, std::to_string(kUser));
    testing_support::ScopedEnv at("QV_TEST_CRASH_TIME", std::string("1550585109"));  // 2019-02-19 14:05:09
    std::string level = folders.temp.path();
    // mkdir makes one level at a time, and each level is handed to the user as it is made. The
    // links below are then planted in a folder that the user owns.
    for (const char* part : {"common", "Quarvel", "Ashgrove 2", "Launcher"}) {
        level += std::string("/") + part;
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0) << level;
        ASSERT_EQ(::chown(level.c_str(), kUser, kUser), 0);
    }
    const std::string roots = folders.temp / "roots-file";
    const std::string rootsBytes = "root's own bytes\n";
    qvtest::WriteFile(roots, rootsBytes);
    ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
    // log_engine.txt gets no link, so the same run shows one log refused and the other still
    // packed.
    for (const char* name : {"crash-launcher-20190219-140509.dmp", "log.txt"})
        ASSERT_EQ(::symlink(roots.c_str(), folders.Launcher(name).c_str()), 0) << name;

    Crash crash = Run("null-write", "no");
    ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.status;
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);

    struct stat st {};
    // stat after the crash catches a change of mode or owner made through a link, which comparing
    // the bytes alone would miss.
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_TRUE(qvtest::ReadFile(roots) == rootsBytes) << "root's file was written";
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);

    // The plain name is taken by the link, so the dump moves on to the name with "-1", and the zip
    // takes the dump's base name along with it.
    const std::string zip = folders.Launcher("crash-launcher-20190219-140509-1.zip");
    // lstat does not follow links, so S_ISREG holds only if the report itself is a regular file at
    // that name.
    ASSERT_EQ(::lstat(zip.c_str(), &st), 0) << "no report at the next name";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, kUser);
    auto entries = crashtest::ReadZip(zip);
    EXPECT_NE(entries["crash-launcher-20190219-140509-1.dmp"].find("exception C0000005"), std::string::npos);
    EXPECT_NE(entries["log_engine.txt"].find("engine started"), std::string::npos);
    EXPECT_EQ(entries.count("log.txt"), 0u);
    for (const auto& entry : entries) EXPECT_EQ(entry.second.find(rootsBytes), std::string::npos) << entry.first;
}

struct OtherCase {
    const char* kind;
    int signal;
};

void PrintTo(const OtherCase& c, std::ostream* os) { *os << c.kind; }

class NotACrash : public CrashChildTest, public ::testing::WithParamInterface<OtherCase> {};

TEST_P(NotACrash, LeavesNoReport)
{
    // Both signals must end the child as usual, without a box and without a file in the storage
    // folder.
    Crash crash = Run(GetParam().kind, "yes");
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), GetParam().signal);
    EXPECT_TRUE(crash.boxes.empty());
    EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotACrash,
                         ::testing::Values(OtherCase{"breakpoint", SIGTRAP}, OtherCase{"abort", SIGABRT}));

// uploads is the number of requests that the server must have seen by the time the child has
// ended.
struct AnswerCase {
    const char* kind;
    const char* answer;
    size_t uploads;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.kind << "_" << c.answer; }

class CrashAnswer : public CrashChildTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CrashAnswer, ReportIsSentOnlyOnYes)
{
    qvtest::TempDir served;
    qvtest::LocalUpdateServer server(served.path(), 12180);
    // The child posts to the address built into it. If this server listened elsewhere, the cases
    // that expect no upload would pass without proving anything.
    ASSERT_EQ(server.BaseUrl(), BuildSettings::kServerBase);
    Crash crash = Run(GetParam().kind, GetParam().answer);
    ASSERT_TRUE(WIFSIGNALED(crash.status));

    auto uploads = server.RequestsTo("/bugs/crash/");
    ASSERT_EQ(uploads.size(), GetParam().uploads);
    // Counting the requests to any path as well shows that the child contacted the server for
    // nothing but the report.
    EXPECT_EQ(server.Requests().size(), GetParam().uploads);
    if (uploads.empty()) return;
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(uploads[0].parts.size(), 3u);
    const qvtest::RecordedPart* dump = uploads[0].Part("dump");
    ASSERT_NE(dump, nullptr);
    EXPECT_TRUE(dump->isFile);
    EXPECT_EQ(dump->filename, reports[0]);
    EXPECT_EQ(dump->size, static_cast<int64_t>(fs::file_size(folders.Launcher(reports[0]))));
    // No config.xml is written in this test, so the report carries the contact address and the id
    // used when no login can be resolved.
    EXPECT_EQ(uploads[0].Part("email")->value, BuildSettings::kCrashContactEmail);
    EXPECT_EQ(uploads[0].Part("user_id")->value, "44991");
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashAnswer,
                         // The upload after a stack overflow runs wholly on the alternate stack.
                         ::testing::Values(AnswerCase{"null-write", "yes", 1}, AnswerCase{"stack-overflow", "yes", 1},
                                           AnswerCase{"null-write", "no", 0}, AnswerCase{"null-write", "unattended", 0}));

}  // namespace
