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
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

using platform::Files;

class FileSystemTest : public ::testing::Test {
protected:
    void Make(const std::string& relative, const std::string& contents = "x")
    {
        std::ofstream(folder.Native(relative), std::ios::binary) << contents;
    }
    std::string Contents(const std::string& relative)
    {
        std::ifstream in(folder.Native(relative), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool Exists(const std::string& relative) { return ::access(folder.Native(relative).c_str(), F_OK) == 0; }
    qvtest::TempFolder folder;
};

TEST_F(FileSystemTest, AttributesTellFoldersFilesAndReadOnlyFiles)
{
    Make("Normal.txt");
    Make("ReadOnly.txt");
    ::chmod(folder.Native("ReadOnly.txt").c_str(), 0444);
    ::mkdir(folder.Native("Sub").c_str(), 0755);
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
        EXPECT_EQ(Files().GetAttributes(folder.Path(c.name), &error), c.attributes) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST_F(FileSystemTest, FolderOperationsReportTheWindowsNumbers)
{
    Make("file");
    EXPECT_EQ(Files().CreateFolder(folder.Path("New")), platform::kErrorSuccess);
    EXPECT_EQ(Files().CreateFolder(folder.Path("new")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.Path("file")), platform::kErrorAlreadyExists);
    EXPECT_EQ(Files().CreateFolder(folder.Path("absent\\below")), platform::kErrorPathNotFound);
    Make("New/inside");
    EXPECT_EQ(Files().RemoveFolder(folder.Path("new")), platform::kErrorDirNotEmpty);
    EXPECT_EQ(Files().DeleteFile(folder.Path("new")), platform::kErrorAccessDenied);
    EXPECT_EQ(Files().DeleteFile(folder.Path("new\\INSIDE")), platform::kErrorSuccess);
    EXPECT_EQ(Files().DeleteFile(folder.Path("new\\inside")), platform::kErrorFileNotFound);
    EXPECT_EQ(Files().RemoveFolder(folder.Path("file")), platform::kErrorDirectory);
    EXPECT_EQ(Files().RemoveFolder(folder.Path("new")), platform::kErrorSuccess);
    EXPECT_FALSE(Exists("New"));
}

TEST_F(FileSystemTest, MoveReplacesOnlyWhenAsked)
{
    Make("a", "first");
    Make("b", "second");
    EXPECT_EQ(Files().MoveFile(folder.Path("a"), folder.Path("b"), false), platform::kErrorAlreadyExists);
    EXPECT_EQ(Contents("b"), "second");
    EXPECT_EQ(Files().MoveFile(folder.Path("a"), folder.Path("b"), true), platform::kErrorSuccess);
    EXPECT_EQ(Contents("b"), "first");
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Files().MoveFile(folder.Path("b"), folder.Path("c"), false), platform::kErrorSuccess);
    EXPECT_EQ(Contents("c"), "first");
    EXPECT_EQ(Files().MoveFile(folder.Path("gone"), folder.Path("d"), true), platform::kErrorFileNotFound);
}

TEST_F(FileSystemTest, CopyKeepsBytesRunBitAndWriteTime)
{
    Make("Tool", "#!/bin/sh\nexit 0\n");
    ::chmod(folder.Native("Tool").c_str(), 0700);
    const uint64_t written = 130000000000000000ULL;
    ASSERT_EQ(Files().SetWriteTime(folder.Path("tool"), written), platform::kErrorSuccess);

    EXPECT_EQ(Files().CopyFile(folder.Path("tool"), folder.Path("Copy"), true), platform::kErrorSuccess);
    EXPECT_EQ(Contents("Copy"), "#!/bin/sh\nexit 0\n");
    struct stat st;
    ASSERT_EQ(::stat(folder.Native("Copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    platform::FileTimes times;
    ASSERT_EQ(Files().GetTimes(folder.Path("copy"), &times), platform::kErrorSuccess);
    EXPECT_EQ(times.lastWrite, written);

    EXPECT_EQ(Files().CopyFile(folder.Path("tool"), folder.Path("copy"), true), platform::kErrorFileExists);
    EXPECT_EQ(Files().CopyFile(folder.Path("absent"), folder.Path("x"), false), platform::kErrorFileNotFound);
    EXPECT_EQ(Files().CopyFile(folder.Path("tool"), folder.Path("no\\dir\\x"), false), platform::kErrorPathNotFound);
    // Nothing half-written is left beside the targets.
    platform::FolderListing listing = Files().ListFolder(folder.Path());
    ASSERT_EQ(listing.error, 0u);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].name, "Copy");
    EXPECT_EQ(listing.entries[1].name, "Tool");
    EXPECT_EQ(listing.entries[1].size, 17u);
    EXPECT_EQ(listing.entries[1].times.lastWrite, written);
}

TEST_F(FileSystemTest, CopyReplacesARunningProgram)
{
    ASSERT_EQ(Files().CopyFile(platform::FromNative("/bin/sleep"), folder.Path("agent"), false), 0u);
    const std::string program = folder.Native("agent");
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("600"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

    // Writing into the running file would fail (ETXTBSY); the copy goes beside it and is renamed over it.
    Make("update", "new version");
    const uint32_t copied = Files().CopyFile(folder.Path("update"), folder.Path("agent"), false);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(copied, platform::kErrorSuccess);
    EXPECT_EQ(Contents("agent"), "new version");
}

TEST_F(FileSystemTest, ListingAMissingFolderIsAMissingPath)
{
    EXPECT_EQ(Files().ListFolder(folder.Path("absent")).error, platform::kErrorPathNotFound);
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
        platform::FileOpenResult opened = Files().Open(folder.Path(c.name), platform::kGenericWrite, c.creation);
        EXPECT_EQ(opened.error, c.error) << c.name << " " << c.creation;
        EXPECT_EQ(opened.created, c.created) << c.name << " " << c.creation;
        if (opened.handle != platform::kNoFile) Files().Close(opened.handle);
        if (c.after) EXPECT_EQ(Contents(c.name), c.after) << c.name << " " << c.creation;
        else EXPECT_FALSE(Exists(c.name)) << c.name;
    }
}

}  // namespace
