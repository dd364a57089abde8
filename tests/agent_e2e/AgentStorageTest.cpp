// Where the real agent finds its storage folder, and what it starts from
// there: a folder reached through a link, an account without a home whose
// folder names below /tmp another account took, another account's levels in
// the folder for all users, a data folder that others could replace, and
// another account's twin of the storage folder's name in another case, and a
// data folder whose access list lets another account write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "core/TextUtils.h"
#include "platform/ElevationContract.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/AccessLists.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;
using agenttest::WaitFor;
using testing_support::ScopedEnv;

namespace {

constexpr uid_t kOtherAccount = 65533;

std::string WindowsFolder(const std::string& native) { return ToLower(platform::FromNative(native)) + "\\"; }

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool Serving(const AgentSandbox& sandbox)
{
    return sandbox.LogHas("CommandServer started") && agenttest::AgentPortOpen();
}

// The agent serves from the sandbox's own storage folder without starting
// anything, and ends cleanly; the planted agent never ran.
void ExpectServedFromItsOwnStorage(const AgentSandbox& sandbox, qvtest::ChildProcess& agent, const std::string& ran)
{
    ASSERT_TRUE(WaitFor([&] { return Serving(sandbox); })) << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas("* Storage  path: " + WindowsFolder(sandbox.StorageDir())));
    EXPECT_EQ(sandbox.CountInLog("Trying launch "), 0);
    EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);
    EXPECT_FALSE(qvtest::FileExists(ran));
}

// Another account's stand-in for the agent: it records who ran it.
void PlantAgent(const std::string& folder, const std::string& record)
{
    const std::string exe = folder + "/Quarvel Update Agent.exe";
    qvtest::WriteFile(exe, "#!/bin/sh\nid -u > '" + record + "'\n");
    ::chmod(exe.c_str(), 0755);
    qvtest::WriteFile(folder + "/.tasks", std::string("\x01\x00\x00\x00\x00\x00", 6));
}

void GiveTree(const std::string& top, uid_t uid)
{
    ::lchown(top.c_str(), uid, uid);
    for (const auto& entry : fs::recursive_directory_iterator(top)) ::lchown(entry.path().c_str(), uid, uid);
}

// Every entry below a folder with its owner and size.
std::set<std::string> Contents(const std::string& top)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        entries.insert(entry.path().string() + ":" + std::to_string(st.st_uid) + ":" + std::to_string(st.st_size));
    }
    return entries;
}

// The guard folder an elevated agent makes below /tmp for a user without a home.
struct GuardFolderOf {
    explicit GuardFolderOf(uid_t uid) : path("/tmp/quarvel-guards-" + std::to_string(uid)) {}
    ~GuardFolderOf()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    std::string path;
};

struct LinkedCase {
    const char* name;
    const char* variable;     // names the link
    const char* storedBelow;  // the sandbox folder the link leads to
    bool startedElsewhere;    // else from the installed copy
};

void PrintTo(const LinkedCase& c, std::ostream* os) { *os << c.name; }

class LinkedStorage : public ::testing::TestWithParam<LinkedCase> {};

// The agent's own path names the folder behind the link, its target is
// spelled through it: it must still know itself as the installed copy.
TEST_P(LinkedStorage, StartsOnceAndTheInstalledCopyServes)
{
    const LinkedCase& c = GetParam();
    AgentSandbox sandbox(c.storedBelow);
    const std::string link = sandbox.Root() + "/linked";
    fs::create_directory_symlink(sandbox.Root() + "/" + c.storedBelow, link);
    // A common folder open to all is passed over for the data folder.
    const std::string open = sandbox.Root() + "/open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    ScopedEnv common(platform::kCommonAppDataVariable, std::string(c.variable) == "XDG_DATA_HOME" ? open : link);
    ScopedEnv linked(c.variable, link);
    const std::string storageLine = "* Storage  path: " + WindowsFolder(link + "/Quarvel/Update");

    if (c.startedElsewhere) {
        EXPECT_EQ(agenttest::RunToEnd({sandbox.CopyAgentElsewhere()}), 0);
        ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1 && Serving(sandbox); }))
            << sandbox.ReadLog();
        EXPECT_TRUE(sandbox.LogHas("Agent not found! Copying..."));
        // The copy it started, and nothing after it.
        EXPECT_EQ(sandbox.CountInLog(storageLine), 2) << sandbox.ReadLog();
        EXPECT_EQ(sandbox.CountInLog("Trying launch "), 1);
        sandbox.StopInstalledAgents();
        return;
    }
    sandbox.InstallAgent();
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    ASSERT_TRUE(WaitFor([&] { return Serving(sandbox); })) << sandbox.ReadLog();
    EXPECT_EQ(sandbox.CountInLog(storageLine), 1) << sandbox.ReadLog();
    EXPECT_EQ(sandbox.CountInLog("Trying launch "), 0);
    EXPECT_EQ(sandbox.InstalledAgents(), std::vector<pid_t>{agent.pid()});
    EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedStorage,
    ::testing::Values(LinkedCase{"CommonFolderALink", platform::kCommonAppDataVariable, "common", false},
                      LinkedCase{"DataFolderALink", "XDG_DATA_HOME", "data", false},
                      LinkedCase{"DataFolderALinkStartedElsewhere", "XDG_DATA_HOME", "data", true}));

// Root runs the agent for an account without a home; another account made
// every folder name below /tmp that the account could take, and put its own
// "agent" where the first one's data folder would hold it.
TEST(AgentStorage, WithEveryTempNameTakenNothingBelowThemIsUsedOrStarted)
{
    const uid_t uid = 54321;  // no account entry
    testing_support::TakenTempNames taken(uid, kOtherAccount);
    GuardFolderOf guards(uid);
    AgentSandbox sandbox("state");
    const std::string ran = sandbox.Root() + "/planted-agent-ran";
    PlantAgent(taken.Name(0) + "/.local/share/Quarvel/Update", ran);
    GiveTree(taken.Name(0), kOtherAccount);
    const std::set<std::string> before = taken.Contents();
    // The common folder is open to all (passed over), the data folder would
    // lie below the home; the local one is named.
    const std::string open = sandbox.Root() + "/open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    ScopedEnv common(platform::kCommonAppDataVariable, open);
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    sandbox.InstallAgent();

    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(uid));
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    ExpectServedFromItsOwnStorage(sandbox, agent, ran);
    EXPECT_EQ(taken.Contents(), before);
}

struct SharedLevelsCase {
    const char* name;
    bool elevated;  // root for an account without a home, else an ordinary user
};

void PrintTo(const SharedLevelsCase& c, std::ostream* os) { *os << c.name; }

class SharedCommonFolder : public ::testing::TestWithParam<SharedLevelsCase> {};

// The common folder is root's, for all users; another account's programs made
// "Quarvel" below it and that account put its own "agent" there, in a program
// folder anyone may write to.
TEST_P(SharedCommonFolder, AnotherAccountsLevelsAreNeitherUsedNorStarted)
{
    const SharedLevelsCase& c = GetParam();
    const uid_t uid = c.elevated ? 54322 : agenttest::kOrdinaryUid;
    // Only the elevated agent's user has no runtime folder of its own.
    std::optional<GuardFolderOf> guards;
    if (c.elevated) guards.emplace(uid);
    AgentSandbox sandbox("data");
    sandbox.InstallAgent();
    if (!c.elevated) sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    const std::string common = sandbox.Root() + "/common";
    ::chown(common.c_str(), 0, 0);
    ::chmod(common.c_str(), 0755);
    const std::string ran = sandbox.Root() + "/planted-agent-ran";
    PlantAgent(common + "/Quarvel/Update", ran);
    GiveTree(common + "/Quarvel", kOtherAccount);
    ::chmod((common + "/Quarvel/Update").c_str(), 0777);
    const std::set<std::string> before = Contents(common);

    std::optional<ScopedEnv> elevatedFor;
    if (c.elevated) elevatedFor.emplace(platform::kElevatedForUidVariable, std::to_string(uid));
    const std::vector<std::string> argv = {sandbox.InstalledExe()};
    qvtest::ChildProcess agent(c.elevated ? argv : agenttest::AsOrdinaryUser(argv));
    agent.CloseOutput();
    ExpectServedFromItsOwnStorage(sandbox, agent, ran);
    EXPECT_EQ(Contents(common), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedCommonFolder,
                         ::testing::Values(SharedLevelsCase{"Elevated", true}, SharedLevelsCase{"OrdinaryUser", false}));

// Root runs the agent for an account without a home (each case its own, as
// the cases may run side by side), whose group is then its own alone. The
// agent must serve from the candidate named, and make nothing in a data
// folder passed over.
struct CandidateCase {
    const char* name;
    uid_t uid;
    bool common;              // QV_COMMON_APPDATA names the sandbox's; else the data folder stands in
    const char* data;         // XDG_DATA_HOME below the sandbox
    const char* storedBelow;  // the candidate that must be used
    bool groupWritable;       // that candidate is the user's, writable by the user's group
};

void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class StorageCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(StorageCandidates, OnlyOneNoOtherAccountCanChangeIsUsed)
{
    const CandidateCase& c = GetParam();
    GuardFolderOf guards(c.uid);
    AgentSandbox sandbox(c.storedBelow);
    // A folder open to all, not sticky: another account could rename what
    // lies in it and put its own in its place.
    const std::string open = sandbox.Root() + "/open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    const std::string data = sandbox.Root() + "/" + c.data;
    fs::create_directories(data);
    if (c.groupWritable) {
        const std::string used = sandbox.Root() + "/" + c.storedBelow;
        ::chown(used.c_str(), c.uid, c.uid);
        ::chmod(used.c_str(), 0775);
    }
    std::optional<ScopedEnv> noCommon;
    if (!c.common) noCommon.emplace(platform::kCommonAppDataVariable, std::nullopt);
    ScopedEnv dataHome("XDG_DATA_HOME", data);
    sandbox.InstallAgent();

    ScopedEnv elevatedFor(platform::kElevatedForUidVariable, std::to_string(c.uid));
    qvtest::ChildProcess agent({sandbox.InstalledExe()});
    agent.CloseOutput();
    ExpectServedFromItsOwnStorage(sandbox, agent, sandbox.Root() + "/nothing-planted");
    if (data != sandbox.Root() + "/" + c.storedBelow) {
        EXPECT_FALSE(fs::exists(data + "/Quarvel"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageCandidates,
    ::testing::Values(CandidateCase{"DataFolderInAFolderOpenToAll", 54327, false, "open/data", "state", false},
                      CandidateCase{"SoundDataFolder", 54328, false, "data", "data", false},
                      CandidateCase{"DataFolderOfTheUsersPrivateGroup", 54329, false, "data", "data", true},
                      CandidateCase{"SoundCommonFolder", 54330, true, "data", "common", false},
                      CandidateCase{"CommonFolderOfTheUsersPrivateGroup", 54331, true, "data", "common", true}));

struct TwinCase {
    const char* name;
    const char* variable;    // names the user's folder "<sticky>/<folder>"
    const char* folder;      // with capitals: the agent's later uses lower them
    uid_t elevatedFor;       // root for this account without a home; 0: the ordinary user runs it
    bool startedElsewhere;   // else from the installed copy
    mode_t parentMode = 01777;  // 0755: root's alone, as the folder of all homes is
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class StorageFolderTwin : public ::testing::TestWithParam<TwinCase> {};

// The user's folder lies in a shared folder with the sticky bit, or in one
// only root can change; another account made (or holds) the lower-case twin
// of its whole storage path there, holding its own "agent" and task list.
// Every use lands in the folder that was judged.
TEST_P(StorageFolderTwin, TheJudgedFolderServesAndNothingOfTheTwinIsUsed)
{
    const TwinCase& c = GetParam();
    const bool elevated = c.elevatedFor != 0;
    const uid_t uid = elevated ? c.elevatedFor : agenttest::kOrdinaryUid;
    std::optional<GuardFolderOf> guards;
    if (elevated) guards.emplace(uid);
    const std::string below = std::string("sticky/") + c.folder;
    AgentSandbox sandbox(below);
    const std::string sticky = sandbox.Root() + "/sticky";
    fs::create_directories(sticky + "/" + c.folder);
    // A common folder open to all is passed over for the data folder.
    const std::string open = sandbox.Root() + "/open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    ScopedEnv common(platform::kCommonAppDataVariable, std::string(c.variable) == "XDG_DATA_HOME" ? open : sticky + "/" + c.folder);
    ScopedEnv data("XDG_DATA_HOME", std::string(c.variable) == "XDG_DATA_HOME" ? sticky + "/" + c.folder : sandbox.Root() + "/data");
    if (!c.startedElsewhere) sandbox.InstallAgent();
    const std::string elsewhere = c.startedElsewhere ? sandbox.CopyAgentElsewhere() : "";
    if (elevated) GiveTree(sticky + "/" + c.folder, uid);
    else sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
    ::chown(sticky.c_str(), 0, 0);
    ::chmod(sticky.c_str(), c.parentMode);

    const std::string twin = sticky + "/" + ToLower(c.folder) + "/quarvel/update";
    const std::string ran = sandbox.Root() + "/planted-agent-ran";
    fs::create_directories(twin);
    PlantAgent(twin, ran);
    qvtest::WriteFile(twin + "/quarvel update agent.exe", "#!/bin/sh\nid -u > '" + ran + "'\n");
    ::chmod((twin + "/quarvel update agent.exe").c_str(), 0755);
    GiveTree(sticky + "/" + ToLower(c.folder), kOtherAccount);
    const std::set<std::string> before = Contents(sticky + "/" + ToLower(c.folder));

    std::optional<ScopedEnv> elevatedFor;
    if (elevated) elevatedFor.emplace(platform::kElevatedForUidVariable, std::to_string(uid));
    const std::vector<std::string> argv = {c.startedElsewhere ? elsewhere : sandbox.InstalledExe()};
    if (c.startedElsewhere) {
        EXPECT_EQ(agenttest::RunToEnd(elevated ? argv : agenttest::AsOrdinaryUser(argv)), 0);
        ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1 && Serving(sandbox); }))
            << sandbox.ReadLog();
        EXPECT_TRUE(sandbox.LogHas("Agent not found! Copying...")) << sandbox.ReadLog();
        sandbox.StopInstalledAgents();
    } else {
        qvtest::ChildProcess agent(elevated ? argv : agenttest::AsOrdinaryUser(argv));
        agent.CloseOutput();
        ASSERT_TRUE(WaitFor([&] { return Serving(sandbox); })) << sandbox.ReadLog();
        EXPECT_EQ(sandbox.CountInLog("Trying launch "), 0) << sandbox.ReadLog();
        EXPECT_EQ(sandbox.InstalledAgents(), std::vector<pid_t>{agent.pid()});
        EXPECT_EQ(ExitCodeOf(agent.Stop()), 0);
    }
    EXPECT_FALSE(qvtest::FileExists(ran));
    EXPECT_EQ(Contents(sticky + "/" + ToLower(c.folder)), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageFolderTwin,
    ::testing::Values(TwinCase{"CommonFolderTwin", platform::kCommonAppDataVariable, "Common", 54351, true},
                      TwinCase{"CommonFolderTwinFromTheInstalledCopy", platform::kCommonAppDataVariable, "Common", 54352,
                               false},
                      TwinCase{"DataFolderTwin", "XDG_DATA_HOME", "Data", 54353, true},
                      TwinCase{"UsersOwnAgentWithADataFolderTwin", "XDG_DATA_HOME", "Data", 0, true},
                      TwinCase{"HomesThatDifferInCase", "XDG_DATA_HOME", "Data", 54354, true, 0755},
                      TwinCase{"UsersOwnAgentWithHomesThatDifferInCase", "XDG_DATA_HOME", "Data", 0, true, 0755}));

// How the data folder's access list is set up.
enum class DataList {
    kAnotherUser,             // user:<other>:rwx, in its access and its default list
    kGroupWithOthers,         // group:<a group with other members>:rwx, both lists
    kInheritedByALevel,       // default list only; "Quarvel" made by another of the user's programs
    kTheUserAlone,            // user:<the user>:rwx, both lists
    kMaskWithoutWrite,        // user:<other>:rwx under a mask of r-x
    kGroupOfNoOneElse,        // group:<a group without members>:rwx, both lists
    kDefaultListOnly,         // default list only; the agent makes every level
};

struct SharedDataCase {
    const char* name;
    uid_t elevatedFor;  // root runs the agent for this account without a home; 0: the ordinary user
    DataList list;
    bool dataCounts;  // else the local folder serves
};

void PrintTo(const SharedDataCase& c, std::ostream* os) { *os << c.name; }

class SharedDataFolder : public ::testing::TestWithParam<SharedDataCase> {};

// The agent is started from elsewhere and installs itself in the first
// candidate that counts: never in a data folder another account may write
// by its access list, where that account could replace the installed copy.
TEST_P(SharedDataFolder, OnlyAFolderNoOtherAccountMayWriteHoldsTheAgent)
{
    using qvtest::AccessEntry;
    const SharedDataCase& c = GetParam();
    const bool elevated = c.elevatedFor != 0;
    const uid_t uid = elevated ? c.elevatedFor : agenttest::kOrdinaryUid;
    std::optional<GuardFolderOf> guards;
    if (elevated) guards.emplace(uid);
    AgentSandbox sandbox(c.dataCounts ? "data" : "state");
    // A common folder open to all is passed over for the data folder.
    const std::string open = sandbox.Root() + "/open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    ScopedEnv common(platform::kCommonAppDataVariable, open);
    const std::string data = sandbox.Root() + "/data";
    const std::vector<std::string> argv = {sandbox.CopyAgentElsewhere()};
    const gid_t withOthers = 65534;  // nogroup: the group of other accounts
    const gid_t ofNoOne = 54399;
    // The data folder's group is one no one else belongs to, so that its
    // group bits alone would let no other account write: for the ordinary
    // user (whose own group has other members) a group of its own, which the
    // levels made in it take.
    if (elevated) {
        ::chown(data.c_str(), uid, uid);
        ::chmod(data.c_str(), 0755);
    } else {
        sandbox.GiveTo(agenttest::kOrdinaryUid, agenttest::kOrdinaryGid);
        ::chown(data.c_str(), uid, ofNoOne);
        ::chmod(data.c_str(), 02755);
    }
    std::vector<AccessEntry> named;
    uint16_t mask = 7;
    bool accessList = true;
    switch (c.list) {
    case DataList::kAnotherUser: named = {{AccessEntry::kUser, 7, kOtherAccount}}; break;
    case DataList::kGroupWithOthers: named = {{AccessEntry::kGroup, 7, withOthers}}; break;
    case DataList::kInheritedByALevel:
    case DataList::kDefaultListOnly:
        named = {{AccessEntry::kUser, 7, kOtherAccount}};
        accessList = false;
        break;
    case DataList::kTheUserAlone: named = {{AccessEntry::kUser, 7, uid}}; break;
    case DataList::kMaskWithoutWrite:
        named = {{AccessEntry::kUser, 7, kOtherAccount}};
        mask = 5;
        break;
    case DataList::kGroupOfNoOneElse: named = {{AccessEntry::kGroup, 7, ofNoOne}}; break;
    }
    if (accessList) {
        ASSERT_TRUE(qvtest::SetAccessList(data, named, mask))
            << "the file system of " << data << " takes no access list";
    }
    if (mask & 2) {
        ASSERT_TRUE(qvtest::SetAccessList(data, named, mask, true));
    }
    if (c.list == DataList::kInheritedByALevel) {
        // As a program that leaves the rights to the umask makes it: under a
        // default list the umask is not applied.
        ASSERT_EQ(::mkdir((data + "/Quarvel").c_str(), 0777), 0);
        ::chown((data + "/Quarvel").c_str(), uid, elevated ? uid : ofNoOne);
    }

    std::optional<ScopedEnv> elevatedFor;
    if (elevated) elevatedFor.emplace(platform::kElevatedForUidVariable, std::to_string(uid));
    EXPECT_EQ(agenttest::RunToEnd(elevated ? argv : agenttest::AsOrdinaryUser(argv)), 0);
    ASSERT_TRUE(WaitFor([&] { return sandbox.InstalledAgents().size() == 1 && Serving(sandbox); }))
        << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas("* Storage  path: " + WindowsFolder(sandbox.StorageDir()))) << sandbox.ReadLog();
    sandbox.StopInstalledAgents();
    // Levels it made in the data folder before judging them again may stay,
    // empty.
    if (!c.dataCounts) {
        EXPECT_FALSE(fs::exists(data + "/Quarvel/Update/quarvel update agent.exe"));
        EXPECT_FALSE(fs::exists(data + "/Quarvel/Update/log.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedDataFolder,
    ::testing::Values(SharedDataCase{"AnotherUserElevated", 54361, DataList::kAnotherUser, false},
                      SharedDataCase{"AnotherUserOrdinaryUser", 0, DataList::kAnotherUser, false},
                      SharedDataCase{"GroupWithOthersElevated", 54362, DataList::kGroupWithOthers, false},
                      SharedDataCase{"GroupWithOthersOrdinaryUser", 0, DataList::kGroupWithOthers, false},
                      SharedDataCase{"InheritedByALevelElevated", 54363, DataList::kInheritedByALevel, false},
                      SharedDataCase{"InheritedByALevelOrdinaryUser", 0, DataList::kInheritedByALevel, false},
                      SharedDataCase{"TheUserAlone", 54364, DataList::kTheUserAlone, true},
                      SharedDataCase{"MaskWithoutWrite", 54365, DataList::kMaskWithoutWrite, true},
                      SharedDataCase{"GroupOfNoOneElse", 54366, DataList::kGroupOfNoOneElse, true},
                      // The levels the agent makes take the default list, and
                      // their group bits (its mask) from the mode they are made with.
                      SharedDataCase{"DefaultListElevated", 54367, DataList::kDefaultListOnly, false},
                      SharedDataCase{"DefaultListOrdinaryUser", 0, DataList::kDefaultListOnly, false}));

}  // namespace
