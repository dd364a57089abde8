// Another account's twin of a storage folder's name, in another case, beside
// the user's folder in a shared folder with the sticky bit: the launcher's
// files and the agent's path, and a twin that appears only after the folder
// was judged. Root runs the programs for an account without a home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Launch.h"
#include "core/StoragePath.h"
#include "core/TextUtils.h"
#include "platform/ElevationContract.h"
#include "platform/FileSystem.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/FakeMessageBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

namespace {

constexpr uid_t kUser = 54341;  // no account entry
constexpr uid_t kOtherAccount = 65533;

// Another account's copy of a storage folder's levels, lower-cased, with its
// own "agent", task list, news and log.
void MakeTwin(const std::string& sticky, const std::string& levels)
{
    const std::string twin = sticky + "/" + levels;
    fs::create_directories(twin);
    for (const char* name : {"quarvel update agent.exe", ".tasks", "banner.xml", "log.txt"})
        qvtest::WriteFile(twin + "/" + name, std::string("theirs: ") + name);
    ::chmod((twin + "/quarvel update agent.exe").c_str(), 0755);
    const std::string top = sticky + "/" + levels.substr(0, levels.find('/'));
    ::lchown(top.c_str(), kOtherAccount, kOtherAccount);
    for (const auto& entry : fs::recursive_directory_iterator(top))
        ::lchown(entry.path().c_str(), kOtherAccount, kOtherAccount);
}

class RecordingLauncher : public platform::ProgramLauncher {
public:
    uint32_t Start(const platform::LaunchRequest& request) override
    {
        started.push_back(request.program);
        return 0;
    }
    std::vector<std::string> started;
};

// Makes the twin of the agent's folder as soon as a check of it has passed.
class TwinAfterTheCheck : public platform::FileSystemPassThrough {
public:
    explicit TwinAfterTheCheck(std::string sticky) : sticky_(std::move(sticky)) {}
    uint32_t CheckPrivateFolder(const std::string& folder) override
    {
        const uint32_t error = real().CheckPrivateFolder(folder);
        if (error == 0 && made.empty()) {
            MakeTwin(sticky_, "common/quarvel/update");
            made = qvtest::SnapshotTree(sticky_ + "/common");
        }
        return error;
    }
    std::map<std::string, qvtest::TreeEntry> made;  // the twin as it was made

private:
    std::string sticky_;
};

class StorageTwin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
        fs::create_directories(sticky + "/Common");
        ::chmod(sticky.c_str(), 01777);
        ::chown((sticky + "/Common").c_str(), kUser, kUser);
    }
    std::string Users(const std::string& levels) const { return sticky + "/Common/" + levels; }
    std::map<std::string, qvtest::TreeEntry> Twin() const { return qvtest::SnapshotTree(sticky + "/common"); }

    qvtest::TempDir temp{"qv-storage-twin"};
    const std::string sticky = temp / "sticky";
    ScopedEnv elevatedFor{platform::kElevatedForUidVariable, std::to_string(kUser)};
    ScopedEnv common{platform::kCommonAppDataVariable, sticky + "/Common"};
    ScopedEnv roaming{"XDG_DATA_HOME", temp / "roaming"};
    ScopedEnv local{"XDG_STATE_HOME", temp / "local"};
    qvtest::FakeMessageBoxes boxes;
    platform::ScopedSeam<platform::MessageBoxes> boxSeam{boxes};
};

// The launcher's storage folder: its news and log, read and written through
// lower-cased names, and the agent's path it starts, are the user's.
TEST_F(StorageTwin, LauncherFilesAndTheAgentsPathAreTheJudgedFolders)
{
    MakeTwin(sticky, "common/quarvel/ashgrove 2/launcher");
    MakeTwin(sticky, "common/quarvel/update");
    const auto before = Twin();

    const std::string storage = GetStoragePath("Quarvel", "Ashgrove 2\\Launcher");
    ASSERT_EQ(storage, platform::FromNative(Users("Quarvel/Ashgrove 2/Launcher")) + "\\");
    {
        File news;
        ASSERT_TRUE(news.Open(ToLower(storage) + "banner.xml", File::kWriteNew));
        news.Write("news", 4);
    }
    EXPECT_EQ(qvtest::ReadFile(Users("Quarvel/Ashgrove 2/Launcher/banner.xml")), "news");
    File log;
    EXPECT_FALSE(log.Open(storage + "log.txt", File::kRead)) << "the user's folder has none";

    const std::string agent = GetAgentPath(true);
    EXPECT_EQ(platform::ToNative(agent), Users("Quarvel/Update/quarvel update agent.exe"));
    EXPECT_EQ(platform::ToNative(GetAgentPath(false)), Users("Quarvel/Update/"));
    RecordingLauncher launcher;
    platform::ScopedSeam<platform::ProgramLauncher> launchSeam(launcher);
    EXPECT_FALSE(Launch(agent, "", false, false)) << "the user's folder holds no agent yet";
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(Twin(), before);
}

// The twin appears once the agent's folder was judged: the write test, the
// task list, the copy of the agent and its start all stay in the user's folder.
TEST_F(StorageTwin, ATwinMadeAfterTheCheckIsNeitherReadWrittenNorStarted)
{
    TwinAfterTheCheck files(sticky);
    platform::ScopedSeam<platform::FileSystem> fileSeam(files);
    const std::string storage = GetAgentPath(false);
    ASSERT_FALSE(files.made.empty());
    EXPECT_EQ(platform::ToNative(storage), Users("Quarvel/Update/"));

    File tasks;
    EXPECT_FALSE(tasks.Open(storage + ".tasks", File::kRead)) << "the user's folder has none";
    const std::string target = GetAgentPath(true);
    const std::string own = temp / "elsewhere.exe";
    qvtest::WriteFile(own, "the agent");
    ASSERT_EQ(platform::Files().CopyFile(platform::FromNative(own), target, false), 0u);
    EXPECT_EQ(qvtest::ReadFile(Users("Quarvel/Update/quarvel update agent.exe")), "the agent");
    RecordingLauncher launcher;
    platform::ScopedSeam<platform::ProgramLauncher> launchSeam(launcher);
    EXPECT_TRUE(Launch(target, "", true, false));
    EXPECT_EQ(launcher.started, std::vector<std::string>{Users("Quarvel/Update/quarvel update agent.exe")});
    EXPECT_EQ(Twin(), files.made);
}

}  // namespace
