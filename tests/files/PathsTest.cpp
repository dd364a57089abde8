/*
 * Checks the two directions of path translation: game-style names to normalized backslash paths,
 * and those to the real names on a case-sensitive disk. NormalizePath works on text and the
 * DataRoot global, while ToNative looks at existing folders to recover their case. File::Open
 * relies on both, as the last test shows with a relative path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/BaseFile.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace {

TEST(NormalizePath, LowerCasesMapsTheLeadingSlashAndUsesBackslashes)
{
    struct Case {
        const char* dataRoot;
        std::string name;
        std::string expected;
    };
    // A leading slash or backslash is replaced by DataRoot, which is inserted as it stands:
    // "Data_Root" keeps its capitals while the rest is lowered. Names with a drive or without a
    // leading slash get no root.
    const Case cases[] = {
        {"data", "/GUI/Themes.XML", "data\\gui\\themes.xml"},
        {"data_launcher", "/GUI/Themes.XML", "data_launcher\\gui\\themes.xml"},
        {"data", "\\gui\\x.xml", "data\\gui\\x.xml"},
        {"data", "a/b", "a\\b"},
        {"data", "", ""},
        {"data", "Z:\\Home\\User\\Log.TXT", "z:\\home\\user\\log.txt"},
        {"Data_Root", "/A", "Data_Root\\a"},
        // UTF-8 letters lower-case where the byte length stays: Ä (C3 84) -> ä (C3 A4), Я (D0 AF) -> я (D1 8F).
        {"data", "/\xC3\x84/\xD0\xAF.txt", "data\\\xC3\xA4\\\xD1\x8F.txt"},
        // İ (C4 B0) lowers to a one-byte i: left as it is.
        {"data", "\xC4\xB0", "\xC4\xB0"},
        // Bytes that are not UTF-8 stay.
        {"data", "A\xC0Z", "a\xC0z"},
    };
    const std::string saved = DataRoot;
    for (const Case& c : cases) {
        DataRoot = c.dataRoot;
        EXPECT_EQ(NormalizePath(c.name), c.expected) << c.name;
    }
    DataRoot = saved;
}

// An absolute path goes under drive Z:, a relative one gets no drive, and a trailing separator is
// kept.
TEST(NativePaths, FromNativeGivesTheDriveForm)
{
    EXPECT_EQ(platform::FromNative("/home/user/x"), "Z:\\home\\user\\x");
    EXPECT_EQ(platform::FromNative("rel/dir/"), "rel\\dir\\");
    EXPECT_EQ(platform::FromNative("/"), "Z:\\");
    EXPECT_EQ(platform::FromNative(""), "");
}

class MixedCaseTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir((folder / "Data_Launcher").c_str(), 0755);
        ::mkdir((folder / "Data_Launcher/GUI").c_str(), 0755);
        std::ofstream(folder / "Data_Launcher/GUI/_Themes.XML") << "x";
        // Two names that differ only in case.
        std::ofstream(folder / "Data_Launcher/Twin.txt") << "upper";
        std::ofstream(folder / "Data_Launcher/twin.txt") << "lower";
    }
    qvtest::TempDir folder{qvtest::kMixedCasePrefix};
};

TEST_F(MixedCaseTree, ToNativeFindsMixedCaseNamesFromLowerCasedPaths)
{
    const std::string root = folder.path();
    struct Case {
        std::string windows;
        std::string native;
    };
    // An exact match wins: "twin.txt" finds that very file although "Twin.txt" also fits.
    // "TWIN.txt" matches neither exactly and gives "Twin.txt". Drive letters are dropped, and ".."
    // stays in the path instead of being resolved.
    const Case cases[] = {
        {NormalizePath(folder.WindowsPath("data_launcher\\gui\\_themes.xml")), root + "/Data_Launcher/GUI/_Themes.XML"},
        {folder.WindowsPath("DATA_LAUNCHER/gui/"), root + "/Data_Launcher/GUI/"},
        {folder.WindowsPath("data_launcher\\twin.txt"), root + "/Data_Launcher/twin.txt"},
        {folder.WindowsPath("data_launcher\\TWIN.txt"), root + "/Data_Launcher/Twin.txt"},
        // What does not exist yet keeps its case, and so does everything below it.
        {folder.WindowsPath("data_launcher\\New\\Sub\\File.TXT"), root + "/Data_Launcher/New/Sub/File.TXT"},
        {folder.WindowsPath("data_launcher\\gui\\..\\GUI"), root + "/Data_Launcher/GUI/../GUI"},
        {"z:\\", "/"},
        {"C:\\tmp", "/tmp"},
        {"\\tmp", "/tmp"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ToNative(c.windows), c.native) << c.windows;
}

TEST_F(MixedCaseTree, RelativePathsResolveAgainstTheWorkingFolder)
{
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const std::string saveRoot = DataRoot;
    DataRoot = "data_launcher";
    const std::string native = platform::ToNative(NormalizePath("/GUI/_themes.xml"));
    File file;
    const bool opened = file.Open("/gui/_THEMES.xml", File::kRead);
    // DataRoot and the working folder belong to the whole process, so both are restored before the
    // results are checked. The results are kept in locals because they depend on the changed
    // state.
    DataRoot = saveRoot;
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(native, "Data_Launcher/GUI/_Themes.XML");
    EXPECT_TRUE(opened);
    EXPECT_EQ(file.GetSize(), 1);
}

}  // namespace
