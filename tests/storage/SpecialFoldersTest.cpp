/*
 * Checks which folders the CSIDL ids stand for, when they are created, and who owns them. The
 * fixture points HOME and the XDG variables into a temporary folder, and single tests override or
 * unset them for their own scope. A configured common folder is used only if other accounts can't
 * write to it; otherwise the user's data folder takes its place. The last tests act for accounts
 * without a home, whose folders go below /tmp under a name made from their uid. Several cases
 * change owners or act for another user, which needs root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ElevationContract.h"
#include "platform/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"

using testing_support::IsFolder;
using testing_support::ScopedEnv;
using qvtest::TempDir;

namespace {

class SpecialFoldersTest : public ::testing::Test {
protected:
    // Declared first, because the variables below build their values from it and must be gone
    // before it is.
    TempDir temp;
    ScopedEnv elevated{platform::kElevatedForUidVariable, std::nullopt};
    ScopedEnv home{"HOME", temp / "home"};
    ScopedEnv data{"XDG_DATA_HOME", temp / "data"};
    ScopedEnv state{"XDG_STATE_HOME", temp / "state"};
    ScopedEnv common{platform::kCommonAppDataVariable, std::nullopt};

    // Takes an id, optionally combined with CSIDL_FLAG_CREATE; without the flag the folder is only
    // named.
    static std::string Folder(int id) { return platform::SHGetFolderPath(id); }
};

TEST_F(SpecialFoldersTest, FoldersComeFromTheXdgVariablesInWindowsForm)
{
    EXPECT_EQ(Folder(platform::CSIDL_APPDATA), platform::FromNative(temp / "data"));
    EXPECT_EQ(Folder(platform::CSIDL_LOCAL_APPDATA), platform::FromNative(temp / "state"));
    // No all-users folder: the common one is the user's data folder.
    EXPECT_EQ(Folder(platform::CSIDL_COMMON_APPDATA), platform::FromNative(temp / "data"));
    EXPECT_EQ(Folder(platform::CSIDL_APPDATA).substr(0, 3), "Z:\\");
}

TEST_F(SpecialFoldersTest, CreatedOnlyWhenAskedAndOwnerOnly)
{
    // The result is of no interest here, only that asking for the name leaves the disk unchanged.
    Folder(platform::CSIDL_LOCAL_APPDATA);
    EXPECT_FALSE(IsFolder(temp / "state"));
    Folder(platform::CSIDL_LOCAL_APPDATA | platform::CSIDL_FLAG_CREATE);
    ASSERT_TRUE(IsFolder(temp / "state"));
    EXPECT_EQ(testing_support::StatOf(temp / "state").st_mode & 0777, 0700u);
}

TEST_F(SpecialFoldersTest, DefaultsBelowHomeWhenVariablesAreMissingOrRelative)
{
    // Takes the place of the fixture's value until the test ends.
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    // A relative path would depend on the working folder, so it is treated like a missing
    // variable.
    ScopedEnv relativeState("XDG_STATE_HOME", std::string("relative/state"));
    EXPECT_EQ(Folder(platform::CSIDL_APPDATA), platform::FromNative(temp / "home/.local/share"));
    EXPECT_EQ(Folder(platform::CSIDL_LOCAL_APPDATA), platform::FromNative(temp / "home/.local/state"));
}

TEST_F(SpecialFoldersTest, NeverEmptyForTheThreeIdsAndEmptyForOthers)
{
    // With neither variable set, the environment no longer says where the data folder is, yet a
    // name must still be found.
    ScopedEnv noHome("HOME", std::nullopt);
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    EXPECT_FALSE(Folder(platform::CSIDL_APPDATA).empty());
    EXPECT_FALSE(Folder(platform::CSIDL_COMMON_APPDATA).empty());
    EXPECT_EQ(Folder(0x05), "");  // CSIDL_PERSONAL: not a folder this system has
}

// The user's private group; every other group has members besides root and
// the user.
constexpr gid_t kPrivateGroup = 54392;

struct CommonCase {
    const char* name;
    mode_t mode;
    uid_t owner;
    bool used;
    // Signed, because gid_t is unsigned and has no room for a negative "not given".
    int group = -1;  // the owner's number unless given
};

void PrintTo(const CommonCase& c, std::ostream* os) { *os << c.name; }

// Replaces the group lookup, so the outcome depends on the table and not on the accounts of the
// machine running the test.
class ConfiguredCommonFolder : public SpecialFoldersTest, public ::testing::WithParamInterface<CommonCase> {
protected:
    qvtest::PrivateGroups groups{{kPrivateGroup}};
    platform::ScopedSeam<platform::GroupMembers> groupSeam{groups};
};

TEST_P(ConfiguredCommonFolder, UsedOnlyWhenNoOtherAccountCanWriteToIt)
{
    const CommonCase& c = GetParam();
    std::string configured = temp / c.name;
    ASSERT_EQ(::mkdir(configured.c_str(), 0700), 0);
    // The umask may take bits away from the mode given to mkdir, so the exact mode is set
    // separately.
    ASSERT_EQ(::chmod(configured.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(configured.c_str(), c.owner, c.group < 0 ? c.owner : static_cast<gid_t>(c.group)), 0);
    ScopedEnv common(platform::kCommonAppDataVariable, configured);
    // A refused folder is not an error: the answer falls back to the user's data folder, as if
    // none were configured.
    std::string expected = platform::FromNative(c.used ? configured : temp / "data");
    EXPECT_EQ(Folder(platform::CSIDL_COMMON_APPDATA), expected);
}

// The user is root here, so a folder owned by 65534 is a stranger's even with mode 0700. Write
// access for all rules a folder out with or without the sticky bit. "group" and "privategroup"
// have the same mode 0770 and differ in the group alone: group 0 counts as having other members,
// kPrivateGroup does not. Reading by others, as with 0755, does no harm to the choice.
INSTANTIATE_TEST_SUITE_P(Cases, ConfiguredCommonFolder,
                         ::testing::Values(CommonCase{"private", 0700, 0, true},
                                           CommonCase{"readable", 0755, 0, true},
                                           CommonCase{"everyone", 0777, 0, false},
                                           CommonCase{"sticky", 01777, 0, false},
                                           CommonCase{"group", 0770, 0, false},
                                           CommonCase{"privategroup", 0770, 0, true, kPrivateGroup},
                                           CommonCase{"stranger", 0700, 65534, false}));

TEST_F(SpecialFoldersTest, ConfiguredCommonFolderIsCreatedOnDemand)
{
    // Neither shared nor q exists yet, so both levels have to be made.
    ScopedEnv common(platform::kCommonAppDataVariable, temp / "shared/q");
    EXPECT_EQ(Folder(platform::CSIDL_COMMON_APPDATA | platform::CSIDL_FLAG_CREATE),
              platform::FromNative(temp / "shared/q"));
    EXPECT_TRUE(IsFolder(temp / "shared/q"));
}

// An account without a home gets a folder of its own below /tmp; a folder of that
// name that another account made first is not used.
TEST_F(SpecialFoldersTest, AccountWithoutHomeGetsAPrivateTemporaryFolder)
{
    // Without an account entry there is no home to look up, and HOME is still root's, so it can't
    // be used for this user either.
    const uid_t uid = 4242;  // no account entry: no home
    const std::string base = "/tmp/quarvel-" + std::to_string(uid);
    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(uid));
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    struct Case {
        const char* name;
        bool squatted;  // the first name is a folder of another account, open to all
        std::string folder;
    };
    const Case cases[] = {
        {"free name", false, base},
        {"name taken by another account", true, base + "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both names before each case. A folder left by the previous case or an aborted run
        // would count as taken and shift the expected name.
        for (const std::string& path : {base, base + "-1"}) std::filesystem::remove_all(path);
        if (c.squatted) {
            // Made by root, which is another account from the point of view of uid 4242.
            ASSERT_EQ(::mkdir(base.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
        }
        // Asked without the create flag, so the data folder is only named. The private folder
        // above it must exist all the same, with the right owner and mode, as the checks below
        // show; claiming the name at once keeps others from taking it.
        EXPECT_EQ(Folder(platform::CSIDL_APPDATA), platform::FromNative(c.folder + "/.local/share"));
        const struct stat st = testing_support::StatOf(c.folder);
        EXPECT_EQ(st.st_uid, uid);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    for (const std::string& path : {base, base + "-1"}) std::filesystem::remove_all(path);
}

// With every name below /tmp taken there is no folder of the user's own left:
// none is named, and nothing is made or written below the taken names.
TEST_F(SpecialFoldersTest, AccountWithoutHomeWhoseTempNamesAreAllTakenHasNoFolders)
{
    const uid_t uid = 54323;  // no account entry: no home
    testing_support::TakenTempNames taken(uid, 65533);
    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(uid));
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    // Each id is asked with and without the create flag, as creating must not fall back to a taken
    // name either.
    for (int id : {platform::CSIDL_COMMON_APPDATA, platform::CSIDL_APPDATA, platform::CSIDL_LOCAL_APPDATA}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Folder(id), "");
        EXPECT_EQ(Folder(id | platform::CSIDL_FLAG_CREATE), "");
    }
    EXPECT_EQ(platform::NativeConfigHome(), "");
    // The user's settings have nowhere to go.
    auto registry = platform::NewFileRegistry("");
    platform::HKEY key = nullptr;
    // The settings store has to report the failure to its caller instead of choosing a place of
    // its own.
    EXPECT_NE(registry->CreateKey(platform::HKEY_CURRENT_USER, "Software\\Quarvel\\Update", platform::KEY_ALL_ACCESS,
                                  &key, nullptr),
              platform::ERROR_SUCCESS);
    EXPECT_TRUE(taken.Contents().empty());

    // A variable that names a folder still counts.
    ScopedEnv state("XDG_STATE_HOME", temp / "state");
    EXPECT_EQ(Folder(platform::CSIDL_LOCAL_APPDATA), platform::FromNative(temp / "state"));
}

TEST_F(SpecialFoldersTest, ElevatedProgramCreatesFoldersForTheAskingUser)
{
    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::string("65534"));
    Folder(platform::CSIDL_APPDATA | platform::CSIDL_FLAG_CREATE);
    ASSERT_TRUE(IsFolder(temp / "data"));
    // The program runs as root, so without the handover the new folder would be root's and the
    // user couldn't write to it later.
    EXPECT_EQ(testing_support::StatOf(temp / "data").st_uid, 65534u);
}

}  // namespace
