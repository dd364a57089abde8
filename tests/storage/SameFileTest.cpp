// Two paths compared as files: a program's own path has its links resolved,
// the place it belongs is spelled as the settings name it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/SameFile.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace {

// One pair of paths and the expected answer, which must be the same in whichever order the two are
// given.
struct SameFileCase {
    const char* name;
    const char* first;  // below the fixture's folder
    const char* second;
    bool same;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

// real/agent.exe and a copy of it, a link to the folder, a link to the file.
class SameFile : public ::testing::TestWithParam<SameFileCase> {
protected:
    void SetUp() override
    {
        qvtest::WriteFile(temp / "real/agent.exe", "the agent");
        // Has the same contents as the file in real, so a comparison by contents would wrongly
        // take the two for one file.
        qvtest::WriteFile(temp / "copy/agent.exe", "the agent");
        std::filesystem::create_directory_symlink(temp / "real", temp / "linked");
        std::filesystem::create_symlink(temp / "real/agent.exe", temp / "copy/link.exe");
    }
    // Turns a path below the fixture's folder into the Windows form in which the program passes
    // paths around.
    std::string Windows(const char* relative) const { return platform::FromNative(temp / relative); }

    qvtest::TempDir temp;
};

TEST_P(SameFile, GoesByTheFilesNotTheLetters)
{
    const SameFileCase& c = GetParam();
    EXPECT_EQ(IsSameFile(Windows(c.first), Windows(c.second)), c.same);
    // Asked the other way round too, since only one of the two paths may run through a link or
    // lead to a missing file.
    EXPECT_EQ(IsSameFile(Windows(c.second), Windows(c.first)), c.same);
}

// A missing file is judged by its folder and name: real/new.exe and linked/new.exe lie in the same
// folder once the link is followed, so they are the same, while copy/new.exe is not. If the folder
// is missing too, there is nothing to resolve, and even two equal paths are not the same file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameFile,
    ::testing::Values(SameFileCase{"SamePath", "real/agent.exe", "real/agent.exe", true},
                      SameFileCase{"ThroughALinkedFolder", "real/agent.exe", "linked/agent.exe", true},
                      SameFileCase{"ThroughALinkToTheFile", "real/agent.exe", "copy/link.exe", true},
                      SameFileCase{"InOtherCase", "real/agent.exe", "LINKED/Agent.EXE", true},
                      SameFileCase{"ACopyIsAnotherFile", "real/agent.exe", "copy/agent.exe", false},
                      SameFileCase{"MissingBesideIt", "real/agent.exe", "real/other.exe", false},
                      SameFileCase{"MissingSameNameThroughALink", "real/new.exe", "linked/new.exe", true},
                      SameFileCase{"MissingSameNameElsewhere", "real/new.exe", "copy/new.exe", false},
                      SameFileCase{"MissingFolder", "gone/agent.exe", "gone/agent.exe", false}));

TEST(SameFileRelative, RelativePathIsTakenFromTheWorkingFolder)
{
    qvtest::TempDir temp;
    qvtest::WriteFile(temp / "agent.exe", "the agent");
    const std::string previous = std::filesystem::current_path().string();
    // The working folder belongs to the whole process. The answers are therefore kept in variables
    // and checked only after the previous folder is back, which also happens before temp goes out
    // of scope.
    std::filesystem::current_path(temp.path());
    const bool same = IsSameFile("agent.exe", platform::FromNative(temp / "agent.exe"));
    const bool missing = IsSameFile("new.exe", platform::FromNative(temp / "new.exe"));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(same);
    EXPECT_TRUE(missing);
}

}  // namespace
