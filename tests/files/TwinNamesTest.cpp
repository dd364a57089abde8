// Which entry a name in another case means when other accounts can add entries
// beside it: only root's and the session user's count there, and a name that
// matches only another account's is refused. As root, with "nobody" as the
// session user and another account beside it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/NameListing.h"
#include "platform/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "tests/support/AccessLists.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"

namespace {

using platform::kErrorAccessDenied;

constexpr uid_t kUser = qvtest::NobodyUser::kId;
constexpr uid_t kAnother = 65533;
constexpr gid_t kLonelyGroup = 54399;

class TwinNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
        ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
        Folder("sticky", 01777);
        Folder("sticky/Common", 0755, kUser);
        Folder("sticky/common", 0755, kAnother);
        File("sticky/Common/log.txt", kUser, "user's");
        Folder("sticky/theirs", 0755, kAnother);
        File("sticky/alone.txt", kAnother, "theirs");
        Folder("sticky/Root", 0755, 0);
        Folder("sticky/root", 0755, kAnother);
        File("sticky/Pair", kUser);
        File("sticky/PAIR", kUser);
        Folder("group", 0775);  // root's group, not the user's alone
        Folder("group/Data", 0755, kUser);
        Folder("group/data", 0755, kAnother);
        Folder("owned", 0755, kAnother);  // the owner adds what it likes
        File("owned/Setup.txt", 0);
        File("owned/setup.txt", kAnother);
        File("owned/only.txt", kAnother);
        Folder("private", 0755, kUser);
        File("private/Other.txt", kAnother);  // put there by root
        File("private/Twin.txt", kAnother);
        File("private/twin.txt", kUser);
        // Two homes that differ in case, in a folder only root can change.
        Folder("home", 0755);
        Folder("home/Alice", 0755, kUser);
        Folder("home/alice", 0755, kAnother);
        // Folders whose access lists let others add entries, and one whose
        // list names the user alone.
        using qvtest::AccessEntry;
        Listed("listed", {{AccessEntry::kUser, 7, kAnother}});
        Listed("grouplisted", {{AccessEntry::kGroup, 7, kAnother}});
        Listed("userlisted", {{AccessEntry::kUser, 7, kUser}});
    }
    void Listed(const std::string& relative, const std::vector<qvtest::AccessEntry>& named)
    {
        // Of a group no one else belongs to: its group bits alone let no other
        // account add entries.
        Folder(relative, 0755);
        ASSERT_EQ(::chown(Native(relative).c_str(), 0, kLonelyGroup), 0);
        ASSERT_TRUE(qvtest::SetAccessList(Native(relative), named))
            << "the file system of " << Native(relative) << " takes no access list";
        File(relative + "/theirs", kAnother);
    }
    void Folder(const std::string& relative, mode_t mode, uid_t owner = 0)
    {
        ASSERT_EQ(::mkdir(Native(relative).c_str(), 0700), 0) << relative;
        ASSERT_EQ(::chmod(Native(relative).c_str(), mode), 0);
        ASSERT_EQ(::chown(Native(relative).c_str(), owner, owner), 0);
    }
    void File(const std::string& relative, uid_t owner, const std::string& bytes = "x")
    {
        std::ofstream(Native(relative)) << bytes;
        ASSERT_EQ(::chown(Native(relative).c_str(), owner, owner), 0);
    }
    std::string Native(const std::string& relative) const { return folder_.path() + "/" + relative; }
    std::string Windows(const std::string& relative) const { return folder_.WindowsPath(relative); }
    std::set<std::string> Names(const std::string& relative) const
    {
        std::set<std::string> names;
        DIR* dir = ::opendir(Native(relative).c_str());
        while (dirent* entry = dir ? ::readdir(dir) : nullptr) names.insert(entry->d_name);
        if (dir) ::closedir(dir);
        return names;
    }

    qvtest::TempDir folder_{"qv-twins"};
    qvtest::NobodyUser nobody_;
    platform::ScopedSeam<platform::SessionUser> user_{nobody_};
    // Every group but one of no one else has other members here, root's too (on
    // a machine where it has none, a folder its group may write would count as
    // root's alone).
    qvtest::PrivateGroups groups_{{kLonelyGroup}};
    platform::ScopedSeam<platform::GroupMembers> groupSeam_{groups_};
};

TEST_F(TwinNamesTest, OnlyRootsAndTheUsersEntriesCountWhereOthersAddEntries)
{
    const struct {
        const char* asked;
        const char* native;  // null: refused
    } cases[] = {
        // The user's folder beside another account's twin, whatever the spelling.
        {"sticky\\common", "sticky/Common"},
        {"sticky\\COMMON", "sticky/Common"},
        {"sticky\\Common", "sticky/Common"},
        {"sticky\\common\\LOG.TXT", "sticky/Common/log.txt"},
        {"sticky\\common\\new\\File.TXT", "sticky/Common/new/File.TXT"},
        // Only another account's entry matches.
        {"sticky\\theirs", nullptr},
        {"sticky\\THEIRS", nullptr},
        {"sticky\\Theirs\\new.txt", nullptr},
        {"sticky\\ALONE.TXT", nullptr},
        {"sticky\\alone.txt", nullptr},
        // Root's entry counts.
        {"sticky\\root", "sticky/Root"},
        // The user's own entries alone: the exact name, else the first in byte order.
        {"sticky\\Pair", "sticky/Pair"},
        {"sticky\\pair", "sticky/PAIR"},
        {"sticky\\missing\\Below", "sticky/missing/Below"},
        // A group of other members, and a folder of another account's.
        {"group\\data", "group/Data"},
        {"owned\\setup.txt", "owned/Setup.txt"},
        {"owned\\only.txt", nullptr},
        // A folder nobody else can add to: as it always was.
        {"private\\other.txt", "private/Other.txt"},
        // Root's and the user's entries first there too: the exact name is
        // another account's.
        {"private\\Twin.txt", "private/twin.txt"},
        {"private\\TWIN.txt", "private/twin.txt"},
        {"home\\alice", "home/Alice"},
        {"home\\ALICE\\new.txt", "home/Alice/new.txt"},
        {"home\\Alice", "home/Alice"},
        // Others may add entries by the folder's access list.
        {"listed\\theirs", nullptr},
        {"listed\\THEIRS", nullptr},
        {"grouplisted\\Theirs", nullptr},
        {"userlisted\\Theirs", "userlisted/theirs"},
    };
    for (const auto& c : cases) {
        const platform::NativePath resolved = platform::ResolveNative(Windows(c.asked));
        if (c.native) {
            EXPECT_EQ(resolved.error, 0u) << c.asked;
            EXPECT_EQ(resolved.path, Native(c.native)) << c.asked;
        } else {
            EXPECT_EQ(resolved.error, kErrorAccessDenied) << c.asked;
            EXPECT_EQ(resolved.path, "") << c.asked;
            EXPECT_EQ(platform::ToNative(Windows(c.asked)), "") << c.asked;
        }
    }
}

// The refusal reaches the file calls, creating ones included: nothing is
// opened or made under any spelling.
TEST_F(TwinNamesTest, FileCallsOnANameOnlyAnotherAccountHoldsFailAsAccessDenied)
{
    platform::FileSystem& files = platform::Files();
    const std::set<std::string> before = Names("sticky");
    const std::set<std::string> theirs = Names("sticky/theirs");
    for (uint32_t creation : {platform::kCreateNew, platform::kCreateAlways, platform::kOpenAlways,
                              platform::kOpenExisting, platform::kTruncateExisting}) {
        const platform::FileOpenResult opened =
            files.Open(Windows("sticky\\Alone.txt"), platform::kGenericWrite, creation);
        EXPECT_EQ(opened.handle, platform::kNoFile) << creation;
        EXPECT_EQ(opened.error, kErrorAccessDenied) << creation;
        EXPECT_EQ(files.Open(Windows("sticky\\THEIRS\\x.txt"), platform::kGenericWrite, creation).error,
                  kErrorAccessDenied);
    }
    EXPECT_EQ(files.CreateFolder(Windows("sticky\\Theirs")), kErrorAccessDenied);
    EXPECT_EQ(files.CreateFolder(Windows("sticky\\theirs\\sub")), kErrorAccessDenied);
    EXPECT_EQ(files.CopyFile(Windows("sticky\\common\\log.txt"), Windows("sticky\\theirs\\copy.txt"), false),
              kErrorAccessDenied);
    EXPECT_EQ(files.MoveFile(Windows("sticky\\alone.txt"), Windows("sticky\\common\\moved.txt"), false),
              kErrorAccessDenied);
    EXPECT_EQ(files.DeleteFile(Windows("sticky\\ALONE.txt")), kErrorAccessDenied);
    EXPECT_EQ(files.ApplySecurity(Windows("sticky\\alone.txt")), kErrorAccessDenied);
    uint32_t error = 0;
    EXPECT_EQ(files.GetAttributes(Windows("sticky\\alone.txt"), &error), platform::kInvalidFileAttributes);
    EXPECT_EQ(error, kErrorAccessDenied);
    EXPECT_EQ(files.ListFolder(Windows("sticky\\theirs")).error, kErrorAccessDenied);
    EXPECT_EQ(Names("sticky"), before);
    EXPECT_EQ(Names("sticky/theirs"), theirs);
    EXPECT_EQ(qvtest::ReadFile(Native("sticky/alone.txt")), "theirs");

    // The user's folder is still reached through the twin's own spelling.
    const platform::FileOpenResult log = files.Open(Windows("sticky\\common\\log.txt"), platform::kGenericRead,
                                                    platform::kOpenExisting);
    ASSERT_NE(log.handle, platform::kNoFile);
    char bytes[16] = {};
    EXPECT_EQ(files.Read(log.handle, bytes, sizeof bytes).count, 6u);
    files.Close(log.handle);
    EXPECT_EQ(std::string(bytes), "user's");
}

// Entries added between two calls, within one tick of the folder's times, are
// seen by the next call.
TEST_F(TwinNamesTest, AnEntryAddedJustNowIsSeenAtOnce)
{
    for (int i = 0; i < 50; ++i) {
        const std::string name = "Fresh" + std::to_string(i);
        const std::string asked = "sticky\\fresh" + std::to_string(i);
        EXPECT_EQ(platform::ToNative(Windows(asked)), Native("sticky/fresh" + std::to_string(i)));
        Folder("sticky/" + name, 0755, kAnother);
        EXPECT_EQ(platform::ResolveNative(Windows(asked)).error, kErrorAccessDenied) << name;
        Folder("sticky/" + name + "/x", 0755);
        ASSERT_EQ(::rename(Native("sticky/" + name + "/x").c_str(), Native("sticky/FRESH" + std::to_string(i)).c_str()), 0);
        EXPECT_EQ(platform::ToNative(Windows(asked)), Native("sticky/FRESH" + std::to_string(i))) << name;
    }
}

// Threads that resolve while another account's twins come and go always land
// in the user's folder.
TEST_F(TwinNamesTest, ThreadsResolvingWhileTwinsComeAndGoAgree)
{
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!done.load())
                if (platform::ToNative(Windows("sticky\\COMMON\\log.txt")) != Native("sticky/Common/log.txt")) ++wrong;
        });
    }
    // Made elsewhere and moved in whole: a folder root just made, not yet
    // handed over, is root's and would count.
    Folder("stage", 0755, kAnother);
    for (int i = 0; i < 200; ++i) {
        const std::string twin = Native(i % 2 ? "sticky/cOmmon" : "sticky/COMMON");
        ASSERT_EQ(::rename(Native("stage").c_str(), twin.c_str()), 0);
        ASSERT_EQ(::rename(twin.c_str(), Native("stage").c_str()), 0);
    }
    done = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Counts the folder listings read, each read as usual.
class CountedListing : public platform::NameListing {
public:
    bool ReadNames(int fd, std::vector<std::string>& names) override
    {
        ++reads;
        return platform::Seam<platform::NameListing>::Default().ReadNames(fd, names);
    }
    std::atomic<int> reads{0};
};

// Below a folder that keeps changing (as the temporary folder of a busy
// machine does), a name in another case is not read from the whole listing
// at each use; what another account does there is still seen.
TEST_F(TwinNamesTest, ABusyFolderIsNotReadAgainAtEachUse)
{
    platform::FileSystem& files = platform::Files();
    CountedListing listing;
    platform::ScopedSeam<platform::NameListing> seam(listing);
    const std::string log = Windows("sticky\\COMMON\\log.txt");
    uint32_t error = 0;
    for (int i = 0; i < 100; ++i) {
        // Another account's entries come and go beside the user's folder.
        const std::string name = i % 2 ? "sticky/COMMON" : "sticky/busy" + std::to_string(i);
        File(name, kAnother);
        EXPECT_NE(files.GetAttributes(log, &error), platform::kInvalidFileAttributes) << i;
        EXPECT_EQ(platform::ToNative(log), Native("sticky/Common/log.txt")) << i;
        ASSERT_EQ(::unlink(Native(name).c_str()), 0);
    }
    EXPECT_LE(listing.reads.load(), 1);

    // The user's folder gone, only another account's twin is left: refused.
    ASSERT_EQ(::rename(Native("sticky/Common").c_str(), Native("Moved").c_str()), 0);
    EXPECT_EQ(files.GetAttributes(log, &error), platform::kInvalidFileAttributes);
    EXPECT_EQ(error, kErrorAccessDenied);
    // Another account's folder in its place is not taken either.
    Folder("sticky/Common", 0755, kAnother);
    EXPECT_EQ(platform::ResolveNative(log).error, kErrorAccessDenied);
    ASSERT_EQ(::rmdir(Native("sticky/Common").c_str()), 0);
    ASSERT_EQ(::rename(Native("Moved").c_str(), Native("sticky/Common").c_str()), 0);
    EXPECT_EQ(platform::ToNative(log), Native("sticky/Common/log.txt"));
}

}  // namespace
