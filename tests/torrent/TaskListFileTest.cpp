// The ".tasks" format byte for byte, its reading back, and the replacement of
// the old list by a complete new one only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "agent/SavedTask.h"
#include "core/BaseFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Seam.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"
#include "tests/torrent/TorrentTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks the saved task list from outside: each test has a temporary folder of its own, hands
// TaskListFile a Windows path and looks at the same file through its native path. Byte strings
// written by hand pin the encoding, and short or foreign files pin what reading returns. The later
// tests make a write fail, meet a planted link or die halfway, and then look at what stands under
// the list's name.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A file that cannot be opened reads as an empty string, so a missing list shows up as a mismatch
// with the expected bytes, not as an error of its own.
std::string ReadAll(const std::string& nativePath)
{
    std::ifstream f(nativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class TaskListFileTest : public ::testing::Test {
protected:
    std::string Native(const std::string& name) const { return temp_.path() + "/" + name; }
    std::string Windows(const std::string& name) const { return platform::FromNative(Native(name)); }
    qvtest::TempDir temp_{"qv-torrent"};
};

TEST_F(TaskListFileTest, EncodesTheStoredLayout)
{
    // Numbers are stored lowest byte first: a 4-byte version, a 2-byte count, then for each entry
    // two strings behind 2-byte lengths, an 8-byte id and one byte for the download flag. The
    // third case's id 0x0102030405060708 therefore begins with 8.
    const struct {
        const char* name;
        std::vector<SavedTask> tasks;
        std::string bytes;
    } cases[] = {
        {"empty list", {}, Bytes({1, 0, 0, 0, 0, 0})},
        {"one entry",
         {SavedTask("0123456789", "c:\\g", 3, true)},
         Bytes({1, 0, 0, 0, 1, 0}) + Bytes({10, 0}) + "0123456789" + Bytes({4, 0}) + "c:\\g" +
             Bytes({3, 0, 0, 0, 0, 0, 0, 0}) + Bytes({1})},
        {"id beyond 32 bits, download off",
         {SavedTask("u", "", int64_t(0x0102030405060708), false)},
         Bytes({1, 0, 0, 0, 1, 0}) + Bytes({1, 0}) + "u" + Bytes({0, 0}) + Bytes({8, 7, 6, 5, 4, 3, 2, 1}) +
             Bytes({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, TaskListFile::Encode(c.tasks));
    }
    // The one entry of the second case alone takes 27 bytes.
    EXPECT_EQ(6u + 27u, cases[1].bytes.size());
}

TEST_F(TaskListFileTest, WrittenListIsReadBack)
{
    const std::vector<SavedTask> tasks = {
        SavedTask("http://127.0.0.1:12180/static/build/agv2launcher.torrent", "Z:\\tmp\\Launcher\\", 3, false),
        SavedTask("http://127.0.0.1:12180/static/build/agv2data.torrent", "Z:\\tmp\\game\\", 3, true),
    };
    ASSERT_TRUE(TaskListFile::Write(Windows(".tasks"), tasks));
    EXPECT_EQ(TaskListFile::Encode(tasks), ReadAll(Native(".tasks")));
    EXPECT_FALSE(fs::exists(Native(".tasks.new")));

    std::vector<SavedTask> read;
    EXPECT_EQ(TaskListFile::ReadResult::kRead, TaskListFile::Read(Windows(".tasks"), read));
    EXPECT_EQ(tasks, read);
}

TEST_F(TaskListFileTest, ReadingOddFiles)
{
    // Two entries of 15 bytes after the 6-byte head make 36. Cut by 3, the second keeps 12: both
    // its strings but only 6 of the 8 id bytes, so only the first entry counts.
    const std::string full = TaskListFile::Encode({SavedTask("a", "b", 1, true), SavedTask("c", "d", 2, false)});
    const struct {
        const char* name;
        std::string bytes;
        TaskListFile::ReadResult result;
        size_t entries;
    } cases[] = {
        {"other version", Bytes({2, 0, 0, 0, 0, 0}), TaskListFile::ReadResult::kOtherVersion, 0},
        {"too short for a version", Bytes({1, 0}), TaskListFile::ReadResult::kOtherVersion, 0},
        {"count without entries", Bytes({1, 0, 0, 0, 5, 0}), TaskListFile::ReadResult::kRead, 0},
        {"second entry cut short", full.substr(0, full.size() - 3), TaskListFile::ReadResult::kRead, 1},
        {"whole", full, TaskListFile::ReadResult::kRead, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before Read opens it.
        std::ofstream(Native(".tasks"), std::ios::binary | std::ios::trunc) << c.bytes;
        std::vector<SavedTask> read;
        EXPECT_EQ(c.result, TaskListFile::Read(Windows(".tasks"), read));
        EXPECT_EQ(c.entries, read.size());
    }
    std::vector<SavedTask> none;
    EXPECT_EQ(TaskListFile::ReadResult::kMissing, TaskListFile::Read(Windows("absent"), none));
}

TEST_F(TaskListFileTest, FailedWriteKeepsTheOldList)
{
    const std::vector<SavedTask> old = {SavedTask("old", "t", 3, true)};
    ASSERT_TRUE(TaskListFile::Write(Windows(".tasks"), old));
    // A folder where the new file would go: the new list cannot be written.
    fs::create_directories(Native(".tasks.new") + "/x");
    // The x inside matters: an empty folder could be removed with a plain rmdir, a filled one
    // cannot.
    EXPECT_FALSE(TaskListFile::Write(Windows(".tasks"), {SavedTask("new", "t", 3, false)}));
    std::vector<SavedTask> read;
    TaskListFile::Read(Windows(".tasks"), read);
    EXPECT_EQ(old, read);
}

// As root for a session user, whose storage folder it is: a link the user put
// at the new list's name leads the list to no file of root's.
TEST_F(TaskListFileTest, LinkAtTheNewListsNameLeadsNowhere)
{
    if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> seam(nobody);
    ASSERT_EQ(::chown(temp_.path().c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId), 0);
    qvtest::TempDir outside{"qv-roots"};
    const std::string roots = outside / "roots-file";
    std::ofstream(roots) << "root's own bytes\n";
    ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
    fs::create_symlink(roots, Native(".tasks.new"));
    const std::vector<SavedTask> tasks = {SavedTask("u", "t", 3, true)};

    ASSERT_TRUE(TaskListFile::Write(Windows(".tasks"), tasks));

    EXPECT_EQ(ReadAll(roots), "root's own bytes\n");
    EXPECT_EQ(fs::status(roots).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // symlink_status looks at the name itself; status would follow a link and report the file
    // behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Native(".tasks"))));
    EXPECT_EQ(TaskListFile::Encode(tasks), ReadAll(Native(".tasks")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Native(".tasks.new"))));
    struct stat st {};
    ASSERT_EQ(::stat(Native(".tasks").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
}

// Writes block after the first few bytes, so the writer can be killed in the
// middle of the list.
class StallingFiles : public platform::FileSystemPassThrough {
public:
    explicit StallingFiles(int signalFd) : signalFd_(signalFd) {}
    platform::FileIoResult Write(platform::FileHandle h, const void* b, uint32_t n) override
    {
        // At most 4 bytes go to the real file, then a byte on the pipe tells the parent so, and
        // the call never returns. The loop is there because pause comes back after a handled
        // signal.
        real().Write(h, b, n > 4 ? 4 : n);
        char ready = 1;
        (void)!write(signalFd_, &ready, 1);
        for (;;) pause();
    }

private:
    int signalFd_;
};

TEST_F(TaskListFileTest, KillDuringTheWriteLeavesTheOldList)
{
    const std::vector<SavedTask> old = {SavedTask("old", "t", 3, true)};
    ASSERT_TRUE(TaskListFile::Write(Windows(".tasks"), old));
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The seam is set after the fork, in the child's copy of memory, so the parent keeps its
        // real file system.
        StallingFiles stalling(pipeFds[1]);
        platform::ScopedSeam<platform::FileSystem> seam(stalling);
        // Each entry takes 2 + 18 + 2 + 6 + 8 + 1 = 37 bytes, 1856 for the whole list, so 4 bytes
        // are only its beginning.
        std::vector<SavedTask> many(50, SavedTask("http://example/new", "target", 3, false));
        TaskListFile::Write(Windows(".tasks"), many);
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(1, read(pipeFds[0], &ready, 1)) << "the writer never got to write";
    // SIGKILL cannot be caught, so the writer gets no chance to tidy up; the waitpid below makes
    // sure it is gone before the list is read.
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    close(pipeFds[0]);
    close(pipeFds[1]);

    std::vector<SavedTask> read;
    EXPECT_EQ(TaskListFile::ReadResult::kRead, TaskListFile::Read(Windows(".tasks"), read));
    EXPECT_EQ(old, read);
    // The next orderly write replaces the leftover.
    ASSERT_TRUE(TaskListFile::Write(Windows(".tasks"), {}));
    EXPECT_EQ(Bytes({1, 0, 0, 0, 0, 0}), ReadAll(Native(".tasks")));
}

}  // namespace
