/*
 * Checks the Windows-style path and folder helpers against real files: joining paths, measuring
 * files, listing one folder, searching a tree by name ending and finding the program's own folder.
 * The fixture creates entries by native path in a temporary folder, and the tests ask for them by
 * Windows path, often in another letter case. A Directory is walked with FindFirstEntry, then
 * FindNextEntry until one returns false. Where messages are checked, the LogCapture exists before
 * the Directory, whose constructor may already log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Directory.h"
#include "platform/Process.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

TEST(JoinPath, PutsOneBackslashBetween)
{
    struct Case {
        std::string a, b, joined;
    };
    // An empty side adds no separator, so "folder" and "" give "folder" and two empty strings stay
    // empty. A separator already on one side is used instead of a second one.
    const Case cases[] = {
        {"folder", "name", "folder\\name"},  {"folder\\", "name", "folder\\name"},
        {"folder", "\\name", "folder\\name"}, {"folder", "", "folder"},
        {"", "name", "name"},                 {"", "", ""},
        {"folder\\", "\\name", "folder\\\\name"},  // both sides have one: kept as given
    };
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

class DirectoryTest : public ::testing::Test {
protected:
    void Make(const std::string& relative, const std::string& contents = "x")
    {
        std::ofstream((folder / relative), std::ios::binary) << contents;
    }
    void MakeFolder(const std::string& relative) { ::mkdir((folder / relative).c_str(), 0755); }
    qvtest::TempDir folder{qvtest::kMixedCasePrefix};
};

TEST_F(DirectoryTest, FileTestsTellFilesFromFoldersAndMissingPaths)
{
    Make("File.txt", "12345");
    MakeFolder("Sub");
    EXPECT_TRUE(FileExists(folder.WindowsPath("file.txt")));
    EXPECT_FALSE(FileExists(folder.WindowsPath("sub")));
    EXPECT_FALSE(FileExists(folder.WindowsPath("missing.txt")));
    EXPECT_EQ(GetFileLength(folder.WindowsPath("FILE.TXT")), 5u);
    EXPECT_EQ(GetFileLength(folder.WindowsPath("missing.txt")), 0u);
    EXPECT_EQ(GetFileLength(folder.WindowsPath("sub")), 0u);
}

TEST_F(DirectoryTest, ListsEntriesInNameOrderWithTheirTypes)
{
    // Created out of order; NTFS order compares names with letters upper-cased,
    // so "_themes.xml" follows the letters and "B" and "b" sit together.
    for (const char* name : {"zeta.txt", "_themes.xml", "b.txt", "A.txt", "B2.txt", "10.txt", "9.txt"}) Make(name);
    MakeFolder("Middle");
    Directory directory(folder.WindowsPath());
    ASSERT_TRUE(directory.IsValid());
    std::vector<std::string> names;
    std::vector<int32_t> types;
    for (bool more = directory.FindFirstEntry(); more; more = directory.FindNextEntry()) {
        names.push_back(directory.GetEntryName());
        types.push_back(directory.GetEntryType());
    }
    // Names compare character by character, not by numeric value: "10.txt" comes before "9.txt"
    // because '1' sorts below '9', and "b.txt" before "B2.txt" because '.' sorts below '2'. The
    // underscore sorts after 'Z' but before 'a', so it comes last only when letters are compared
    // in upper case.
    EXPECT_EQ(names, (std::vector<std::string>{"10.txt", "9.txt", "A.txt", "b.txt", "B2.txt", "Middle", "zeta.txt",
                                               "_themes.xml"}));
    EXPECT_EQ(types, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 0, 0}));
    // Starting again gives the first entry again.
    ASSERT_TRUE(directory.FindFirstEntry());
    EXPECT_EQ(directory.GetEntryName(), "10.txt");
}

TEST_F(DirectoryTest, AnEmptyFolderHasNoEntries)
{
    qvtest::LogCapture log;
    Directory directory(folder.WindowsPath());
    EXPECT_TRUE(directory.IsValid());
    EXPECT_FALSE(directory.FindFirstEntry());
    EXPECT_FALSE(directory.FindNextEntry());
    EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
}

TEST_F(DirectoryTest, AMissingFolderIsNotValidAndSaysSo)
{
    qvtest::LogCapture log;
    const std::string path = folder.WindowsPath("absent");
    Directory directory(path);
    EXPECT_FALSE(directory.IsValid());
    ASSERT_EQ(log.Lines().size(), 2u) << log.Text();
    EXPECT_EQ(log.Lines()[0].text, "Failed to get attributes of directory \"" + path + "\" ");
    EXPECT_EQ(log.Lines()[1].text, "{WinAPI reports: The system cannot find the file specified.\r\n}");
    EXPECT_FALSE(directory.FindFirstEntry());
    EXPECT_EQ(log.Lines().size(), 2u) << "no further message";

    // FindFirstEntry adds nothing to the constructor's two lines, while each of the next three
    // calls adds one, giving the five counted below.
    EXPECT_FALSE(directory.FindNextEntry());
    EXPECT_EQ(directory.GetEntryName(), "");
    EXPECT_EQ(directory.GetEntryType(), Directory::kError);
    ASSERT_EQ(log.Lines().size(), 5u);
    EXPECT_EQ(log.Lines()[2].text, "Directory::FindNextEntry failed: \"" + path + "\"");
    EXPECT_EQ(log.Lines()[3].text, "Directory::GetEntryName failed: \"" + path + "\"");
    EXPECT_EQ(log.Lines()[4].text, "Directory::GetEntryType failed: \"" + path + "\"");
}

TEST_F(DirectoryTest, AFileIsNotAFolder)
{
    Make("plain.txt");
    qvtest::LogCapture log;
    Directory directory(folder.WindowsPath("plain.txt"));
    // A path to a file is rejected without a message, unlike a missing path, which logs two lines.
    EXPECT_FALSE(directory.IsValid());
    EXPECT_FALSE(directory.FindFirstEntry());
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(DirectoryTest, ListFilesRecursiveMatchesEndingsAndEntersFoldersNamedLikeFiles)
{
    MakeFolder("Lang");
    Make("Lang/english-1252.xml");
    Make("Lang/Russian-1251.xml");
    Make("Lang/readme.txt");
    MakeFolder("Lang/x.xml");
    Make("Lang/x.xml/inner.xml");
    MakeFolder("Lang/deeper");
    Make("Lang/deeper/deep.xml");

    const std::string root = folder.WindowsPath("lang");
    std::vector<std::string> flat;
    ListFilesRecursive(root, ".xml", flat, false);
    // The folder "x.xml" matches the ending but is not reported, because the results hold files
    // only. Paths start with the root as the caller spelled it, here "lang" although the folder on
    // disk is "Lang".
    EXPECT_EQ(flat, (std::vector<std::string>{root + "\\english-1252.xml", root + "\\Russian-1251.xml"}));

    std::vector<std::string> all = {"kept"};
    ListFilesRecursive(root, ".xml", all, true);
    // New paths are appended after what the vector held. A subfolder's files appear at the
    // subfolder's place in name order, so "deeper" comes before "english-1252.xml" and "x.xml"
    // after "Russian-1251.xml".
    EXPECT_EQ(all, (std::vector<std::string>{"kept", root + "\\deeper\\deep.xml", root + "\\english-1252.xml",
                                             root + "\\Russian-1251.xml", root + "\\x.xml\\inner.xml"}));
}

// Links back up the tree list each folder once: one such link alone would be
// followed until the kernel gives up, two would double the work at each level.
TEST_F(DirectoryTest, ListFilesRecursiveListsEachFolderOnceThroughLinkLoops)
{
    const struct {
        const char* name;
        std::vector<const char*> links;  // below lang/sub, each to lang
    } cases[] = {
        {"one link to a folder above", {"up"}},
        {"two links to a folder above", {"up1", "up2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir tree{qvtest::kMixedCasePrefix};
        ASSERT_EQ(::mkdir((tree / "lang").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((tree / "lang/sub").c_str(), 0755), 0);
        std::ofstream(tree / "lang/top.xml") << "x";
        std::ofstream(tree / "lang/sub/inner.xml") << "x";
        // The target ".." is resolved from the folder holding the link, so each link in lang/sub
        // leads to lang.
        for (const char* link : c.links) ASSERT_EQ(::symlink("..", (tree / "lang/sub/" + link).c_str()), 0);

        const std::string root = tree.WindowsPath("lang");
        std::vector<std::string> all;
        ListFilesRecursive(root, ".xml", all, true);
        EXPECT_EQ(all, (std::vector<std::string>{root + "\\sub\\inner.xml", root + "\\top.xml"}));
    }
}

TEST(ExeFolder, IsTheRunningProgramsFolderWithATrailingBackslash)
{
    char self[4096] = {};
    // readlink writes no terminating zero; the zeroed array and the one byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string native = self;
    // Cutting after the last slash keeps it, so "/a/b/files_tests" gives "/a/b/" before
    // conversion.
    const std::string expected = platform::FromNative(native.substr(0, native.rfind('/') + 1));
    EXPECT_EQ(GetExeFolder(), expected);
    // This holds only while the test program itself is named files_tests.
    EXPECT_EQ(platform::ToNative(GetExeFolder() + "files_tests"), native);
}

}  // namespace
