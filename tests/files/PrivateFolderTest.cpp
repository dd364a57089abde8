// Whether only root and the session user can change a folder and what lies
// below it: what an elevated program asks before it writes there. As root,
// with "nobody" as the session user, whose group is private here, and another
// account beside it. The folders are native paths, judged as they are spelled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/AccessList.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "tests/support/AccessLists.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"

namespace {

using platform::Files;
using platform::kErrorAccessDenied;
using platform::kErrorCantResolveFilename;

constexpr uid_t kUser = qvtest::NobodyUser::kId;
constexpr uid_t kAnother = 65533;
constexpr gid_t kUsersGroup = kUser;
constexpr gid_t kLonelyGroup = 54399;  // a group no one else belongs to
constexpr gid_t kOthersGroup = 65533;

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
        Folder("pub", 0777);
        Folder("pub/own", 0755);
        Folder("shared", 01777);
        Folder("shared/user", 0755, kUser);
        Folder("shared/other", 0755, kAnother);
        Folder("group", 0775);
        Folder("theirs", 0755, kAnother);
        Folder("private", 0755);
        Folder("private/tree", 0755, kUser);
        Link("private/tree", "private/tolink");
        Link("pub/own", "private/topub");
        Link("nowhere", "private/dangling");
    }
    void Folder(const std::string& relative, mode_t mode, uid_t owner = 0) { Folder(relative, mode, owner, owner); }
    void Folder(const std::string& relative, mode_t mode, uid_t owner, gid_t group)
    {
        ASSERT_EQ(::mkdir(Native(relative).c_str(), 0700), 0) << relative;
        ASSERT_EQ(::chmod(Native(relative).c_str(), mode), 0);
        ASSERT_EQ(::chown(Native(relative).c_str(), owner, group), 0);
    }
    void File(const std::string& relative, uid_t owner = 0)
    {
        std::ofstream(Native(relative)) << "x";
        ASSERT_EQ(::chown(Native(relative).c_str(), owner, owner), 0);
    }
    void Link(const std::string& to, const std::string& relative, uid_t owner = 0)
    {
        LinkText(Native(to), relative, owner);
    }
    void LinkText(const std::string& text, const std::string& relative, uid_t owner = 0)
    {
        ASSERT_EQ(::symlink(text.c_str(), Native(relative).c_str()), 0) << relative;
        ASSERT_EQ(::lchown(Native(relative).c_str(), owner, owner), 0);
    }
    std::string Native(const std::string& relative) const { return folder_.path() + "/" + relative; }

    qvtest::TempDir folder_{"qv-private"};
    qvtest::NobodyUser nobody_;
    platform::ScopedSeam<platform::SessionUser> user_{nobody_};
    qvtest::PrivateGroups groups_{{kUsersGroup, kLonelyGroup}};
    platform::ScopedSeam<platform::GroupMembers> groupSeam_{groups_};
};

TEST_F(PrivateFolderTest, FolderAndEverythingAboveItBelongToRootAndTheUser)
{
    Folder("private/tree/grouped", 0775, kUser);
    Folder("private/usersgroup", 0770, 0, kUsersGroup);
    Folder("private/othergroup", 0775, kUser, kAnother);
    // Links in the sticky folder, each its owner's to repoint.
    Link("private/tree", "shared/otherlink", kAnother);
    Link("private/tree", "shared/userlink", kUser);
    Link("shared/otherlink", "private/viaotherlink");
    Link("shared/userlink", "private/viauserlink");
    LinkText("../private/tree", "private/up");
    LinkText("../pub/own", "private/uptopub");
    LinkText("loop", "private/loop");
    const struct {
        const char* relative;
        uint32_t error;
    } cases[] = {
        {"private", 0},
        {"private/tree", 0},
        {"private/missing/deeper", 0},  // made in a private folder
        {"pub", kErrorAccessDenied},
        {"pub/own", kErrorAccessDenied},  // its folder lets others rename it
        {"shared", kErrorAccessDenied},   // others may put names into it
        {"shared/user", 0},               // the sticky bit keeps the user's name the user's
        {"shared/other", kErrorAccessDenied},
        {"shared/missing", kErrorAccessDenied},  // would be made where others make names
        {"group", kErrorAccessDenied},  // a group with other members
        {"private/othergroup", kErrorAccessDenied},
        {"private/tree/grouped", 0},  // the user's private group, as under a umask of 002
        {"private/usersgroup", 0},
        {"theirs", kErrorAccessDenied},
        {"private/tolink", 0},
        {"private/tolink/missing", 0},
        {"private/topub", kErrorAccessDenied},  // where the link leads counts
        {"private/dangling", kErrorCantResolveFilename},
        // Judged along the link's text: its owner can repoint another
        // account's link, though where it leads now is the user's.
        {"private/viaotherlink", kErrorAccessDenied},
        {"private/viaotherlink/missing", kErrorAccessDenied},
        {"private/viauserlink", 0},
        {"private/up", 0},
        {"private/uptopub", kErrorAccessDenied},
        {"private/loop", kErrorCantResolveFilename},
        {"Pub", 0},  // a folder yet to be made beside "pub", not "pub"
    };
    for (const auto& c : cases) EXPECT_EQ(Files().CheckPrivateFolder(Native(c.relative)), c.error) << c.relative;
    EXPECT_EQ(Files().CheckPrivateFolder("relative\\folder"), platform::kErrorInvalidName);
    EXPECT_EQ(Files().CheckPrivateFolder(Native("private/../pub")), platform::kErrorInvalidName);
}

TEST_F(PrivateFolderTest, UsersOwnFolderOrTheNearestOneAboveIt)
{
    const struct {
        const char* relative;
        uint32_t error;
    } cases[] = {
        {"private/tree", 0},
        {"private/tree/missing/deeper", 0},
        {"shared/user", 0},
        {"private", kErrorAccessDenied},  // root's
        {"private/missing", kErrorAccessDenied},
        {"theirs", kErrorAccessDenied},
        {"private/TREE", kErrorAccessDenied},  // not "tree": the nearest folder there is, root's
    };
    for (const auto& c : cases) EXPECT_EQ(Files().CheckUsersOwnFolder(Native(c.relative)), c.error) << c.relative;
}

TEST_F(PrivateFolderTest, BelowTheFolderNoLinkAndNothingOthersCanChange)
{
    Folder("private/tree/game", 0755);
    Folder("private/tree/game/open", 0777);
    Folder("private/tree/game/shared", 01777);
    File("private/tree/game/core.exe");
    File("private/tree/game/user.dat", kUser);
    File("private/tree/game/theirs.dat", kAnother);
    File("outside.dat");
    ASSERT_EQ(::link(Native("outside.dat").c_str(), Native("private/tree/game/second.dat").c_str()), 0);
    Link("outside.dat", "private/tree/game/link.dat");
    Link("private", "private/tree/dirlink");
    ASSERT_EQ(::mkfifo(Native("private/tree/game/fifo").c_str(), 0600), 0);
    const struct {
        const char* relative;
        uint32_t error;
    } cases[] = {
        {"game\\core.exe", 0},
        {"game\\user.dat", 0},
        {"game\\missing.dat", 0},
        {"missing\\sub\\file.dat", 0},
        {"game\\link.dat", kErrorCantResolveFilename},
        {"dirlink\\tree\\game\\core.exe", kErrorCantResolveFilename},
        {"dirlink", kErrorCantResolveFilename},
        {"game\\open\\file.dat", kErrorAccessDenied},
        {"game\\shared\\file.dat", kErrorAccessDenied},
        {"game\\theirs.dat", kErrorAccessDenied},
        {"game\\second.dat", kErrorAccessDenied},  // a second name of a file elsewhere
        {"game\\fifo", kErrorAccessDenied},
        {"game\\core.exe\\file.dat", platform::kErrorDirectory},
        {"game\\..\\..\\outside.dat", platform::kErrorInvalidName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files().CheckPrivateBelow(Native("private/tree"), c.relative), c.error) << c.relative;
    EXPECT_EQ(Files().CheckPrivateBelow(Native("private/missing"), "game\\core.exe"), 0u) << "nothing there yet";
}

// Every entry of a folder's access list that may write counts, each as the
// mask lets it: the group bits of the mode are only the mask there.
TEST_F(PrivateFolderTest, AccessListEntriesThatMayWriteCount)
{
    using qvtest::AccessEntry;
    const struct {
        const char* name;
        std::vector<AccessEntry> named;
        uint16_t mask;
        uint16_t owningGroup;
        uint32_t error;
        gid_t group = kUsersGroup;  // the folder's
    } cases[] = {
        {"another user", {{AccessEntry::kUser, 7, kAnother}}, 7, 5, kErrorAccessDenied},
        {"another user, write alone", {{AccessEntry::kUser, 2, kAnother}}, 7, 5, kErrorAccessDenied},
        {"a group with others", {{AccessEntry::kGroup, 7, kOthersGroup}}, 7, 5, kErrorAccessDenied},
        {"the owning group with others", {}, 7, 7, kErrorAccessDenied, kOthersGroup},
        {"the user and another", {{AccessEntry::kUser, 7, kAnother}, {AccessEntry::kUser, 7, kUser}}, 7, 5,
         kErrorAccessDenied},
        // Controls: no entry that may write belongs to someone else.
        {"the user alone", {{AccessEntry::kUser, 7, kUser}}, 7, 5, 0},
        {"root", {{AccessEntry::kUser, 7, 0}}, 7, 5, 0},
        {"a mask without write", {{AccessEntry::kUser, 7, kAnother}, {AccessEntry::kGroup, 7, kOthersGroup}}, 5, 7, 0,
         kOthersGroup},
        {"the owning group without write", {}, 7, 5, 0, kOthersGroup},
        {"another user, read alone", {{AccessEntry::kUser, 5, kAnother}}, 7, 5, 0},
        {"a group of no one else", {{AccessEntry::kGroup, 7, kLonelyGroup}}, 7, 5, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        const std::string relative = "private/tree/listed" + std::to_string(row++);
        Folder(relative, 0755, kUser, c.group);
        ASSERT_TRUE(qvtest::SetAccessList(Native(relative), c.named, c.mask, false, c.owningGroup))
            << "the file system of " << Native(relative) << " takes no access list";
        EXPECT_EQ(Files().CheckPrivateFolder(Native(relative)), c.error) << c.name;
        EXPECT_EQ(Files().CheckPrivateFolder(Native(relative + "/missing")), c.error) << c.name << ", below";
        EXPECT_EQ(Files().CheckPrivateBelow(Native("private/tree"), relative.substr(13) + "\\file.dat"), c.error)
            << c.name << ", below a root";
    }
}

// A list that cannot be told counts as letting others write.
TEST_F(PrivateFolderTest, AccessListsThatCannotBeToldCountAsShared)
{
    using platform::AccessListBytes;
    using qvtest::AccessEntry;
    const std::vector<AccessEntry> usersOwn{{AccessEntry::kOwner, 7},
                                            {AccessEntry::kUser, 7, kUser},
                                            {AccessEntry::kOwningGroup, 5},
                                            {AccessEntry::kMask, 7},
                                            {AccessEntry::kOthers, 5}};
    std::vector<AccessEntry> unknownTag = usersOwn;
    unknownTag.push_back({0x40, 7, kAnother});
    const std::string sound = qvtest::AccessListBytes(usersOwn);
    const struct {
        const char* name;
        std::string bytes;
        AccessListBytes::State state;
        bool othersWrite;
    } cases[] = {
        {"the user's own list", sound, AccessListBytes::State::kRead, false},
        {"another version", qvtest::AccessListBytes(usersOwn, 3), AccessListBytes::State::kRead, true},
        {"an entry cut short", sound.substr(0, sound.size() - 3), AccessListBytes::State::kRead, true},
        {"no header", sound.substr(0, 2), AccessListBytes::State::kRead, true},
        {"an unknown entry", qvtest::AccessListBytes(unknownTag), AccessListBytes::State::kRead, true},
        {"unreadable", "", AccessListBytes::State::kUnreadable, true},
    };
    for (const auto& c : cases) {
        AccessListBytes list;
        list.state = c.state;
        list.bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        list.size = c.bytes.size();
        EXPECT_EQ(platform::AccessListLetsOthersWrite(list, kUsersGroup, kUser), c.othersWrite) << c.name;
    }
}

}  // namespace
