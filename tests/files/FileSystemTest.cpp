/*
 * Runs the platform's file layer, reached through Files(), on real files and checks that Linux
 * results come back as the Windows error numbers, attributes and times that callers expect. The
 * first fixture makes files by native path in a temporary folder and reads them back without going
 * through the layer, so the two views check each other. The second fixture adds a tree holding
 * links that lead outside it, for the calls that take a native root and a relative path. Its
 * TearDown repeats the check that the outside folder is unchanged after each of those tests.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using platform::Files;

class FileSystemTest : public ::testing::Test {
protected:
    // A file that exists is emptied and rewritten but keeps its mode, and the parent folder must
    // already exist. The stream closes at the end of the statement, so the bytes are in place for
    // the next call.
    void Make(const std::string& relative, const std::string& contents = "x")
    {
        std::ofstream((folder / relative), std::ios::binary) << contents;
    }
    // A missing file also reads as an empty string, so an expected absence is checked with Exists
    // instead.
    std::string Contents(const std::string& relative)
    {
        std::ifstream in((folder / relative), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // access follows links: a link whose target is gone counts as absent, and the path is looked
    // up as spelled, without the case matching that WindowsPath lookups get.
    bool Exists(const std::string& relative) { return ::access((folder / relative).c_str(), F_OK) == 0; }
    qvtest::TempDir folder{qvtest::kMixedCasePrefix};
};

TEST_F(FileSystemTest, AttributesTellFoldersFilesAndReadOnlyFiles)
{
    Make("Normal.txt");
    Make("ReadOnly.txt");
    ::chmod((folder / "ReadOnly.txt").c_str(), 0444);
    ::mkdir((folder / "Sub").c_str(), 0755);
    struct Case {
        const char* name;
        uint32_t attributes;
        uint32_t error;
    };
    // When only the last part is missing the error is file not found; when an earlier part is
    // missing, or is a file as in "normal.txt\below", it is path not found.
    const Case cases[] = {
        {"normal.txt", platform::kAttributeNormal, 0},
        {"readonly.txt", platform::kAttributeReadOnly, 0},
        {"SUB", platform::kAttributeDirectory, 0},
        {"missing", platform::kInvalidFileAttributes, platform::kErrorFileNotFound},
        {"missing\\below", platform::kInvalidFileAttributes, platform::kErrorPathNotFound},
        {"normal.txt\\below", platform::kInvalidFileAttributes, platform::kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        uint32_t error = 12345;
        EXPECT_EQ(Files().GetAttributes(folder.WindowsPath(c.name), &error), c.attributes) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST_F(FileSystemTest, FolderOperationsReportTheWindowsNumbers)
{
    Make("file");
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("New")), platform::kErrorSuccess);
    // The steps build on each other. "new" collides with "New" because case is ignored, and a file
    // in the way gives the same error as a folder.
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("new")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("file")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("absent\\below")), platform::kErrorPathNotFound);
    Make("New/inside");
    // The folder can go only after the file inside is deleted below, and DeleteFile refuses a
    // folder with access denied instead of removing it.
    EXPECT_EQ(Files().RemoveFolder(folder.WindowsPath("new")), platform::kErrorDirNotEmpty);
    EXPECT_EQ(Files().DeleteFile(folder.WindowsPath("new")), platform::kErrorAccessDenied);
    EXPECT_EQ(Files().DeleteFile(folder.WindowsPath("new\\INSIDE")), platform::kErrorSuccess);
    EXPECT_EQ(Files().DeleteFile(folder.WindowsPath("new\\inside")), platform::kErrorFileNotFound);
    EXPECT_EQ(Files().RemoveFolder(folder.WindowsPath("file")), platform::kErrorDirectory);
    EXPECT_EQ(Files().RemoveFolder(folder.WindowsPath("new")), platform::kErrorSuccess);
    EXPECT_FALSE(Exists("New"));
}

TEST_F(FileSystemTest, MoveReplacesOnlyWhenAsked)
{
    Make("a", "first");
    Make("b", "second");
    EXPECT_EQ(Files().MoveFile(folder.WindowsPath("a"), folder.WindowsPath("b"), false), platform::kErrorAlreadyExists);
    EXPECT_EQ(Contents("b"), "second");
    EXPECT_EQ(Files().MoveFile(folder.WindowsPath("a"), folder.WindowsPath("b"), true), platform::kErrorSuccess);
    EXPECT_EQ(Contents("b"), "first");
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Files().MoveFile(folder.WindowsPath("b"), folder.WindowsPath("c"), false), platform::kErrorSuccess);
    EXPECT_EQ(Contents("c"), "first");
    EXPECT_EQ(Files().MoveFile(folder.WindowsPath("gone"), folder.WindowsPath("d"), true), platform::kErrorFileNotFound);
}

TEST_F(FileSystemTest, CopyKeepsBytesRunBitAndWriteTime)
{
    Make("Tool", "#!/bin/sh\nexit 0\n");
    ::chmod((folder / "Tool").c_str(), 0700);
    // Set on the source before copying and compared exactly at the end, so any rounding while
    // setting, copying or reading the time would show.
    const uint64_t written = 130000000000000000ULL;
    ASSERT_EQ(Files().SetWriteTime(folder.WindowsPath("tool"), written), platform::kErrorSuccess);

    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("Copy"), true), platform::kErrorSuccess);
    EXPECT_EQ(Contents("Copy"), "#!/bin/sh\nexit 0\n");
    struct stat st;
    ASSERT_EQ(::stat((folder / "Copy").c_str(), &st), 0);
    // The source's 0700 is not copied as it is: the run bit is kept, and the copy is readable and
    // runnable for others too.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    platform::FileTimes times;
    ASSERT_EQ(Files().GetTimes(folder.WindowsPath("copy"), &times), platform::kErrorSuccess);
    EXPECT_EQ(times.lastWrite, written);

    // With the last argument true an existing target is refused, and "copy" finds "Copy"; the
    // first call passed true as well but had a free target.
    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("copy"), true), platform::kErrorFileExists);
    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("absent"), folder.WindowsPath("x"), false), platform::kErrorFileNotFound);
    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("no\\dir\\x"), false), platform::kErrorPathNotFound);
    // Nothing half-written is left beside the targets.
    platform::FolderListing listing = Files().ListFolder(folder.WindowsPath());
    ASSERT_EQ(listing.error, 0u);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].name, "Copy");
    EXPECT_EQ(listing.entries[1].name, "Tool");
    // The script is 10 bytes for the first line and 7 for the second, newlines included.
    EXPECT_EQ(listing.entries[1].size, 17u);
    EXPECT_EQ(listing.entries[1].times.lastWrite, written);
}

TEST_F(FileSystemTest, CopyReplacesARunningProgram)
{
    ASSERT_EQ(Files().CopyFile(platform::FromNative("/bin/sleep"), folder.WindowsPath("agent"), false), 0u);
    const std::string program = (folder / "agent");
    // The child sleeps far longer than the copy takes, so the program file is still in use while
    // it is replaced.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

    // Writing into the running file would fail (ETXTBSY); the copy goes beside it and is renamed over it.
    Make("update", "new version");
    // The result is only stored here, so the child is killed and reaped before anything is judged.
    const uint32_t copied = Files().CopyFile(folder.WindowsPath("update"), folder.WindowsPath("agent"), false);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(copied, platform::kErrorSuccess);
    EXPECT_EQ(Contents("agent"), "new version");
}

TEST_F(FileSystemTest, ListingAMissingFolderIsAMissingPath)
{
    EXPECT_EQ(Files().ListFolder(folder.WindowsPath("absent")).error, platform::kErrorPathNotFound);
}

TEST_F(FileSystemTest, OpenCreationDispositions)
{
    Make("exists", "abc");
    struct Case {
        const char* name;
        uint32_t creation;
        uint32_t error;
        bool created;
        const char* after;  // contents afterwards, null when absent
    };
    // The rows on "exists" share one file, so kCreateAlways, which empties it, has to come after
    // those that expect "abc". Emptying an existing file does not count as creating it. The
    // unknown creation value 99 must fail without leaving a file behind.
    const Case cases[] = {
        {"exists", platform::kCreateNew, platform::kErrorFileExists, false, "abc"},
        {"exists", platform::kOpenAlways, 0, false, "abc"},
        {"exists", platform::kOpenExisting, 0, false, "abc"},
        {"exists", platform::kCreateAlways, 0, false, ""},
        {"new1", platform::kCreateNew, 0, true, ""},
        {"new2", platform::kOpenAlways, 0, true, ""},
        {"new3", platform::kOpenExisting, platform::kErrorFileNotFound, false, nullptr},
        {"new4", platform::kTruncateExisting, platform::kErrorFileNotFound, false, nullptr},
        {"new5", 99, platform::kErrorInvalidParameter, false, nullptr},
    };
    for (const Case& c : cases) {
        platform::FileOpenResult opened = Files().Open(folder.WindowsPath(c.name), platform::kGenericWrite, c.creation);
        EXPECT_EQ(opened.error, c.error) << c.name << " " << c.creation;
        EXPECT_EQ(opened.created, c.created) << c.name << " " << c.creation;
        if (opened.handle != platform::kNoFile) Files().Close(opened.handle);
        if (c.after) EXPECT_EQ(Contents(c.name), c.after) << c.name << " " << c.creation;
        else EXPECT_FALSE(Exists(c.name)) << c.name;
    }
}

// SetEndOfFile ends the file at the handle's position: shorter keeps the
// first bytes, longer adds zeroes; a handle open for reading only cannot.
TEST_F(FileSystemTest, EndOfFileAtThePosition)
{
    // From the six bytes "abcdef", position 3 leaves "abc" and position 8 adds two zero bytes.
    // That expected string is built with its length, since a plain literal would end at the first
    // zero.
    const struct {
        int64_t position;
        uint32_t access;
        uint32_t error;
        std::string after;
    } cases[] = {
        {3, platform::kGenericWrite, 0, "abc"},
        {8, platform::kGenericWrite, 0, std::string("abcdef\0\0", 8)},
        {6, platform::kGenericWrite, 0, "abcdef"},
        {0, platform::kGenericWrite, 0, ""},
        {3, platform::kGenericRead, platform::kErrorAccessDenied, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Make("cut", "abcdef");
        platform::FileOpenResult opened = Files().Open(folder.WindowsPath("cut"), c.access, platform::kOpenExisting);
        ASSERT_EQ(opened.error, 0u);
        EXPECT_EQ(Files().Seek(opened.handle, c.position, platform::kFileBegin).value, c.position);
        EXPECT_EQ(Files().SetEndOfFile(opened.handle), c.error);
        Files().Close(opened.handle);
        EXPECT_EQ(Contents("cut"), c.after);
    }
}

// The owner of a file it may not even read can still give it the security,
// as the owner of a Windows file can always change its access list.
TEST_F(FileSystemTest, SecurityOfAnUnreadableFileOfTheOwnersOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "becoming another account needs root";
    ::mkdir((folder / "own").c_str(), 0700);
    for (const char* name : {"own/below.dat", "own/whole.dat"}) {
        Make(name);
        ::chmod((folder / name).c_str(), 0);
    }
    for (const char* path : {"own", "own/below.dat", "own/whole.dat"})
        ASSERT_EQ(::chown((folder / path).c_str(), 65534, 65534), 0);
    ::chmod(folder.path().c_str(), 0755);
    const std::string own = folder / "own";
    const std::string whole = folder.WindowsPath("own/whole.dat");
    // Only the child gives up root. The parent needs it to look into "own", which is 0700 and
    // belongs to the other account by then.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed first, because an ordinary user may no longer change it. _exit leaves
    // without running destructors, so any cleanup of the shared temporary folder is left to the
    // parent. The exit code tells the step that failed: 100 the account change, 101 the call below
    // the root, 102 the call by name.
    if (child == 0) {
        // Unelevated, the session user is the program's own account.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(100);
        const uint32_t below = Files().ApplySecurityBelow(own, "below.dat", false);
        ::_exit(below != 0 ? 101 : Files().ApplySecurity(whole) != 0 ? 102 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"own/below.dat", "own/whole.dat"}) {
        struct stat st;
        ASSERT_EQ(::stat((folder / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
}

// The security gives the owner read and write access, and read for others; a
// read-only file (its owner may read but not write it) stays read-only, as a
// Windows file keeps its read-only attribute, by name and below a root alike.
TEST_F(FileSystemTest, SecurityKeepsTheReadOnlyAttribute)
{
    // Read-only means that the owner may read but not write: 0400 becomes 0444, while 0, which
    // gives no read access either, becomes 0644. The owner's run bit is widened to all, so 0500
    // gives 0555 and 0700 gives 0755, and 0666 loses the write access of others.
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0600, 0644}, {0666, 0644}, {0444, 0444}, {0400, 0444}, {0500, 0555}, {0700, 0755}, {0, 0644}};
    for (const auto& c : cases) {
        for (const bool below : {false, true}) {
            SCOPED_TRACE(std::to_string(c.before) + (below ? " below" : " by name"));
            // The file is made anew in each round and unlinked at its end; a leftover 0444 file
            // could not be opened for writing by an ordinary user.
            Make("mode.dat");
            ASSERT_EQ(::chmod((folder / "mode.dat").c_str(), c.before), 0);
            EXPECT_EQ(below ? Files().ApplySecurityBelow(folder.path(), "mode.dat", false)
                            : Files().ApplySecurity(folder.WindowsPath("mode.dat")),
                      0u);
            struct stat st;
            ASSERT_EQ(::stat((folder / "mode.dat").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.after);
            ::unlink((folder / "mode.dat").c_str());
        }
    }
}

// A tree below a root with links that lead outside it: a file link, a folder
// link, and a ".." part. Nothing outside may change, whatever is asked.
class FileSystemBelowTest : public FileSystemTest {
protected:
    // The modes start at 0700 and 0600, which differ from the 0755 and 0644 that the security
    // gives, so a wrongly touched item shows in its mode. The link targets are full paths outside
    // "root".
    void SetUp() override
    {
        ::mkdir((folder / "root").c_str(), 0700);
        ::mkdir((folder / "root/tree").c_str(), 0700);
        ::mkdir((folder / "root/tree/sub").c_str(), 0700);
        Make("root/tree/sub/file.dat", "data");
        ::chmod((folder / "root/tree/sub/file.dat").c_str(), 0600);
        ::mkdir((folder / "outside").c_str(), 0700);
        Make("outside/secret", "secret");
        ::chmod((folder / "outside/secret").c_str(), 0600);
        ::symlink((folder / "outside/secret").c_str(), (folder / "root/tree/filelink").c_str());
        ::symlink((folder / "outside").c_str(), (folder / "root/tree/dirlink").c_str());
    }
    // Runs after each test of this fixture. The entry count catches a file created through
    // "dirlink", which the checks on "secret" alone would miss.
    void TearDown() override
    {
        EXPECT_EQ(ModeOf("outside"), 0700u);
        EXPECT_EQ(ModeOf("outside/secret"), 0600u);
        EXPECT_EQ(Contents("outside/secret"), "secret");
        EXPECT_EQ(Files().ListFolder(folder.WindowsPath("outside")).entries.size(), 1u);
    }
    // lstat looks at the link itself, not its target. A missing path gives 0, which matches none
    // of the modes expected in these tests.
    mode_t ModeOf(const std::string& relative)
    {
        struct stat st;
        return ::lstat((folder / relative).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // The roots are native paths, taken as they are.
    std::string Root() { return folder / "root"; }
};

TEST_F(FileSystemBelowTest, AttributesBelowARootFollowNoLink)
{
    // A link is refused both as the last part and on the way, and a ".." part is an invalid name
    // even though the path exists. In "TREE\sub" the misspelled part is not the last one, so the
    // error is path not found; a wrong root gives the same.
    const struct {
        const char* root;
        const char* relative;
        uint32_t attributes;
        uint32_t error;
    } cases[] = {
        {"root", "tree\\sub\\file.dat", platform::kAttributeNormal, 0},
        {"root", "tree/sub", platform::kAttributeDirectory, 0},
        {"root", "tree\\filelink", platform::kInvalidFileAttributes, platform::kErrorCantResolveFilename},
        {"root", "tree\\dirlink", platform::kInvalidFileAttributes, platform::kErrorCantResolveFilename},
        {"root", "tree\\dirlink\\secret", platform::kInvalidFileAttributes, platform::kErrorCantResolveFilename},
        {"root", "tree\\missing", platform::kInvalidFileAttributes, platform::kErrorFileNotFound},
        {"root", "tree\\missing\\below", platform::kInvalidFileAttributes, platform::kErrorPathNotFound},
        {"root", "TREE\\sub", platform::kInvalidFileAttributes, platform::kErrorPathNotFound},  // names as spelled
        {"ROOT", "tree", platform::kInvalidFileAttributes, platform::kErrorPathNotFound},        // the root too
        {"root", "tree\\..\\..\\outside\\secret", platform::kInvalidFileAttributes, platform::kErrorInvalidName},
    };
    for (const auto& c : cases) {
        uint32_t error = 12345;
        EXPECT_EQ(Files().GetAttributesBelow(folder / c.root, c.relative, &error), c.attributes) << c.relative;
        EXPECT_EQ(error, c.error) << c.root << " " << c.relative;
    }
    // The error pointer may be null when the caller does not want the number.
    EXPECT_EQ(Files().GetAttributesBelow(Root(), "tree", nullptr), platform::kAttributeDirectory);
}

TEST_F(FileSystemBelowTest, SecurityBelowARootFollowsNoLink)
{
    // An empty relative path is an invalid name, so the root itself cannot be changed this way.
    const struct {
        const char* relative;
        uint32_t error;
        const char* native;  // what changed mode, when it succeeded
        mode_t mode;
    } cases[] = {
        {"tree\\sub\\file.dat", 0, "root/tree/sub/file.dat", 0644},
        {"tree/sub", 0, "root/tree/sub", 0755},
        {"tree", 0, "root/tree", 0755},
        {"tree\\filelink", platform::kErrorCantResolveFilename, nullptr, 0},
        {"tree\\dirlink", platform::kErrorCantResolveFilename, nullptr, 0},
        {"tree\\dirlink\\secret", platform::kErrorCantResolveFilename, nullptr, 0},
        {"tree\\..\\..\\outside\\secret", platform::kErrorInvalidName, nullptr, 0},
        {"", platform::kErrorInvalidName, nullptr, 0},
        {"tree\\missing", platform::kErrorFileNotFound, nullptr, 0},
        {"tree\\missing\\below", platform::kErrorPathNotFound, nullptr, 0},
    };
    for (const auto& c : cases) {
        // The second pass meets modes that the first already set, so applying the security twice
        // must give the same result.
        for (bool sync : {false, true}) {
            EXPECT_EQ(Files().ApplySecurityBelow(Root(), c.relative, sync), c.error) << c.relative << " " << sync;
            if (c.native) {
                EXPECT_EQ(ModeOf(c.native), c.mode) << c.relative;
            }
        }
    }
    EXPECT_EQ(ModeOf("root"), 0700u) << "the root itself is left as it is";
    // A link named as the whole path is refused too.
    EXPECT_EQ(Files().ApplySecurity(folder.WindowsPath("root/tree/filelink")), platform::kErrorCantResolveFilename);
    EXPECT_EQ(Files().ApplySecurity(folder.WindowsPath("root/tree/dirlink")), platform::kErrorCantResolveFilename);
}

TEST_F(FileSystemBelowTest, WholeFileBelowARootReplacesLinksAndNeverWritesThrough)
{
    const struct {
        const char* relative;
        uint32_t error;
        const char* native;  // the file that now holds the bytes, when it succeeded
    } cases[] = {
        {"tree\\new.sign", 0, "root/tree/new.sign"},
        {"tree\\new.sign", 0, "root/tree/new.sign"},  // replaced
        {"tree\\filelink", 0, "root/tree/filelink"},  // the link is replaced, its target kept
        {"tree\\dirlink\\secret", platform::kErrorCantResolveFilename, nullptr},
        {"tree\\dirlink\\new", platform::kErrorCantResolveFilename, nullptr},
        {"tree\\..\\..\\outside\\secret", platform::kErrorInvalidName, nullptr},
        {"tree\\sub", platform::kErrorAccessDenied, nullptr},  // a folder stays a folder
        {"missing\\new.sign", platform::kErrorPathNotFound, nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Each row writes different bytes, so the second write to new.sign, "marker 2" after
        // "marker 1", cannot pass on what the first one left.
        const std::string bytes = "marker " + std::to_string(++round);
        EXPECT_EQ(Files().WriteFileBelow(Root(), c.relative, bytes), c.error) << c.relative;
        if (!c.native) continue;
        // Contents follows links, so for "filelink" this alone would pass if the bytes had gone
        // into the target; the mode from ModeOf and the secret checked in TearDown rule that out.
        EXPECT_EQ(Contents(c.native), bytes) << c.relative;
        EXPECT_EQ(ModeOf(c.native), 0644u) << c.relative;
    }
    EXPECT_EQ(ModeOf("root/tree/sub"), 0700u);
    std::vector<std::string> names;
    for (const platform::FolderEntry& e : Files().ListFolder(folder.WindowsPath("root/tree")).entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"dirlink", "filelink", "new.sign", "sub"})) << "nothing left beside";
}

TEST_F(FileSystemBelowTest, DeleteBelowARootRemovesALinkNeverWhatItLeadsTo)
{
    // The rows run in order on one tree: "sub" is refused as a folder while it still holds
    // file.dat, which the last row then deletes.
    const struct {
        const char* relative;
        uint32_t error;
        const char* gone;  // what no longer exists, when it succeeded
    } cases[] = {
        {"tree\\filelink", 0, "root/tree/filelink"},
        {"tree\\dirlink\\secret", platform::kErrorCantResolveFilename, nullptr},
        {"tree\\sub", platform::kErrorAccessDenied, nullptr},  // a folder is no file
        {"tree\\missing", platform::kErrorFileNotFound, nullptr},
        {"missing\\file", platform::kErrorPathNotFound, nullptr},
        {"tree\\..\\..\\outside\\secret", platform::kErrorInvalidName, nullptr},
        {"tree\\sub\\file.dat", 0, "root/tree/sub/file.dat"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Files().DeleteFileBelow(Root(), c.relative), c.error) << c.relative;
        if (c.gone) {
            // Exists follows links, but the target of "filelink" is still there, so false means
            // the link itself is gone.
            EXPECT_FALSE(Exists(c.gone)) << c.relative;
        }
    }
    EXPECT_TRUE(Exists("root/tree/sub"));
    EXPECT_TRUE(Exists("root/tree/dirlink"));
}

// Every creation mode on a link is refused before it opens anything: nothing
// is created, written or emptied where the link leads.
TEST_F(FileSystemBelowTest, OpenBelowARootRefusesLinksAndWhatIsNoFile)
{
    ::symlink((folder / "outside/missing").c_str(), (folder / "root/tree/dangling").c_str());
    ::mkfifo((folder / "root/tree/pipe").c_str(), 0600);
    // The kCreateNew row needs the new.log that the row before it creates. A plain open of the
    // pipe would wait for a partner at the other end, so its row also shows that the call returns
    // with an error instead of hanging.
    const struct {
        const char* relative;
        uint32_t creation;
        uint32_t error;
        bool created;
    } cases[] = {
        {"tree\\sub\\file.dat", platform::kOpenExisting, 0, false},
        {"tree\\new.log", platform::kOpenAlways, 0, true},
        {"tree\\new.log", platform::kCreateNew, platform::kErrorFileExists, false},
        {"tree\\missing", platform::kOpenExisting, platform::kErrorFileNotFound, false},
        {"tree\\filelink", platform::kOpenExisting, platform::kErrorCantResolveFilename, false},
        {"tree\\filelink", platform::kOpenAlways, platform::kErrorCantResolveFilename, false},
        {"tree\\filelink", platform::kCreateAlways, platform::kErrorCantResolveFilename, false},
        {"tree\\filelink", platform::kTruncateExisting, platform::kErrorCantResolveFilename, false},
        {"tree\\dangling", platform::kOpenAlways, platform::kErrorCantResolveFilename, false},
        {"tree\\dangling", platform::kCreateAlways, platform::kErrorCantResolveFilename, false},
        {"tree\\dirlink\\secret", platform::kOpenExisting, platform::kErrorCantResolveFilename, false},
        {"tree\\sub", platform::kOpenExisting, platform::kErrorAccessDenied, false},
        {"tree\\pipe", platform::kOpenAlways, platform::kErrorAccessDenied, false},
        {"tree\\..\\..\\outside\\secret", platform::kOpenExisting, platform::kErrorInvalidName, false},
        {"tree\\new2.log", 99, platform::kErrorInvalidParameter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " " + std::to_string(c.creation));
        for (const uint32_t access : {platform::kGenericRead, platform::kGenericWrite}) {
            // The read pass comes first and would create new.log, so the write pass would then
            // find it there and report created as false.
            if (c.created && access == platform::kGenericRead) continue;  // the write row creates it
            const platform::FileOpenResult opened = Files().OpenBelow(Root(), c.relative, access, c.creation);
            EXPECT_EQ(opened.error, c.error);
            EXPECT_EQ(opened.created, c.created);
            EXPECT_EQ(opened.handle != platform::kNoFile, c.error == 0);
            if (opened.handle != platform::kNoFile) Files().Close(opened.handle);
        }
    }
    EXPECT_EQ(ModeOf("root/tree/new.log"), 0644u) << "a new file gets the programs' file security";
    // Opening "dangling" for creation through the link would have made this file.
    EXPECT_FALSE(Exists("outside/missing"));
    // Opening for writing with kOpenExisting must not empty the file.
    EXPECT_EQ(Contents("root/tree/sub/file.dat"), "data");
}

}  // namespace
