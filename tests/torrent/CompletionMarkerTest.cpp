// Completion markers as the agent writes them and the launcher checks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "BuildSettings.h"
#include "agent/CompletionMarkers.h"
#include "core/CompletionMarker.h"
#include "core/MD5.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "tests/torrent/TorrentTestSupport.h"

namespace fs = std::filesystem;

namespace {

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
    std::string Root() const { return platform::FromNative(root_); }
    std::string Marker(const std::string& name) const { return root_ + "/" + name + "/complete.sign"; }

    qvtest::TempDir temp_{"qv-torrent"};
    std::string root_;
};

TEST_F(CompletionMarkerTest, MarkerHoldsTheSaltedDigestOfTheLowerCasedName)
{
    ASSERT_TRUE(CreateDCSFile(Root(), "launcher.17"));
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
    ASSERT_TRUE(CreateDCSFile(Root(), "launcher.17"));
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
    ASSERT_TRUE(CreateDCSFile(Root(), "launcher.17"));
    EXPECT_TRUE(RemoveDCSFile(Root(), "launcher.17"));
    EXPECT_FALSE(fs::exists(Marker("launcher.17")));
    EXPECT_FALSE(CheckDCSFile(Root(), "launcher.17"));
    EXPECT_TRUE(RemoveDCSFile(Root(), "launcher.17")) << "nothing to remove is no failure";
    EXPECT_TRUE(qvtorrent::HasLogLineStartingWith("* Remove DCS file: " + Root() + "\\launcher.17\\complete.sign"));

    // A marker the system refuses to delete.
    ASSERT_TRUE(CreateDCSFile(Root(), "launcher.17"));
    struct RefusingDelete : platform::FileSystemPassThrough {
        uint32_t DeleteFile(const std::string&) override { return platform::kErrorAccessDenied; }
    } refusing;
    platform::ScopedSeam<platform::FileSystem> seam(refusing);
    EXPECT_FALSE(RemoveDCSFile(Root(), "launcher.17"));
}

TEST_F(CompletionMarkerTest, MarkerCannotBeWrittenWithoutItsFolder)
{
    EXPECT_FALSE(CreateDCSFile(Root(), "launcher.30"));
    EXPECT_FALSE(CheckDCSFile(Root(), "launcher.30"));
}

TEST_F(CompletionMarkerTest, FolderTreeIsProcessedWithoutLeavingIt)
{
    const std::string outside = temp_.path() + "/outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root_ + "/launcher.17/link");
    const struct {
        std::string folder;
        std::string counts;
    } cases[] = {
        // the folder, sub, sub/file.dat, Ashgrove 2.exe; the link is left out
        {Root() + "\\launcher.17", "4/4"},
        {Root() + "\\launcher.17\\sub\\file.dat", "1/1"},
        {Root() + "\\missing", "0/0"},
    };
    for (const auto& c : cases) {
        qvtorrent::ClearLogLines();
        Tools::SetFolderTreeFullAccess(c.folder);
        EXPECT_EQ(std::vector<std::string>{"Tools::SetFolderTreeFullAccess: " + c.folder + ", processed: " + c.counts},
                  qvtorrent::LogLines());
    }
}

}  // namespace
