/*
 * Checks how the program picks the folder for its data. GetStoragePath tries the common, roaming
 * and local folders in that order, creates the levels below a candidate, tests that it can write
 * there, and returns the first that works; if none does, it shows one message box and returns
 * nothing. The fixture points each candidate into a temporary folder and catches the boxes. Later
 * tables add owners, modes, groups and links, and check that a candidate other accounts could
 * change is passed over without being touched. Those cases need root, as they give folders to
 * other accounts. The last table covers the path of the completion marker.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/StoragePath.h"
#include "platform/ElevationContract.h"
#include "platform/GroupMembers.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/FakeMessageBoxes.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"

using testing_support::IsFolder;
using testing_support::ScopedEnv;
using qvtest::TempDir;

namespace {

// Three real candidate folders below a temporary folder: common, roaming, local.
class StoragePathTest : public ::testing::Test {
protected:
    // First, because the three candidate variables are built from it and must not outlive it.
    TempDir temp;
    ScopedEnv elevated{platform::kElevatedForUidVariable, std::nullopt};
    ScopedEnv common{platform::kCommonAppDataVariable, temp / "common"};
    ScopedEnv roaming{"XDG_DATA_HOME", temp / "roaming"};
    ScopedEnv local{"XDG_STATE_HOME", temp / "local"};
    // Records the boxes, so tests can count them. It stands before boxSeam, which refers to it.
    qvtest::FakeMessageBoxes boxes;
    platform::ScopedSeam<platform::MessageBoxes> boxSeam{boxes};

    // Builds the expected result in Windows form. The part below is passed with backslashes and
    // the closing one, because the storage functions return folders ending in a backslash.
    std::string Candidate(const std::string& name, const std::string& below) const
    {
        return platform::FromNative(temp / name) + "\\" + below;
    }
    // Root writes anywhere; a regular file where a folder belongs stops it.
    void Block(const std::string& relative) const
    {
        boost::filesystem::create_directories(boost::filesystem::path(temp / relative).parent_path());
        qvtest::WriteFile(temp / relative, "in the way");
    }
};

// The blocked paths are relative to the temporary folder and may name a candidate itself or a
// level below it.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> blocked;
    const char* chosen;  // "" for none
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class StorageChoice : public StoragePathTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StorageChoice, FirstWritableCandidateWins)
{
    const ChoiceCase& c = GetParam();
    // The files must be in the way before the call, since it creates the folders as it tries them.
    for (const std::string& b : c.blocked) Block(b);
    std::string folder = GetStoragePath("Quarvel", "Update");
    // Looks at the first character, so this is true unless the name is empty.
    if (*c.chosen) {
        EXPECT_EQ(folder, Candidate(c.chosen, "Quarvel\\Update\\"));
        EXPECT_TRUE(IsFolder(temp / (std::string(c.chosen) + "/Quarvel/Update")));
        // Trying a folder means writing a file to it; that file must be gone again afterwards.
        EXPECT_FALSE(boost::filesystem::exists(temp / (std::string(c.chosen) + "/Quarvel/Update/writetest.dat")));
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        EXPECT_EQ(folder, "");
        // Ends the test if no box was recorded, before the first one is read below.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Unable to find suitable folder to save data");
        EXPECT_EQ(boxes.shown[0].caption, "Storage path error");
        EXPECT_EQ(boxes.shown[0].type, platform::MB_OK);
    }
}

// Each row blocks the candidates before the chosen one. In CommonSubFolderBlocked the common
// folder and its Quarvel level can be made and only the last level fails, which must still move
// the choice on to the next candidate.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageChoice,
    ::testing::Values(ChoiceCase{"CommonWritable", {}, "common"},
                      ChoiceCase{"CommonBlocked", {"common"}, "roaming"},
                      ChoiceCase{"CommonSubFolderBlocked", {"common/Quarvel/Update"}, "roaming"},
                      ChoiceCase{"CommonAndRoamingBlocked", {"common", "roaming"}, "local"},
                      ChoiceCase{"NoneWritable", {"common", "roaming", "local"}, ""}));

// Levels are made from the top down, and those made before the failure are not taken back. An
// empty common/Quarvel beside the chosen roaming folder is therefore expected.
TEST_F(StoragePathTest, BlockedCommonMayKeepItsMakerFolder)
{
    Block("common/Quarvel/Update");
    EXPECT_EQ(GetStoragePath("Quarvel", "Update"), Candidate("roaming", "Quarvel\\Update\\"));
    EXPECT_TRUE(IsFolder(temp / "common/Quarvel"));
}

TEST_F(StoragePathTest, MessageBoxOncePerCall)
{
    Block("common");
    Block("roaming");
    Block("local");
    GetStoragePath("Quarvel", "Update");
    GetStoragePath("Quarvel", "Update");
    // The failure is not remembered: each call tries the candidates again and tells the user
    // again.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(StoragePathTest, LauncherFolderIsCreatedLevelByLevel)
{
    // One argument can hold several levels. "Ashgrove 2\Launcher" adds two folders below Quarvel,
    // and the parent has to be made first.
    EXPECT_EQ(GetStoragePath("Quarvel", "Ashgrove 2\\Launcher"), Candidate("common", "Quarvel\\Ashgrove 2\\Launcher\\"));
    EXPECT_TRUE(IsFolder(temp / "common/Quarvel/Ashgrove 2/Launcher"));
}

TEST_F(StoragePathTest, AgentPathIsLowerCased)
{
    std::string expected = Candidate("common", "quarvel\\update\\");
    // The whole path is lowered, drive letter and temporary folder included, so the expected text
    // is lowered as a whole too. The cast matters because tolower is undefined for negative char
    // values.
    for (char& ch : expected) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(GetAgentPath(false), expected);
    EXPECT_EQ(GetAgentPath(true), expected + "quarvel update agent.exe");
}

TEST_F(StoragePathTest, UnwritableFolderLeavesNoTestFile)
{
    // Ends in a backslash, like the folders the storage functions return.
    std::string folder = platform::FromNative(temp.path()) + "\\";
    EXPECT_TRUE(IsFolderWritable(folder));
    EXPECT_FALSE(boost::filesystem::exists(temp / "writetest.dat"));
    // A missing folder counts as not writable; the check doesn't create it.
    EXPECT_FALSE(IsFolderWritable(platform::FromNative(temp / "missing") + "\\"));
}

// A system without the special folder: the data folder below the working folder.
class NoSpecialFolders : public platform::SpecialFolders {
public:
    std::string GetFolderPath(int) override { return ""; }
};

TEST_F(StoragePathTest, WithoutSpecialFolderTheDataFolderStandsIn)
{
    NoSpecialFolders none;
    platform::ScopedSeam<platform::SpecialFolders> seam(none);
    std::string previous = boost::filesystem::current_path().string();
    // DataRoot is used relative to the working folder, so the test moves into its own folder
    // first. It moves back before checking, because the working folder is shared by the whole
    // process.
    boost::filesystem::current_path(temp.path());
    // The data folder is the program's own; only the levels below it are made.
    boost::filesystem::create_directory(DataRoot);
    std::string folder = CreateFolderPath(platform::CSIDL_APPDATA, "Quarvel\\Update");
    bool created = IsFolder(temp / (DataRoot + "/Quarvel/Update"));
    boost::filesystem::current_path(previous);
    // The result stays relative, with DataRoot in front and a closing backslash.
    EXPECT_EQ(folder, DataRoot + "\\Quarvel\\Update\\");
    EXPECT_TRUE(created);
}

TEST_F(StoragePathTest, ElevatedProgramMakesTheFoldersForTheAskingUser)
{
    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::string("65534"));
    EXPECT_EQ(GetStoragePath("Quarvel", "Update"), Candidate("common", "Quarvel\\Update\\"));
    // Both new levels are checked, since handing over just the last one would leave the user
    // unable to add anything to Quarvel.
    EXPECT_EQ(testing_support::StatOf(temp / "common/Quarvel").st_uid, 65534u);
    EXPECT_EQ(testing_support::StatOf(temp / "common/Quarvel/Update").st_uid, 65534u);
}

// The common folder is root's, for all accounts; a level below it may belong
// to another account (made when that account's programs ran elevated), or be
// open to all, or lead elsewhere. The asking user runs the program elevated.
struct SharedLevelCase {
    const char* name;
    const char* level;  // below the fixture's folder
    // For a link this is the owner of the folder it leads to; the link itself stays root's.
    uid_t owner;
    mode_t mode;
    bool link;  // the level is root's link to a folder of that owner's
    const char* chosen;
};

void PrintTo(const SharedLevelCase& c, std::ostream* os) { *os << c.name; }

constexpr uid_t kAskingUser = 54325;  // no account entry
constexpr uid_t kOtherAccount = 65533;

class SharedCommonLevels : public StoragePathTest, public ::testing::WithParamInterface<SharedLevelCase> {
protected:
    // Every entry below the common folder and the link targets, with owner and size.
    std::set<std::string> Contents() const
    {
        std::set<std::string> entries;
        for (const char* top : {"common", "elsewhere"}) {
            // The folder "elsewhere" exists in the link cases only. With an error code a missing
            // folder gives an empty walk instead of an exception.
            std::error_code error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(temp / top, error)) {
                // Read with lstat, so a link is listed with its own owner and size and not with
                // those of its target.
                struct stat st {};
                ::lstat(entry.path().c_str(), &st);
                // Path, owner and size in one text, so a new entry, a changed owner or a file of
                // another length makes the sets differ. Being a set, it doesn't depend on the
                // order of the walk.
                entries.insert(entry.path().string() + ":" + std::to_string(st.st_uid) + ":" +
                               std::to_string(st.st_size));
            }
        }
        return entries;
    }
};

TEST_P(SharedCommonLevels, CountOnlyWhenNoOtherAccountCanChangeThem)
{
    const SharedLevelCase& c = GetParam();
    ASSERT_EQ(::geteuid(), 0u) << "these cases need root";
    const std::string level = temp / c.level;
    // Made by root, so the levels above the one under test are root's and can't decide the
    // outcome.
    std::filesystem::create_directories(std::filesystem::path(level).parent_path());
    // The common folder itself is open to writing by root alone, whatever the umask, so only the
    // level under test can rule it out.
    ASSERT_EQ(::chmod((temp / "common").c_str(), 0755), 0);
    // In the link cases the real folder is made elsewhere and gets the owner and mode; the link is
    // put at the level afterwards.
    const std::string made = c.link ? temp / "elsewhere" : level;
    std::filesystem::create_directories(made);
    ASSERT_EQ(::chmod(made.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(made.c_str(), c.owner, c.owner), 0);
    if (c.link) std::filesystem::create_directory_symlink(made, level);
    // Taken after the preparations and right before the call, so any difference comes from
    // GetStoragePath.
    const std::set<std::string> before = Contents();

    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(kAskingUser));
    EXPECT_EQ(GetStoragePath("Quarvel", "Update"), Candidate(c.chosen, "Quarvel\\Update\\"));
    // Passed over: nothing was made or tried in it.
    if (std::string(c.chosen) != "common") {
        EXPECT_EQ(Contents(), before);
    }
}

// Levels count if they belong to root or the asking user and others can't write to them. A link is
// judged by the folder it leads to: the two link rows differ in the target's owner alone, and
// kOtherAccount leads to roaming while root leads to common.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCommonLevels,
    ::testing::Values(
        SharedLevelCase{"MakerFolderOfAnotherAccount", "common/Quarvel", kOtherAccount, 0755, false, "roaming"},
        SharedLevelCase{"ProgramFolderOfAnotherAccount", "common/Quarvel/Update", kOtherAccount, 0755, false, "roaming"},
        SharedLevelCase{"MakerFolderOpenToAll", "common/Quarvel", 0, 0777, false, "roaming"},
        SharedLevelCase{"MakerFolderLeadsToAnotherAccounts", "common/Quarvel", kOtherAccount, 0755, true, "roaming"},
        SharedLevelCase{"LevelsOfTheAskingUser", "common/Quarvel/Update", kAskingUser, 0755, false, "common"},
        SharedLevelCase{"LevelsOfRoot", "common/Quarvel/Update", 0, 0755, false, "common"},
        SharedLevelCase{"MakerFolderLeadsToRootsFolder", "common/Quarvel", 0, 0755, true, "common"}));

// Every candidate, not only the common one, counts only when no account but
// root and the user can change it or a folder on the way: in a folder open to
// all (not sticky), another account can rename it away and put its own in its
// place. The asking user's own group is private, another account's is not.
struct CandidateCase {
    const char* name;
    const char* sub;
    bool elevated;       // root for the asking user, else for itself
    const char* common;  // QV_COMMON_APPDATA below the fixture's folder; "" for none (the data folder)
    const char* data;
    const char* local;
    const char* chosen;  // "" for none
};

void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class EveryCandidate : public StoragePathTest, public ::testing::WithParamInterface<CandidateCase> {
protected:
    // Only the asking user's group counts as private. Without this replacement the answer would
    // depend on the machine's accounts.
    qvtest::PrivateGroups groups{{kAskingUser}};
    platform::ScopedSeam<platform::GroupMembers> groupSeam{groups};

    // Sets the mode with chmod after creating the folder, as the umask would otherwise trim it.
    // Returns nothing because ASSERT requires that.
    void Folder(const std::string& relative, mode_t mode, uid_t owner, gid_t group) const
    {
        std::filesystem::create_directories(temp / relative);
        ASSERT_EQ(::chmod((temp / relative).c_str(), mode), 0);
        ASSERT_EQ(::chown((temp / relative).c_str(), owner, group), 0);
    }
};

TEST_P(EveryCandidate, CountsOnlyWhenNoOtherAccountCanChangeIt)
{
    const CandidateCase& c = GetParam();
    ASSERT_EQ(::geteuid(), 0u) << "these cases need root";
    // The surroundings that the table's paths refer to. "grouped" and "othergroup" share mode 0770
    // and owner and differ only in the group. "afile" is a plain file, so no folder can be made
    // below it, not even by root.
    Folder("open", 0777, 0, 0);
    Folder("grouped", 0770, kAskingUser, kAskingUser);
    Folder("othergroup", 0770, kAskingUser, kOtherAccount);
    qvtest::WriteFile(temp / "afile", "not a folder");
    // Without a common folder in the table the variable is unset, so the common candidate becomes
    // the data folder and the choice is really between data and local.
    ScopedEnv commonFolder(platform::kCommonAppDataVariable,
                           *c.common ? std::optional<std::string>(temp / c.common) : std::nullopt);
    ScopedEnv dataFolder("XDG_DATA_HOME", temp / c.data);
    ScopedEnv localFolder("XDG_STATE_HOME", temp / c.local);
    // Held in an optional so that it can be set on a condition and still last to the end of the
    // test; a variable declared inside the if would end with it.
    std::optional<ScopedEnv> elevatedFor;
    if (c.elevated) elevatedFor.emplace(platform::kElevatedForUidVariable, std::to_string(kAskingUser));

    const std::string folder = GetStoragePath("Quarvel", c.sub);
    if (*c.chosen) {
        EXPECT_EQ(folder, Candidate(c.chosen, std::string("Quarvel\\") + c.sub + "\\"));
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        EXPECT_EQ(folder, "");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Unable to find suitable folder to save data");
        EXPECT_EQ(boxes.shown[0].caption, "Storage path error");
    }
    // Nothing was made in a candidate passed over.
    for (const char* candidate : {c.common, c.data, c.local}) {
        // Skips an unset common folder and the chosen candidate. For "afile/data" the lookup runs
        // into a plain file, which counts as not existing.
        if (*candidate && std::string(candidate) != c.chosen) {
            EXPECT_FALSE(std::filesystem::exists(temp / (std::string(candidate) + "/Quarvel"))) << candidate;
        }
    }
}

// The agent's data lies one level below the maker's folder, the launcher's two levels, so both
// depths go through the checks.
constexpr char kAgent[] = "Update";
constexpr char kLauncher[] = "Ashgrove 2\\Launcher";

// In LocalFolderInAFolderOpenToAll the common candidate falls back to afile/data, which can't be
// made, and open/local lies in a folder anyone can change, so nothing is left and the box appears.
// The row that isn't elevated shows that root acting for itself is just as strict. A folder
// writable by its group passes with the user's private group ("grouped") and fails with another
// account's ("othergroup").
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryCandidate,
    ::testing::Values(
        CandidateCase{"DataFolderInAFolderOpenToAll", kAgent, true, "", "open/data", "local", "local"},
        CandidateCase{"LaunchersDataFolderInAFolderOpenToAll", kLauncher, true, "", "open/data", "local", "local"},
        CandidateCase{"DataFolderInAFolderOpenToAllNotElevated", kAgent, false, "", "open/data", "local", "local"},
        CandidateCase{"CommonAndDataFolderInAFolderOpenToAll", kAgent, true, "open/common", "open/data", "local",
                      "local"},
        CandidateCase{"LocalFolderInAFolderOpenToAll", kAgent, true, "", "afile/data", "open/local", ""},
        CandidateCase{"EveryCandidateInAFolderOpenToAll", kLauncher, true, "", "open/data", "open/local", ""},
        CandidateCase{"DataFolderOfAGroupWithOtherMembers", kAgent, true, "", "othergroup", "local", "local"},
        CandidateCase{"SoundCommonFolder", kAgent, true, "common", "roaming", "local", "common"},
        CandidateCase{"SoundDataFolder", kAgent, true, "", "roaming", "local", "roaming"},
        CandidateCase{"DataFolderOfTheUsersPrivateGroup", kAgent, true, "", "grouped", "local", "grouped"},
        CandidateCase{"CommonFolderOfTheUsersPrivateGroup", kAgent, true, "grouped", "roaming", "local", "grouped"},
        CandidateCase{"LaunchersDataFolderOfTheUsersPrivateGroup", kLauncher, true, "", "grouped", "local",
                      "grouped"}));

// An account without a home, whose every name below /tmp another account
// took: the kinds of folder that would lie there are passed over.
struct TakenNamesCase {
    const char* name;
    uid_t user;          // one per case: the cases may run side by side
    bool stateVariable;  // XDG_STATE_HOME names the local folder
    const char* chosen;  // "" for none
};

void PrintTo(const TakenNamesCase& c, std::ostream* os) { *os << c.name; }

class TakenTempNamesStorage : public StoragePathTest, public ::testing::WithParamInterface<TakenNamesCase> {};

TEST_P(TakenTempNamesStorage, StorageLiesBelowNoneOfThem)
{
    const TakenNamesCase& c = GetParam();
    const uid_t uid = c.user;
    // Must be set up before the storage call, which would otherwise find a free name below /tmp
    // and make its folder there.
    testing_support::TakenTempNames taken(uid, kOtherAccount);
    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(uid));
    ScopedEnv noCommon(platform::kCommonAppDataVariable, std::nullopt);  // the data folder, then
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    // Decides the case: either the local folder is named and remains as the one usable candidate,
    // or it too would lie below /tmp and is passed over.
    ScopedEnv state("XDG_STATE_HOME", c.stateVariable ? std::optional<std::string>(temp / "local") : std::nullopt);
    const std::string folder = GetStoragePath("Quarvel", "Update");
    if (*c.chosen) {
        EXPECT_EQ(folder, Candidate(c.chosen, "Quarvel\\Update\\"));
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        EXPECT_EQ(folder, "");
        // One box for the whole call, although every candidate failed.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    // Holds in both cases: even when the local folder is chosen in the end, the earlier candidates
    // must not have left anything below the taken names.
    EXPECT_TRUE(taken.Contents().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenTempNamesStorage,
                         ::testing::Values(TakenNamesCase{"LocalFolderNamed", 54324, true, "local"},
                                           TakenNamesCase{"NoFolderLeft", 54326, false, ""}));

struct MarkerCase {
    const char* root;
    const char* name;
    const char* path;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class MarkerPath : public ::testing::TestWithParam<MarkerCase> {};

// The marker file complete.sign lies in the folder called name below root.
TEST_P(MarkerPath, JoinsRootNameAndMarker)
{
    EXPECT_EQ(GetDCSFilePath(GetParam().root, GetParam().name), GetParam().path);
}

// A separator is added only where it is needed: "Z:\games\root" gets one before the name, while
// "root\" already ends in one and must not get a second. A relative root stays relative.
INSTANTIATE_TEST_SUITE_P(Cases, MarkerPath,
                         ::testing::Values(MarkerCase{"Z:\\games\\root", "agv2data", "Z:\\games\\root\\agv2data\\complete.sign"},
                                           MarkerCase{"root\\", "launcher.17", "root\\launcher.17\\complete.sign"}));

}  // namespace
