// Completion markers as the agent writes them and the launcher checks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "BuildSettings.h"
#include "agent/CompletionMarkers.h"
#include "core/CompletionMarker.h"
#include "core/MD5.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "tests/support/SessionUsers.h"
#include "tests/torrent/TorrentTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The files of the torrent "launcher.17", as the item lists them.
const std::vector<std::string> kFiles = {"launcher.17\\Ashgrove 2.exe", "launcher.17\\sub\\file.dat"};

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

uid_t OwnerOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

class CompletionMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = temp_.path() + "/Launcher";
        fs::create_directories(root_ + "/launcher.17/sub");
        std::ofstream(root_ + "/launcher.17/Ashgrove 2.exe") << "exe";
        std::ofstream(root_ + "/launcher.17/sub/file.dat") << "data";
        fs::create_directories(root_ + "/launcher.18");
        qvtorrent::ClearLogLines();
    }
    // The agent's side takes the native folder, the launcher's check and the
    // lines the Windows form.
    std::string Root() const { return platform::FromNative(root_); }
    std::string Marker(const std::string& name) const { return root_ + "/" + name + "/complete.sign"; }

    qvtest::TempDir temp_{"qv-torrent"};
    std::string root_;
};

TEST_F(CompletionMarkerTest, MarkerHoldsTheSaltedDigestOfTheLowerCasedName)
{
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    std::ifstream f(Marker("launcher.17"), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(f), {});
    const std::string digest = MD5().Hash(std::string("launcher.17") + BuildSettings::kMarkerSalt);
    EXPECT_EQ(std::string("\x20\x00", 2) + digest, bytes);
    // Letter case of the name does not change the content.
    EXPECT_EQ(CompletionMarkerContent("Launcher.17"), CompletionMarkerContent("launcher.17"));
    EXPECT_TRUE(qvtorrent::HasLogLineStartingWith("* Create DCS file: " + Root() + "\\launcher.17\\complete.sign"));
}

TEST_F(CompletionMarkerTest, LauncherAcceptsOnlyTheRightMarker)
{
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    fs::create_directories(root_ + "/launcher.19");
    fs::copy_file(Marker("launcher.17"), Marker("launcher.19"));  // forged: made for another name
    fs::create_directories(root_ + "/launcher.20");
    std::ofstream(Marker("launcher.20")) << "";  // empty
    fs::create_directories(root_ + "/launcher.21/complete.sign");  // a folder, not a file

    const struct {
        const char* name;
        bool complete;
    } cases[] = {
        {"launcher.17", true}, {"LAUNCHER.17", true}, {"launcher.18", false}, {"launcher.19", false},
        {"launcher.20", false}, {"launcher.21", false}, {"launcher.99", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.complete, CheckDCSFile(Root(), c.name)) << c.name;
    EXPECT_TRUE(qvtorrent::HasLogLineStartingWith("* Checking DCS file: " + Root() + "\\launcher.18\\complete.sign"));
}

TEST_F(CompletionMarkerTest, RemovingTheMarker)
{
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    EXPECT_TRUE(RemoveDCSFile(root_, "launcher.17"));
    EXPECT_FALSE(fs::exists(Marker("launcher.17")));
    EXPECT_FALSE(CheckDCSFile(Root(), "launcher.17"));
    EXPECT_TRUE(RemoveDCSFile(root_, "launcher.17")) << "nothing to remove is no failure";
    EXPECT_TRUE(qvtorrent::HasLogLineStartingWith("* Remove DCS file: " + Root() + "\\launcher.17\\complete.sign"));

    // A marker the system refuses to delete.
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    struct RefusingDelete : platform::FileSystemPassThrough {
        uint32_t DeleteFileBelow(const std::string&, const std::string&) override
        {
            return platform::kErrorAccessDenied;
        }
    } refusing;
    platform::ScopedSeam<platform::FileSystem> seam(refusing);
    EXPECT_FALSE(RemoveDCSFile(root_, "launcher.17"));
}

// The marker's folder a link to another folder's: that folder's marker stays.
TEST_F(CompletionMarkerTest, RemovingFollowsNoLinkBelowTheTarget)
{
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    fs::create_directory_symlink(root_ + "/launcher.17", root_ + "/launcher.41");
    EXPECT_FALSE(RemoveDCSFile(root_, "launcher.41"));
    EXPECT_TRUE(CheckDCSFile(Root(), "launcher.17"));
    // A link in the marker's place is removed itself, never what it leads to.
    fs::create_directories(root_ + "/launcher.42");
    fs::create_symlink(Marker("launcher.17"), Marker("launcher.42"));
    EXPECT_TRUE(RemoveDCSFile(root_, "launcher.42"));
    EXPECT_FALSE(fs::is_symlink(Marker("launcher.42")));
    EXPECT_TRUE(CheckDCSFile(Root(), "launcher.17"));
}

// Each listed entry must have been given its security and synced, or there is
// no marker: one error line names the first entry that was not.
TEST_F(CompletionMarkerTest, NoMarkerUnlessEveryEntryWasHandledAndSynced)
{
    const std::string outside = temp_.path() + "/outside.dat";
    std::ofstream(outside) << "kept";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    // The sync of one file fails, as a disk error would make it.
    struct FailingSync : platform::FileSystemPassThrough {
        uint32_t ApplySecurityBelow(const std::string& root, const std::string& relative, bool sync) override
        {
            if (sync && relative == "launcher.17\\Ashgrove 2.exe") return platform::kErrorGenFailure;
            return real().ApplySecurityBelow(root, relative, sync);
        }
    } failingSync;
    const struct {
        const char* name;
        std::vector<std::string> files;
        const char* plantedLink;  // below the target, to the outside file
        platform::FileSystem* fileSystem;  // in place of the real one, when set
        std::string counts;
        std::string entryAndError;
    } cases[] = {
        {"RefusedLink", kFiles, "launcher.17/sub/file.dat", nullptr, "3/4", "launcher.17\\sub\\file.dat not handled, error 1921"},
        {"FailingSync", kFiles, nullptr, &failingSync, "3/4", "launcher.17\\Ashgrove 2.exe not handled, error 31"},
        {"MissingFile", {"launcher.17\\Ashgrove 2.exe", "launcher.17\\gone.dat"}, nullptr, nullptr, "2/3",
         "launcher.17\\gone.dat not handled, error 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.plantedLink) {
            fs::remove(root_ + "/" + c.plantedLink);
            fs::create_symlink(outside, root_ + "/" + c.plantedLink);
        }
        std::optional<platform::ScopedSeam<platform::FileSystem>> seam;
        if (c.fileSystem) seam.emplace(*c.fileSystem);
        EXPECT_FALSE(CreateDCSFile(root_, "launcher.17", c.files));
        EXPECT_FALSE(fs::exists(Marker("launcher.17")));
        const std::string marker = Root() + "\\launcher.17\\complete.sign";
        EXPECT_EQ(qvtorrent::LogLines(),
                  (std::vector<std::string>{"Tools::SetFolderTreeFullAccess: " + Root() + ", processed: " + c.counts,
                                            "* DCS file not created: " + marker + ": " + c.entryAndError}));
        seam.reset();
        fs::remove_all(root_);
    }
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_EQ(ModeOf(outside), 0600u);
}

TEST_F(CompletionMarkerTest, MarkerCannotBeWrittenWithoutItsFolder)
{
    EXPECT_FALSE(CreateDCSFile(root_, "launcher.30", {}));
    EXPECT_FALSE(CheckDCSFile(Root(), "launcher.30"));
}

TEST_F(CompletionMarkerTest, FolderTreeIsProcessedWithoutLeavingIt)
{
    const std::string outside = temp_.path() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/x") << "x";
    fs::permissions(outside + "/x", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory_symlink(outside, root_ + "/launcher.17/link");
    const struct {
        std::vector<std::string> files;
        std::string counts;
    } cases[] = {
        // launcher.17, its exe, sub, sub\file.dat
        {kFiles, "4/4"},
        // launcher.17 and nothing through the link
        {{"launcher.17\\link\\x"}, "1/3"},
        {{"launcher.30\\a.dat"}, "0/2"},
        {{}, "0/0"},
    };
    for (const auto& c : cases) {
        qvtorrent::ClearLogLines();
        Tools::SetFolderTreeFullAccess(root_, c.files);
        EXPECT_EQ(std::vector<std::string>{"Tools::SetFolderTreeFullAccess: " + Root() + ", processed: " + c.counts},
                  qvtorrent::LogLines());
    }
    EXPECT_EQ(ModeOf(outside + "/x"), 0600u);
}

// The target may be a folder the torrent shares with others (the launcher's
// own storage folder holds its crash reports): only the torrent's files and
// folders, and the marker, get the programs' security.
TEST_F(CompletionMarkerTest, ForeignFilesInTheTargetKeepTheirSecurity)
{
    fs::permissions(root_, fs::perms::owner_all);
    fs::permissions(root_ + "/launcher.17/sub", fs::perms::owner_all);
    std::ofstream(root_ + "/crash.zip") << "report";
    fs::permissions(root_ + "/crash.zip", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(root_ + "/launcher.18/dumps");
    fs::permissions(root_ + "/launcher.18/dumps", fs::perms::owner_all);
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));
    EXPECT_TRUE(CheckDCSFile(Root(), "launcher.17"));

    EXPECT_EQ(ModeOf(root_), 0700u) << "the target itself";
    EXPECT_EQ(ModeOf(root_ + "/crash.zip"), 0600u);
    EXPECT_EQ(ModeOf(root_ + "/launcher.18/dumps"), 0700u);
    EXPECT_EQ(ModeOf(root_ + "/launcher.17/sub"), 0755u);
    EXPECT_EQ(ModeOf(root_ + "/launcher.17/sub/file.dat"), 0644u);
    EXPECT_EQ(ModeOf(Marker("launcher.17")), 0644u);
}

// Elevated, the marker step hands the torrent's files to the session user and
// nothing else: a root-owned file in the target stays root's.
TEST_F(CompletionMarkerTest, ElevatedStepHandsOverOnlyTheTorrentsFiles)
{
    if (::geteuid() != 0) GTEST_SKIP() << "handing files to another account needs root";
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> seam(nobody);
    fs::permissions(root_, fs::perms::owner_all);
    std::ofstream(root_ + "/root.dat") << "root's";
    fs::permissions(root_ + "/root.dat", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles));

    EXPECT_EQ(OwnerOf(root_), 0u);
    EXPECT_EQ(ModeOf(root_), 0700u);
    EXPECT_EQ(OwnerOf(root_ + "/root.dat"), 0u);
    EXPECT_EQ(ModeOf(root_ + "/root.dat"), 0600u);
    EXPECT_EQ(OwnerOf(root_ + "/launcher.18"), 0u) << "not the torrent's folder";
    for (const char* own : {"launcher.17", "launcher.17/sub", "launcher.17/sub/file.dat", "launcher.17/Ashgrove 2.exe",
                            "launcher.17/complete.sign"})
        EXPECT_EQ(OwnerOf(root_ + "/" + own), qvtest::NobodyUser::kId) << own;
}

// A link where the marker or its folder should be is never written through.
TEST_F(CompletionMarkerTest, MarkerNeverWritesThroughALink)
{
    const std::string outside = temp_.path() + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/passwd") << "kept";
    fs::create_symlink(outside + "/passwd", Marker("launcher.17"));
    fs::create_directory_symlink(outside, root_ + "/launcher.40");

    EXPECT_TRUE(CreateDCSFile(root_, "launcher.17", kFiles)) << "the link is replaced by the marker";
    EXPECT_FALSE(fs::is_symlink(Marker("launcher.17")));
    EXPECT_TRUE(CheckDCSFile(Root(), "launcher.17"));
    EXPECT_FALSE(CreateDCSFile(root_, "launcher.40", {"launcher.40\\passwd"}));
    EXPECT_FALSE(fs::exists(outside + "/complete.sign"));
    std::ifstream kept(outside + "/passwd");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

}  // namespace
