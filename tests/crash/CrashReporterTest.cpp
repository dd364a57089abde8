/*
 * Follows a crash report from the caught fault to the upload, all within the test process.
 * HandleCrash writes a dump into the storage folder, packs it with the attachments and passes the
 * zip's path to a callback. AskSendReport, used as that callback or called directly, asks the user
 * and posts the file to a local server. The storage path lives in the shared Core object, so the
 * fixture sets it before each test and clears it afterwards. A fixed clock makes the file names
 * predictable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <regex>
#include <vector>

#include "BuildSettings.h"
#include "core/Core.h"
#include "core/CrashReporter.h"
#include "core/DownloadManager.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "core/ZipArchive.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/WallClock.h"
#include "tests/crash/CrashTestSupport.h"
#include "tests/support/FakeMessageBoxes.h"
#include "tests/support/FakeWallClock.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RowNames.h"
#include "tests/support/SessionUsers.h"

namespace fs = boost::filesystem;
using qvtest::WriteFile;


namespace {

// A file time counts steps of 100 nanoseconds from 1601, and 11644473600 seconds lie between that
// and 1970. Second 0 thus becomes 116444736000000000, and kCrashTime becomes 131950587090000000.
constexpr uint64_t FileTimeOf(int64_t unixSeconds) { return static_cast<uint64_t>((unixSeconds + 11644473600LL) * 10000000LL); }
// 2019-02-19 14:05:09 UTC.
constexpr int64_t kCrashTime = 1550585109;

struct FileTimeCase {
    int64_t seconds;
    const char* separator;
    const char* text;
};

void PrintTo(const FileTimeCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.text); }

class FileTimeText : public ::testing::TestWithParam<FileTimeCase> {};

TEST_P(FileTimeText, FullYearThenTime)
{
    EXPECT_EQ(FileTimeToText(FileTimeOf(GetParam().seconds), GetParam().separator), GetParam().text);
}

// The separator goes between date and time as given and may be empty. The third case falls on
// midnight of 1 January 2000 and shows that single digits and zeros keep two places.
INSTANTIATE_TEST_SUITE_P(Cases, FileTimeText,
                         ::testing::Values(FileTimeCase{kCrashTime, "-", "20190219-140509"},
                                           FileTimeCase{kCrashTime, "", "20190219140509"},
                                           FileTimeCase{946684800, " at ", "20000101 at 000000"}));

// The launcher's set-up, in this process: storage folder, attachments, clock.
class CrashReporterTest : public ::testing::Test {
protected:
    crashtest::SessionFolders folders;
    // The order of these members matters: the seam refers to the clock, so the clock is made
    // before it and destroyed after it.
    qvtest::FakeWallClock clock{FileTimeOf(kCrashTime)};
    platform::ScopedSeam<platform::WallClock> clockSeam{clock};
    qvtest::LogCapture log;
    CrashReporter reporter;

    void SetUp() override
    {
        // HandleCrash takes its folder from this shared object and not from the reporter. The path
        // ends in a separator, which is why the tests append file names to Storage() directly.
        Singleton<Core>::Instance()->storagePath = GetStoragePath("Quarvel", "Ashgrove 2\\Launcher");
        // An empty path would not stop the reporter. It would write into the working folder, so
        // the test ends here instead.
        ASSERT_FALSE(Storage().empty());
        reporter.reportName = "crash-launcher";
        reporter.attachments = {"log.txt", "log_engine.txt"};
        WriteFile(folders.Launcher("log.txt"), "the log\n");
        WriteFile(folders.Launcher("log_engine.txt"), "the engine's log\n");
    }
    void TearDown() override { Singleton<Core>::Instance()->storagePath.clear(); }

    static std::string Storage() { return Singleton<Core>::Instance()->storagePath; }

    // Describes a division by zero at address 0x5000. The register context is a member and not a
    // local, so it outlives this call and is still there when the reporter uses the result.
    platform::ExceptionPointers Pointers()
    {
        return crashtest::FaultHere(context_, platform::EXCEPTION_INT_DIVIDE_BY_ZERO, SIGFPE, FPE_INTDIV, 0x5000,
                                     __builtin_frame_address(0));
    }

private:
    ucontext_t context_;
};

TEST_F(CrashReporterTest, DivisionByZeroGivesTheNamedZipWithDumpAndLogs)
{
    // The callback is a lambda without captures, which can reach only static variables. Since such
    // a variable survives the test, it is cleared before use.
    static std::vector<std::string> calls;
    calls.clear();
    reporter.mode = CrashReporter::kDumpAndReport;
    reporter.callback = [](const std::string& text, const std::string& report) -> int32_t {
        calls.push_back(text + "|" + report);
        return 7;
    };
    platform::ExceptionPointers pointers = Pointers();
    // The callback's own return value comes back from HandleCrash unchanged, so 7 shows both that
    // it ran and that its answer counts.
    EXPECT_EQ(reporter.HandleCrash("0000000000005000", &pointers), 7);

    std::string zip = Storage() + "crash-launcher-20190219-140509.zip";
    ASSERT_EQ(calls, std::vector<std::string>{"0000000000005000|" + zip});
    // Once the dump is packed, the loose file is gone and the zip is what remains.
    EXPECT_FALSE(fs::exists(folders.Launcher("crash-launcher-20190219-140509.dmp")));
    EXPECT_EQ(crashtest::ModeOf(folders.Launcher("crash-launcher-20190219-140509.zip")), 0600);
    auto entries = crashtest::ReadZip(folders.Launcher("crash-launcher-20190219-140509.zip"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["log.txt"], "the log\n");
    EXPECT_EQ(entries["log_engine.txt"], "the engine's log\n");
    EXPECT_NE(entries["crash-launcher-20190219-140509.dmp"].find("exception C0000094"), std::string::npos);

    EXPECT_TRUE(log.Contains("##ExeCrashAt[0000000000005000]"));
    EXPECT_TRUE(log.Contains("Dump File: " + Storage() + "crash-launcher-20190219-140509.dmp"));
    EXPECT_TRUE(log.Contains("Report File: " + zip));
    // Contains ignores the level, so the captured lines are walked to check that the crash line
    // was logged as fatal.
    for (const auto& line : log.Lines())
        if (line.text.find("##ExeCrashAt") == 0) {
            EXPECT_EQ(line.level, LOG_LEVEL_FATAL);
        }
}

TEST_F(CrashReporterTest, MissingAttachmentIsLoggedAndLeftOut)
{
    fs::remove(folders.Launcher("log_engine.txt"));
    reporter.mode = CrashReporter::kDumpAndReport;
    platform::ExceptionPointers pointers = Pointers();
    // No callback is set here, and HandleCrash then answers EXCEPTION_CONTINUE_SEARCH. The missing
    // log costs its own entry and not the whole report.
    EXPECT_EQ(reporter.HandleCrash("x", &pointers), platform::EXCEPTION_CONTINUE_SEARCH);
    auto entries = crashtest::ReadZip(folders.Launcher("crash-launcher-20190219-140509.zip"));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count("log_engine.txt"), 0u);
    EXPECT_TRUE(log.Contains("ZipArchive::ZipIt: fopen failed for: " + Storage() + "log_engine.txt"));
}

TEST_F(CrashReporterTest, MessageModeShowsItsBoxBeforeTheCallbacksQuestion)
{
    // The fake gives the same answer to each box and records the boxes in the order shown. The
    // reporter's own message must come first and the callback's question second.
    qvtest::FakeMessageBoxes boxes(platform::IDNO);
    platform::ScopedSeam<platform::MessageBoxes> seam(boxes);
    reporter.mode = CrashReporter::kDumpReportAndMessage;
    reporter.callback = AskSendReport;
    platform::ExceptionPointers pointers = Pointers();
    reporter.HandleCrash("x", &pointers);
    std::string zip = Storage() + "crash-launcher-20190219-140509.zip";
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].text, "An critical error in the game occured...\nCrash Report generated and saved to:\n" + zip);
    EXPECT_EQ(boxes.shown[0].type, platform::MB_ICONERROR);
    EXPECT_EQ(boxes.shown[1].type, platform::MB_YESNO | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL);
    EXPECT_NE(boxes.shown[1].text.find("saved to:\n" + zip + "\n\nYou can greatly help us"), std::string::npos);
}

TEST_F(CrashReporterTest, WithoutPointersNoDumpIsWritten)
{
    reporter.mode = CrashReporter::kDumpAndReport;
    // With no fault details there is nothing to dump, but the call still has to go through and log
    // a report line.
    reporter.HandleCrash("x", nullptr);
    EXPECT_FALSE(log.Contains("Dump File: "));
    // The report has no dump to hold, so the dump's path is what comes back.
    EXPECT_TRUE(log.Contains("Report File: " + Storage() + "crash-launcher-20190219-140509.dmp"));
    EXPECT_FALSE(fs::exists(folders.Launcher("crash-launcher-20190219-140509.dmp")));
}

TEST_F(CrashReporterTest, EmptyStoragePathUsesTheWorkingFolder)
{
    Singleton<Core>::Instance()->storagePath.clear();
    std::string previous = fs::current_path().string();
    // The working folder belongs to the whole process. The result is kept in a variable so that
    // the old folder is back before anything is checked and before the temporary one goes away.
    fs::current_path(folders.temp.path());
    reporter.mode = CrashReporter::kDumpAndReport;
    // The logs lie in the launcher's folder and not in the working folder, so this report holds
    // the dump alone.
    reporter.attachments.clear();
    platform::ExceptionPointers pointers = Pointers();
    reporter.HandleCrash("x", &pointers);
    bool zipped = fs::exists(folders.temp / "crash-launcher-20190219-140509.zip");
    fs::current_path(previous);
    EXPECT_TRUE(zipped);
}

TEST_F(CrashReporterTest, OnlyTheSixCrashKindsAreReported)
{
    // TopLevelExceptionFilter works on the global reporter and not on the fixture's. Its mode is
    // switched on so that silence can come only from the code, and is set to off afterwards for
    // the tests that follow.
    CrashReporter& global = g_crashReporter;
    global.mode = CrashReporter::kDumpAndReport;
    for (uint32_t code : {platform::EXCEPTION_BREAKPOINT, platform::EXCEPTION_INT_OVERFLOW, 0xE06D7363u, 0u}) {
        platform::ExceptionPointers pointers = Pointers();
        pointers.record.code = code;
        EXPECT_EQ(TopLevelExceptionFilter(&pointers), platform::EXCEPTION_EXECUTE_HANDLER);
    }
    global.mode = CrashReporter::kOff;
    EXPECT_FALSE(log.Contains("##ExeCrashAt"));
    // Directory order is unspecified, so the names are sorted before the comparison. Just the two
    // logs from SetUp may be there.
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folders.Launcher())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"log.txt", "log_engine.txt"}));
}

// As root for a session user whose storage folder it is: the user may put
// links there, and none of them leads the report to a file of root's.
struct PlantedCase {
    const char* name;
    std::vector<std::string> linked;  // names made links to root's file
    const char* hardLinked;           // a name made a second name of it, or ""
    const char* dump;                 // the dump's name that is written, "" for none
    bool logPacked;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

// The ten names the dump may take for this second: the plain one and those ending in "-1" to "-9".
std::vector<std::string> EveryDumpName()
{
    std::vector<std::string> names{"crash-launcher-20190219-140509.dmp"};
    for (int i = 1; i < 10; ++i) names.push_back("crash-launcher-20190219-140509-" + std::to_string(i) + ".dmp");
    return names;
}

class PlantedLinks : public CrashReporterTest, public ::testing::WithParamInterface<PlantedCase> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running. The check comes first because
        // handing files to another account needs root.
        if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
        CrashReporterTest::SetUp();
        WriteFile(rootsFile, kRootsBytes);
        ASSERT_EQ(::chmod(rootsFile.c_str(), 0600), 0);
    }

    static constexpr const char* kRootsBytes = "root's own bytes\n";
    qvtest::NobodyUser nobody;
    // The seam is in place when the fixture is built, so it already applies when SetUp asks for
    // the storage path. The fake user has to be declared before the seam that refers to it.
    platform::ScopedSeam<platform::SessionUser> userSeam{nobody};
    std::string rootsFile = folders.temp / "roots-file";
};

TEST_P(PlantedLinks, LeadNothingOfRootsIntoTheReport)
{
    const PlantedCase& c = GetParam();
    struct stat folder {};
    ASSERT_EQ(::stat(folders.Launcher().c_str(), &folder), 0);
    // The cases prove something only if the user could really plant links here, so the folder's
    // owner is checked first.
    ASSERT_EQ(folder.st_uid, qvtest::NobodyUser::kId) << "the storage folder is the session user's";
    for (const std::string& name : c.linked) {
        // symlink fails on a name that exists, and SetUp has already written the logs, so the old
        // file is removed first.
        fs::remove(folders.Launcher(name));
        ASSERT_EQ(::symlink(rootsFile.c_str(), folders.Launcher(name).c_str()), 0) << name;
    }
    // A hard link looks like any regular file, so refusing symbolic links is not enough to catch
    // it. This case covers that second way to root's file.
    if (*c.hardLinked) {
        fs::remove(folders.Launcher(c.hardLinked));
        ASSERT_EQ(::link(rootsFile.c_str(), folders.Launcher(c.hardLinked).c_str()), 0);
    }
    static std::string reported;
    reported.clear();
    reporter.mode = CrashReporter::kDumpAndReport;
    reporter.callback = [](const std::string&, const std::string& report) -> int32_t {
        reported = report;
        return 0;
    };
    platform::ExceptionPointers pointers = Pointers();
    reporter.HandleCrash("x", &pointers);

    // The content, mode and owner of root's file are all compared, because a report written or
    // handed over through a link could change any of them.
    struct stat roots {};
    ASSERT_EQ(::stat(rootsFile.c_str(), &roots), 0);
    EXPECT_TRUE(qvtest::ReadFile(rootsFile) == kRootsBytes) << "root's file was written";
    EXPECT_EQ(roots.st_mode & 07777, 0600u);
    EXPECT_EQ(roots.st_uid, 0u);

    const std::string plainDump = "crash-launcher-20190219-140509.dmp";
    // With all ten names taken, the log and the callback still name the plain dump path. There is
    // no zip to open, so the checks end here.
    if (!*c.dump) {
        EXPECT_TRUE(log.Contains("Dump File: " + Storage() + plainDump));
        EXPECT_EQ(reported, Storage() + plainDump);
        return;
    }
    const std::string dump = c.dump;
    // The zip follows the dump's name with the four characters of ".dmp" replaced, so a dump
    // ending in "-1.dmp" belongs to a zip ending in "-1.zip".
    const std::string zip = dump.substr(0, dump.size() - 4) + ".zip";
    EXPECT_TRUE(log.Contains("Dump File: " + Storage() + dump));
    EXPECT_EQ(reported, Storage() + zip);
    struct stat report {};
    // lstat looks at the name itself. Where a link was planted at the report's name, a regular
    // file here shows that the link was replaced and not followed.
    ASSERT_EQ(::lstat(folders.Launcher(zip).c_str(), &report), 0);
    EXPECT_TRUE(S_ISREG(report.st_mode));
    EXPECT_EQ(report.st_mode & 07777, 0600u);
    EXPECT_EQ(report.st_uid, qvtest::NobodyUser::kId);
    auto entries = crashtest::ReadZip(folders.Launcher(zip));
    EXPECT_NE(entries[dump].find("exception C0000094"), std::string::npos);
    EXPECT_EQ(entries.count("log.txt"), c.logPacked ? 1u : 0u);
    if (!c.logPacked) {
        EXPECT_TRUE(log.Contains("ZipArchive::ZipIt: fopen failed for: " + Storage() + "log.txt"));
    }
    // Whatever was packed, root's bytes must not appear in any entry, under whatever name.
    for (const auto& entry : entries) EXPECT_EQ(entry.second.find(kRootsBytes), std::string::npos) << entry.first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinks,
    ::testing::Values(
        PlantedCase{"LinkAtTheDumpsName", {"crash-launcher-20190219-140509.dmp"}, "",
                    "crash-launcher-20190219-140509-1.dmp", true},
        PlantedCase{"EveryDumpNameTaken", EveryDumpName(), "", "", true},
        PlantedCase{"LinkAtTheReportsName", {"crash-launcher-20190219-140509.zip"}, "",
                    "crash-launcher-20190219-140509.dmp", true},
        PlantedCase{"LinkAtTheLog", {"log.txt"}, "", "crash-launcher-20190219-140509.dmp", false},
        PlantedCase{"SecondNameAtTheLog", {}, "log.txt", "crash-launcher-20190219-140509.dmp", false}));

TEST(ZipArchive, QueueRefusesEmptyAndRepeatedSources)
{
    ZipArchive zip("Z:\\nowhere\\a.zip");
    EXPECT_FALSE(zip.AddFile(""));
    EXPECT_TRUE(zip.AddFile("Z:\\tmp\\Log.txt"));
    // Paths are compared without regard to case, so this is the first file again. A different
    // entry name does not make it a new source.
    EXPECT_FALSE(zip.AddFile("z:\\TMP\\log.TXT", "other.txt"));
    EXPECT_FALSE(ZipArchive("Z:\\nowhere\\b.zip").ZipIt());  // nothing queued
}

TEST(ZipArchive, EntriesUnderTheirGivenOrOwnNames)
{
    qvtest::LogCapture log;
    qvtest::TempDir temp;
    WriteFile(temp / "a.txt", "alpha");
    WriteFile(temp / "b.txt", "beta");
    // An archive of that name made earlier by anyone's rules becomes owner-only.
    WriteFile(temp / "out.zip", "older");
    ::chmod((temp / "out.zip").c_str(), 0644);
    ZipArchive zip(platform::FromNative(temp / "out.zip"));
    // An entry takes the given name, or else the file's own name without its folder, as b.txt does
    // in the next call.
    zip.AddFile(platform::FromNative(temp / "a.txt"), "renamed.txt");
    zip.AddFile(platform::FromNative(temp / "b.txt"));
    zip.AddFile(platform::FromNative(temp / "c-missing.txt"));
    // The missing file sorts last: the archive is written, the result is false.
    EXPECT_FALSE(zip.ZipIt());
    auto entries = crashtest::ReadZip(temp / "out.zip");
    // The whole map is compared, so nothing of the older archive and no empty entry for the
    // missing file may be left.
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"renamed.txt", "alpha"}, {"b.txt", "beta"}}));
    EXPECT_EQ(crashtest::ModeOf(temp / "out.zip"), 0600);
    EXPECT_TRUE(log.Contains("ZipArchive::ZipIt: fopen failed for: "));
}

// The question and the upload, against the local update server on the build's
// address (the test runs in its own network namespace).
class ReportUpload : public CrashReporterTest {
protected:
    qvtest::TempDir served;
    // Held by pointer because the server is started in SetUp, after the base fixture has prepared
    // the folders.
    std::unique_ptr<qvtest::LocalUpdateServer> server;

    void SetUp() override
    {
        CrashReporterTest::SetUp();
        server = std::make_unique<qvtest::LocalUpdateServer>(served.path(), 12180);
        // The upload goes to the address fixed in the build. Without this check a test that
        // expects no request could pass because the request went elsewhere.
        ASSERT_EQ(server->BaseUrl(), BuildSettings::kServerBase);
        // The upload tests need only bytes to send, so this stands in for a real zip. It is 15
        // bytes long, the size checked on the server's side.
        WriteFile(folders.Launcher("crash-launcher-20190219-140509.zip"), "PK-report-bytes");
    }
    std::string Report() { return Storage() + "crash-launcher-20190219-140509.zip"; }
    std::vector<qvtest::RecordedRequest> Uploads() { return server->RequestsTo("/bugs/crash/"); }
};

TEST_F(ReportUpload, NoSendsNothing)
{
    qvtest::FakeMessageBoxes boxes(platform::IDNO);
    platform::ScopedSeam<platform::MessageBoxes> seam(boxes);
    EXPECT_EQ(AskSendReport("x", Report()), platform::EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(ReportUpload, UnattendedQuestionSendsNothing)
{
    // No fake boxes are installed here, so the question goes to the default ones. The missing user
    // must not count as a yes.
    AskSendReport("x", Report());
    EXPECT_TRUE(server->Requests().empty());
}

// A stored configuration and what the upload must carry for it. No value in config means that no
// file is written, and an empty logLine means that no extra log line is checked.
struct LoginCase {
    const char* name;
    std::optional<std::string> config;
    const char* email;
    const char* userId;
    const char* logLine;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class ReportUploadLogin : public ReportUpload, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ReportUploadLogin, YesPostsTheThreePartsOnce)
{
    const LoginCase& c = GetParam();
    // The settings file belongs to the game's folder, one level above the launcher's, and must
    // exist before the question is answered.
    if (c.config) WriteFile(folders.Game("config.xml"), *c.config);
    qvtest::FakeMessageBoxes boxes(platform::IDYES);
    platform::ScopedSeam<platform::MessageBoxes> seam(boxes);
    AskSendReport("x", Report());

    auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    ASSERT_EQ(uploads[0].parts.size(), 3u);
    const qvtest::RecordedPart* dump = uploads[0].Part("dump");
    ASSERT_NE(dump, nullptr);
    EXPECT_TRUE(dump->isFile);
    EXPECT_EQ(dump->filename, "crash-launcher-20190219-140509.zip");
    EXPECT_EQ(dump->size, 15);
    ASSERT_NE(uploads[0].Part("email"), nullptr);
    EXPECT_EQ(uploads[0].Part("email")->value, c.email);
    ASSERT_NE(uploads[0].Part("user_id"), nullptr);
    EXPECT_EQ(uploads[0].Part("user_id")->value, c.userId);
    // Cutting nine characters removes "Launcher" and its separator from the storage path, which
    // leaves the game's folder.
    EXPECT_TRUE(log.Contains("ResolveLastLoginAndGeneralID: loading: " + Storage().substr(0, Storage().size() - 9) +
                             "config.xml"));
    if (*c.logLine) {
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
}

// Login and id are replaced together. An account without an id, or with "x9" as its id, loses its
// readable login "a@b" as well and is sent with the contact address and 44991.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportUploadLogin,
    ::testing::Values(
        LoginCase{"PlayersLogin", std::string("<config><login>player@mail.test</login><gid>123456</gid></config>"),
                  "player@mail.test", "123456", ""},
        LoginCase{"NoSettingsFile", std::nullopt, BuildSettings::kCrashContactEmail, "44991",
                  "ResolveLastLoginAndGeneralID: failed."},
        LoginCase{"BrokenSettingsFile", std::string("<config><login>a</login"), BuildSettings::kCrashContactEmail,
                  "44991", "ResolveLastLoginAndGeneralID: failed."},
        LoginCase{"NoAccountId", std::string("<config><login>a@b</login></config>"), BuildSettings::kCrashContactEmail,
                  "44991", "ResolveLastLoginAndGeneralID: Unable to resolve."},
        LoginCase{"UnreadableAccountId", std::string("<config><login>a@b</login><gid>x9</gid></config>"),
                  BuildSettings::kCrashContactEmail, "44991", "ResolveLastLoginAndGeneralID: Unable to resolve."}));

TEST_F(ReportUpload, DecoderOfTheGameTurnsStoredValuesIntoLoginAndId)
{
    WriteFile(folders.Game("config.xml"), "<config><login>enc-login</login><gid>enc-id</gid></config>");
    // The decoder succeeds only when it is handed both stored strings exactly as they stand in the
    // file. The sent values therefore prove that its output was used and not the raw text.
    SetLoginDecoder([](const std::string& login, const std::string& id, std::string& outLogin, std::string& outId) {
        outLogin = login == "enc-login" ? "decoded@mail.test" : "";
        outId = id == "enc-id" ? "77" : "";
        return !outLogin.empty() && !outId.empty();
    });
    qvtest::FakeMessageBoxes boxes(platform::IDYES);
    platform::ScopedSeam<platform::MessageBoxes> seam(boxes);
    AskSendReport("x", Report());
    // The decoder is shared by the whole process. It is taken out before the first assertion,
    // since a failed one would leave the test early and keep it installed.
    SetLoginDecoder(nullptr);
    auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Part("email")->value, "decoded@mail.test");
    EXPECT_EQ(uploads[0].Part("user_id")->value, "77");
}

// The server's answer is not examined: it is dropped, not printed.
TEST_F(ReportUpload, AnswerGoesNowhere)
{
    qvtest::ServerRule answer;
    answer.path = "/bugs/crash/";
    answer.body = "the server's answer to the report\n";
    server->SetRules({answer});
    // Text still buffered from earlier would otherwise be flushed into the capture. The second
    // flush, after sending, pushes out anything the upload printed before the capture is read.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    const bool sent = SendReport(Report(), "a@b", 1);
    std::fflush(stdout);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sent);
    EXPECT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(printed.find("the server's answer"), std::string::npos) << printed;
}

// An answer trickled just fast enough for the stall limits ends with the
// upload's own bound, far before its last byte would come.
TEST_F(ReportUpload, TrickledAnswerEndsWithinTheBound)
{
    // The limits apply to all later transfers, so a destructor puts the defaults back even when an
    // assertion ends the test early.
    struct LimitsBack {
        ~LimitsBack() { DownloadManager::SetStallLimits(DownloadManager::StallLimits()); }
    } limitsBack;
    DownloadManager::StallLimits limits;
    // One byte a second could run for 3600 seconds without hitting this limit, so the total of 2
    // seconds is what stops the transfer.
    limits.lowSpeedSeconds = 3600;  // only the bound on the whole time can end it
    limits.totalTimeoutSeconds = 2;
    DownloadManager::SetStallLimits(limits);
    qvtest::ServerRule trickled;
    trickled.path = "/bugs/crash/";
    trickled.body = std::string(3600, 'a');  // an hour at a byte a second
    trickled.trickleBytesPerSecond = 1;
    server->SetRules({trickled});

    // Code 28: the bound ended it.
    EXPECT_FALSE(SendReport(Report(), "a@b", 1));
    EXPECT_TRUE(log.Contains("SendReport failed with code #28")) << log.Text();
    // The request itself had arrived in full. It was the wait for the answer that failed, and the
    // report was not sent a second time.
    EXPECT_EQ(Uploads().size(), 1u);
}

TEST_F(ReportUpload, ServerAwayIsAWarning)
{
    // Nothing listens on the port any more, so the connection itself fails. SendReport must return
    // false and log the failure.
    server->Stop();
    EXPECT_FALSE(SendReport(Report(), "a@b", 1));
    EXPECT_TRUE(log.Contains("SendReport failed with code #7"));
}

}  // namespace
