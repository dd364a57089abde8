/*
 * Exercises the disk-backed file object, file security and whole-file writes against real files in
 * a temporary folder. Tests prepare and inspect files through native paths (folder / name), while
 * the code under test gets WindowsPath names, so the translation between the two is exercised as
 * well. Failures that a real disk won't give on demand come from replacing the file system or the
 * session user through a ScopedSeam. A LogCapture has to exist before the call whose log lines are
 * counted, because the tests compare exact line counts and texts. Tests that hand files to another
 * account skip themselves unless they run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/StoragePath.h"
#include "platform/WinError.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDir.h"

namespace {

using qvtest::ReadFile;
using qvtest::WriteFile;

class FileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test starts with its own
    // folder and names may repeat between tests.
    qvtest::TempDir folder{qvtest::kMixedCasePrefix};
};

TEST_F(FileTest, ReadModeOpensAnExistingFileAtPositionZero)
{
    // The file is created as "Data.BIN" but opened as "data.bin", so the open succeeds only if the
    // path lookup ignores case.
    WriteFile((folder / "Data.BIN"), "0123456789");
    IntrusivePtr<File> file = new File;
    ASSERT_TRUE(file->Open(folder.WindowsPath("data.bin"), File::kRead));
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(file->GetName(), "");
    EXPECT_EQ(file->GetPath(), NormalizePath(folder.WindowsPath("data.bin")));
    char buffer[4] = {};
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // An offset from the end counts backwards: 10 - 3 = 7. The next read asks for 4 bytes but only
    // "789" remains, so it returns 3 and only three bytes of the buffer are compared.
    EXPECT_EQ(file->Seek(3, BaseFile::kFromEnd), 7);
    EXPECT_EQ(file->Read(buffer, 4), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file->Read(buffer, 4), 0) << "the end of the file";
    EXPECT_TRUE(file->IsEOF());
    EXPECT_EQ(file->Write("x", 1), 0) << "a file opened for reading takes no bytes";
    EXPECT_EQ(ReadFile(folder / "Data.BIN"), "0123456789");
}

TEST_F(FileTest, ModeOneCreatesOrEmpties)
{
    WriteFile((folder / "old.txt"), "previous contents");
    // One name already has contents and the other doesn't exist yet. Both must behave alike after
    // the open: size 0, then exactly the three bytes written.
    for (const char* name : {"old.txt", "new.txt"}) {
        File file;
        ASSERT_TRUE(file.Open(folder.WindowsPath(name), File::kWriteNew)) << name;
        EXPECT_EQ(file.GetSize(), 0) << name;
        EXPECT_EQ(file.Write("abc", 3), 3);
        EXPECT_EQ(file.GetSize(), 3);
        // The disk contents are compared only after Close, so the check doesn't depend on when
        // written bytes reach the disk.
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile(folder / name), "abc") << name;
    }
}

TEST_F(FileTest, ModeTwoKeepsAnExistingFileAndOverwritesFromTheStart)
{
    WriteFile((folder / "hundred.bin"), std::string(100, 'a'));
    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("hundred.bin"), File::kWriteInto));
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GetSize(), 100);
    EXPECT_EQ(file.Write("xyz", 3), 3);
    EXPECT_EQ(file.GetSize(), 100);
    file.Close();
    // Only the first 3 of the 100 bytes are replaced. The other 97 stay, which shows that this
    // mode doesn't truncate.
    EXPECT_EQ(ReadFile(folder / "hundred.bin"), "xyz" + std::string(97, 'a'));
}

TEST_F(FileTest, ModeTwoCreatesAMissingFile)
{
    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("fresh.bin"), File::kWriteInto));
    file << static_cast<int32_t>(7);
    file.Close();
    // The integer is stored as four raw bytes, lowest byte first. The explicit length 4 is needed
    // because the string constructor would otherwise stop at the first zero byte.
    EXPECT_EQ(ReadFile(folder / "fresh.bin"), std::string("\x07\0\0\0", 4));
}

TEST_F(FileTest, WritingPastTheEndGrowsTheSize)
{
    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("grow.bin"), File::kWriteNew));
    file.Write("abcd", 4);
    // Starting at 2, the four bytes replace "cd" and add two more, so the size becomes 2 + 4 = 6
    // and not 4 + 4 = 8.
    EXPECT_EQ(file.Seek(2, BaseFile::kFromStart), 2);
    file.Write("XYZW", 4);
    EXPECT_EQ(file.GetSize(), 6);
    EXPECT_EQ(file.Seek(0, BaseFile::kFromEnd), 6);
    file.Close();
    EXPECT_EQ(ReadFile(folder / "grow.bin"), "abXYZW");
}

TEST_F(FileTest, FailedOpensLogTheQuotedPathAndTheSystemText)
{
    struct Case {
        std::string name;
        int32_t mode;
        std::string systemText;
    };
    WriteFile((folder / "plain"), "x");
    // The system text depends on what is wrong with the path. A missing last name gives "file" not
    // found, while a missing parent, or a plain file used as a parent, gives "path" not found.
    // Opening the folder itself is denied.
    const Case cases[] = {
        {folder.WindowsPath("missing.txt"), File::kRead, "The system cannot find the file specified.\r\n"},
        {folder.WindowsPath("no\\such\\folder.txt"), File::kRead, "The system cannot find the path specified.\r\n"},
        {folder.WindowsPath("no\\such\\folder.txt"), File::kWriteNew, "The system cannot find the path specified.\r\n"},
        {folder.WindowsPath("plain\\below.txt"), File::kWriteInto, "The system cannot find the path specified.\r\n"},
        {folder.WindowsPath(""), File::kRead, "Access is denied.\r\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the count of two lines tied to a single Open.
        qvtest::LogCapture log;
        File file;
        EXPECT_FALSE(file.Open(c.name, c.mode)) << c.name;
        EXPECT_FALSE(file.IsOpened());
        ASSERT_EQ(log.Lines().size(), 2u) << log.Text();
        // The log shows the normalized path, not the name as passed in, and the first line ends
        // with a space after the closing quote.
        EXPECT_EQ(log.Lines()[0].text, "Unable to open file \"" + NormalizePath(c.name) + "\" ");
        EXPECT_EQ(log.Lines()[0].level, LOG_LEVEL_ERROR);
        EXPECT_EQ(log.Lines()[1].text, "{WinAPI reports: " + c.systemText + "}") << c.name;
    }
}

TEST_F(FileTest, OperationsOnAClosedFileLogAndFail)
{
    File file;
    qvtest::LogCapture log;
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Write("a", 1), 0);
    // A failed seek returns the largest int32_t, since 0 is a valid position. MemoryFile differs
    // here: its Seek on a closed file returns 0.
    EXPECT_EQ(file.Seek(0, BaseFile::kFromStart), 2147483647);
    EXPECT_FALSE(file.Close());
    // Each of the four calls logs exactly one line, in call order. The quotes are empty because
    // this object has never been given a path.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].text, "Trying to read from file \"\" that is not opened.");
    EXPECT_EQ(log.Lines()[1].text, "Trying to write to file \"\" that is not opened.");
    EXPECT_EQ(log.Lines()[2].text, "Trying to seek on file \"\" that is not opened.");
    EXPECT_EQ(log.Lines()[3].text, "File::Close faild: \"\"");
}

TEST_F(FileTest, SeekBeforeTheStartFails)
{
    WriteFile((folder / "s.bin"), "12345");
    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("s.bin"), File::kRead));
    file.Seek(3, BaseFile::kFromStart);
    // 3 - 100 would be -97. The seek is refused rather than clamped to 0, and the position stays
    // at 3.
    EXPECT_EQ(file.Seek(-100, BaseFile::kFromCurrent), 2147483647);
    EXPECT_EQ(file.GetPosition(), 3);
}

TEST_F(FileTest, ReopeningClosesTheFirstFile)
{
    WriteFile((folder / "a.txt"), "A");
    WriteFile((folder / "b.txt"), "BB");
    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("a.txt"), File::kRead));
    // There is no Close between the two opens. A size of 2 instead of 1 shows that the object now
    // works on b.txt.
    ASSERT_TRUE(file.Open(folder.WindowsPath("b.txt"), File::kRead));
    EXPECT_EQ(file.GetSize(), 2);
}

// A file system that passes everything through but fails chosen calls.
class FailingFiles : public platform::FileSystemPassThrough {
public:
    // Affects only opens that use kOpenAlways, so a retry with another creation value still
    // reaches the real file system.
    bool failOpenAlways = false;
    bool failGetSize = false;
    std::vector<uint32_t> creations;

    platform::FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) override
    {
        // Recorded before the failure is decided, so the list holds refused attempts too, in the
        // order they were made.
        creations.push_back(creation);
        if (failOpenAlways && creation == platform::kOpenAlways) {
            platform::FileOpenResult failed;
            failed.error = platform::kErrorSharingViolation;
            return failed;
        }
        return real().Open(path, access, creation);
    }
    platform::FilePositionResult GetSize(platform::FileHandle h) override
    {
        if (failGetSize) {
            platform::FilePositionResult failed;
            failed.error = platform::kErrorInvalidHandle;
            return failed;
        }
        return real().GetSize(h);
    }
};

// When kOpenAlways fails, Open tries once more with kCreateNew. That value can only make a new
// file and fails on an existing one, so the retry can't destroy contents.
TEST_F(FileTest, ModeTwoRetryCreatesOnlyAMissingFileAndNeverEmptiesOne)
{
    FailingFiles files;
    files.failOpenAlways = true;
    // Declared after the object it installs, so it is destroyed first and the seam never refers to
    // a dead FailingFiles.
    platform::ScopedSeam<platform::FileSystem> seam(files);

    WriteFile((folder / "kept.bin"), "precious");
    {
        qvtest::LogCapture log;
        File file;
        EXPECT_FALSE(file.Open(folder.WindowsPath("kept.bin"), File::kWriteInto));
        EXPECT_EQ(files.creations, (std::vector<uint32_t>{platform::kOpenAlways, platform::kCreateNew}));
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_EQ(log.Lines()[1].text,
                  "{WinAPI reports: The process cannot access the file because it is being used by another "
                  "process.\r\n}")
            << "the first failure's reason, not the retry's";
    }
    EXPECT_EQ(ReadFile(folder / "kept.bin"), "precious");

    // The first attempt is refused here too, but no file has this name, so the kCreateNew retry
    // succeeds and yields an empty file.
    File created;
    EXPECT_TRUE(created.Open(folder.WindowsPath("made.bin"), File::kWriteInto));
    EXPECT_EQ(created.GetSize(), 0);
}

// The open itself succeeds and only the size query fails. Open must still report failure as a
// whole and leave the object closed.
TEST_F(FileTest, FailedSizeClosesTheFileAndLogs)
{
    FailingFiles files;
    files.failGetSize = true;
    platform::ScopedSeam<platform::FileSystem> seam(files);
    WriteFile((folder / "x.bin"), "x");
    qvtest::LogCapture log;
    File file;
    EXPECT_FALSE(file.Open(folder.WindowsPath("x.bin"), File::kRead));
    EXPECT_FALSE(file.IsOpened());
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, "GetFileSize failed. ");
    EXPECT_EQ(log.Lines()[1].text, "{WinAPI reports: The handle is invalid.\r\n}");
}

// Uses stat, which follows symbolic links, so the result describes a link's target. The "struct"
// keyword is needed because a function has the same name.
struct stat StatOf(const std::string& native)
{
    struct stat st = {};
    ::stat(native.c_str(), &st);
    return st;
}

TEST_F(FileTest, CreatedFilesAndAppliedSecurityBelongToTheSessionUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "handing files to another account needs root";
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> seam(nobody);

    File file;
    ASSERT_TRUE(file.Open(folder.WindowsPath("owned.txt"), File::kWriteNew));
    file.Close();
    struct stat st = StatOf(folder / "owned.txt");
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
        bool folder;
    };
    // Applying security both grants and removes rights: 0600 widens to 0644, while 0666 loses
    // write access for group and others. The program and the folder end with execute rights, 0755.
    const Case cases[] = {
        {"plain.dat", 0600, 0644, false},
        {"tool.exe", 0700, 0755, false},
        {"wide-open.txt", 0666, 0644, false},
        {"folder", 0700, 0755, true},
    };
    for (const Case& c : cases) {
        const std::string native = (folder / (c.name));
        // The chmod that follows sets the exact starting mode, because mkdir's mode is reduced by
        // the umask and WriteFile takes no mode.
        if (c.folder) ::mkdir(native.c_str(), c.before);
        else WriteFile(native, "x");
        ::chmod(native.c_str(), c.before);
        EXPECT_TRUE(ApplyFileSecurity(folder.WindowsPath(c.name))) << c.name;
        struct stat now = StatOf(native);
        EXPECT_EQ(now.st_uid, 65534u) << c.name;
        EXPECT_EQ(now.st_mode & 07777, c.after) << c.name;
    }
}

// As root for a session user, into the user's folder: what the user put at the
// name of a file that is written whole, or of the write test, leads the write
// to no file of root's. The write still lands, in a file of its own.
struct PlantedAtTheNameCase {
    const char* name;
    const char* written;  // the name written in the user's folder
    bool writeTest;       // IsFolderWritable's file, else a whole-file write
    bool hardLink;        // a second name of root's file, else a link to it
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const PlantedAtTheNameCase& c, std::ostream* os) { *os << c.name; }

class PlantedAtTheName : public FileTest, public ::testing::WithParamInterface<PlantedAtTheNameCase> {};

// The link is placed first, then the write runs as root, and afterwards both ends are checked:
// root's file must be unchanged, and the planted name must be gone or be a separate file.
TEST_P(PlantedAtTheName, LeavesRootsFileAsItWas)
{
    if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    const PlantedAtTheNameCase& c = GetParam();
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> seam(nobody);
    const std::string users = folder / "user";
    ASSERT_EQ(::mkdir(users.c_str(), 0755), 0);
    // The folder belongs to the session user, while the file that the planted name leads to lies
    // outside it and belongs to root.
    ASSERT_EQ(::chown(users.c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId), 0);
    const std::string roots = folder / "roots-file";
    WriteFile(roots, "root's own bytes\n");
    ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
    const std::string planted = users + "/" + c.written;
    ASSERT_EQ(c.hardLink ? ::link(roots.c_str(), planted.c_str()) : ::symlink(roots.c_str(), planted.c_str()), 0);

    if (c.writeTest) {
        EXPECT_TRUE(IsFolderWritable(folder.WindowsPath("user") + "\\"));
    } else {
        EXPECT_TRUE(WriteWholeFile(folder.WindowsPath("user/") + c.written, "the new list"));
    }

    struct stat st {};
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(roots), "root's own bytes\n");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    // A hard link raises the count to 2, so 1 means that the name was detached from root's file. A
    // symbolic link never changes the count.
    EXPECT_EQ(st.st_nlink, 1u) << "the planted name is gone";
    // lstat doesn't follow links, so it would still find a leftover link. It also overwrites st,
    // so the checks on root's file have to come first.
    if (c.writeTest) {
        EXPECT_NE(::lstat(planted.c_str(), &st), 0) << "the test file is removed";
        return;
    }
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    // Because lstat describes the name itself, a regular file here means the link was replaced,
    // not written through.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(planted), "the new list");
    EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Covers both operations with both kinds of link.
INSTANTIATE_TEST_SUITE_P(Cases, PlantedAtTheName,
                         ::testing::Values(PlantedAtTheNameCase{"WriteTestAtALink", "writetest.dat", true, false},
                                           PlantedAtTheNameCase{"WriteTestAtASecondName", "writetest.dat", true, true},
                                           PlantedAtTheNameCase{"WholeFileAtALink", ".tasks.new", false, false},
                                           PlantedAtTheNameCase{"WholeFileAtASecondName", ".tasks.new", false, true}));

// With a user for whom no security can be built, Open still creates the file, which then belongs
// to the account running the test. ApplyFileSecurity, whose whole job is the security, returns
// false.
TEST_F(FileTest, SecurityThatCannotBeBuiltFailsApplyButNotCreation)
{
    qvtest::UnknownUser unknown;
    platform::ScopedSeam<platform::SessionUser> seam(unknown);
    File file;
    EXPECT_TRUE(file.Open(folder.WindowsPath("default.txt"), File::kWriteNew));
    file.Close();
    EXPECT_EQ(StatOf(folder / "default.txt").st_uid, ::geteuid());

    // Started after the creation, so that the two lines counted come from ApplyFileSecurity alone.
    qvtest::LogCapture log;
    EXPECT_FALSE(ApplyFileSecurity(folder.WindowsPath("default.txt")));
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1].text, "{WinAPI reports: Element not found.\r\n}");
}

TEST_F(FileTest, ApplyingSecurityToAMissingFileFails)
{
    qvtest::LogCapture log;
    EXPECT_FALSE(ApplyFileSecurity(folder.WindowsPath("absent.txt")));
    EXPECT_TRUE(log.Contains("The system cannot find the file specified."));
}

}  // namespace
