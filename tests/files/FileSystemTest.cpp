#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using platform::Files;

class FileSystemTest : public ::testing::Test {
protected:
    void Make(const std::string& relative, const std::string& contents = "x")
    {
        std::ofstream((folder / relative), std::ios::binary) << contents;
    }
    std::string Contents(const std::string& relative)
    {
        std::ifstream in((folder / relative), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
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
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("new")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("file")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.WindowsPath("absent\\below")), platform::kErrorPathNotFound);
    Make("New/inside");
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
    const uint64_t written = 130000000000000000ULL;
    ASSERT_EQ(Files().SetWriteTime(folder.WindowsPath("tool"), written), platform::kErrorSuccess);

    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("Copy"), true), platform::kErrorSuccess);
    EXPECT_EQ(Contents("Copy"), "#!/bin/sh\nexit 0\n");
    struct stat st;
    ASSERT_EQ(::stat((folder / "Copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    platform::FileTimes times;
    ASSERT_EQ(Files().GetTimes(folder.WindowsPath("copy"), &times), platform::kErrorSuccess);
    EXPECT_EQ(times.lastWrite, written);

    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("copy"), true), platform::kErrorFileExists);
    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("absent"), folder.WindowsPath("x"), false), platform::kErrorFileNotFound);
    EXPECT_EQ(Files().CopyFile(folder.WindowsPath("tool"), folder.WindowsPath("no\\dir\\x"), false), platform::kErrorPathNotFound);
    // Nothing half-written is left beside the targets.
    platform::FolderListing listing = Files().ListFolder(folder.WindowsPath());
    ASSERT_EQ(listing.error, 0u);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].name, "Copy");
    EXPECT_EQ(listing.entries[1].name, "Tool");
    EXPECT_EQ(listing.entries[1].size, 17u);
    EXPECT_EQ(listing.entries[1].times.lastWrite, written);
}

TEST_F(FileSystemTest, CopyReplacesARunningProgram)
{
    ASSERT_EQ(Files().CopyFile(platform::FromNative("/bin/sleep"), folder.WindowsPath("agent"), false), 0u);
    const std::string program = (folder / "agent");
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

    // Writing into the running file would fail (ETXTBSY); the copy goes beside it and is renamed over it.
    Make("update", "new version");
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

}  // namespace
