/*
 * Exercises the log from one formatted line up to whole files. The early tests call the formatter
 * and the memory text directly, the middle ones send statements to a capturing target and compare
 * the lines that arrive, and the last ones write real files in a temporary folder and read them
 * back. Platform facilities such as process memory, debugger output and the session user are
 * replaced by fakes through scoped seams. Times are matched by shape, since the clock varies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Win32Error.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/ProcessMemory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RowNames.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/FakeDebugOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDir.h"

namespace {

using qvtest::CapturedLine;
using qvtest::CapturingTarget;
using qvtest::LogCapture;

// Every line but section lines, empty ones included.
std::vector<CapturedLine> NonSectionLines(const LogCapture& log)
{
    std::vector<CapturedLine> lines;
    for (const CapturedLine& line : log.Target().all)
        if (line.level != LOG_LEVEL_SECTION) lines.push_back(line);
    return lines;
}

// A regex fragment, put unescaped in front of a pattern. It fixes the digits and separators of the
// time and the space that ends it.
const std::string kTime = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d: )";

std::vector<std::string> SplitLines(const std::string& text)
{
    // getline drops the newline and adds no empty element after a final one, so the size is the
    // number of lines written and can be compared exactly.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The working set the memory column reports, as the test sets it.
class FakeMemory : public platform::ProcessMemory {
public:
    uint64_t WorkingSetBytes() override { return bytes; }
    uint64_t bytes = 0;
};

// In the cases below each indent step is worth two spaces, the prefix comes before the level word,
// and info and unknown levels such as 7 have no word. A section line shows just the title in
// brackets and ignores prefix and text.
struct FormatCase {
    int32_t level;
    int32_t indent;
    const char* title;
    const char* prefix;
    const char* text;
    const char* expected;  // after the time
};

// The title is left out of the printed name, so cases should differ in level, indent, prefix or
// text to stay distinguishable.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << qvtest::NameOf("level", c.level, "indent", c.indent, c.prefix, c.text);
}

class FormatLineTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatLineTest, BuildsTimeIndentLevelWordAndText)
{
    const FormatCase& c = GetParam();
    LogTargetPlain target;
    const std::string line = target.FormatLine(c.level, c.indent, c.title, c.prefix, c.text);
    // The expected text is literal, so its regex characters are escaped first: "[ Main ]" becomes
    // "\[ Main \]". Unescaped, the brackets would form a character class matching a single
    // character. regex_match covers the whole line, so the closing newline is required and nothing
    // may follow it.
    EXPECT_TRUE(std::regex_match(line, std::regex(kTime + std::regex_replace(c.expected, std::regex(R"([\[\]()+.?*])"),
                                                                              R"(\$&)") +
                                                 "\n")))
        << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatLineTest,
                         ::testing::Values(FormatCase{LOG_LEVEL_INFO, 0, "Main", "", "hello", "hello"},
                                           FormatCase{LOG_LEVEL_WARNING, 0, "Main", "", "x", "Warning: x"},
                                           FormatCase{LOG_LEVEL_ERROR, 0, "Main", "", "bad", "Error: bad"},
                                           FormatCase{LOG_LEVEL_FATAL, 0, "Main", "", "end", "Fatal: end"},
                                           FormatCase{7, 0, "Main", "", "other", "other"},
                                           FormatCase{LOG_LEVEL_WARNING, 0, "Main", "net", "x", "net: Warning: x"},
                                           FormatCase{LOG_LEVEL_INFO, 2, "Main", "", "deep", "    deep"},
                                           FormatCase{LOG_LEVEL_SECTION, 0, "Main", "p", "ignored", "[ Main ]"},
                                           FormatCase{LOG_LEVEL_SECTION, 1, "OS: x", "", "", "  [ OS: x ]"}));

TEST(LogMemoryColumn, ShowsKilobytesAndTheChangeSinceThePreviousLine)
{
    FakeMemory memory;
    // Declared after the fake, so it is destroyed first and the fake outlives its use.
    platform::ScopedSeam<platform::ProcessMemory> seam(memory);
    LogTargetPlain target;
    target.SetShowMemory(true);
    struct Step {
        uint64_t kilobytes;
        std::string memoryPart;
    };
    memory.bytes = 1000 * 1024;
    // Sets the figure that the next line is compared with. The previous value may come from any
    // earlier test in the process, so without this line the first expected change would be
    // unpredictable.
    target.FormatLine(LOG_LEVEL_INFO, 0, "Main", "", "prime");
    // Starting from 1000K, 1004 gives +4K, then 996 gives -8K, and the repeated 996 leaves the
    // bracketed change out altogether.
    const std::vector<Step> steps = {{1004, "<1004K (+4K)> "}, {996, "<996K (-8K)> "}, {996, "<996K> "}};
    for (const Step& step : steps) {
        memory.bytes = step.kilobytes * 1024 + 1023;  // bytes below a whole kilobyte are dropped
        const std::string line = target.FormatLine(LOG_LEVEL_WARNING, 0, "Main", "", "x");
        EXPECT_TRUE(std::regex_match(line, std::regex(kTime + std::regex_replace(step.memoryPart,
                                                                                  std::regex(R"([()+])"), R"(\$&)") +
                                                     "Warning: x\n")))
            << line;
    }
}

TEST(LogMemoryColumn, MegabytesAndNoChangeFlag)
{
    FakeMemory memory;
    platform::ScopedSeam<platform::ProcessMemory> seam(memory);
    memory.bytes = 5 * 1024 * 1024;
    // Called for its side effect: it makes 5 MB the previous value. The result is not needed.
    GetProcessMemoryText(false, false);
    memory.bytes = 7 * 1024 * 1024;
    // The first argument selects megabytes, the second whether the change is shown. A call that
    // hides the change still records the new value, which the next expectation relies on.
    EXPECT_EQ(GetProcessMemoryText(true, false), "7M");
    memory.bytes = 0;  // the call failed
    // The drop is counted from the 7 MB of the call before, not from the 5 MB: 7 * 1024 = 7168.
    EXPECT_EQ(GetProcessMemoryText(false, true), "0K (-7168K)");
}

// A log of its own, so that the channel's section line is still to come.
TEST(LogLines, FirstLineIsPrecededByTheSectionLineOnce)
{
    Log log;
    auto target = std::make_shared<CapturingTarget>();
    log.AddTarget(target);
    log << LOG_LEVEL_INFO << "first";
    log.EndLine();
    log << LOG_LEVEL_INFO << "second";
    log.EndLine();
    // Two statements give three entries, because the section line is written before the first line
    // and not again before the second.
    ASSERT_EQ(target->all.size(), 3u);
    EXPECT_EQ(target->all[0].level, LOG_LEVEL_SECTION);
    EXPECT_EQ(target->all[0].title, "Main");
    EXPECT_EQ(target->all[1].text, "first");
    EXPECT_EQ(target->all[2].text, "second");
}

TEST(LogLines, LinesBeforeAnyTargetAreLostWithTheSectionLine)
{
    Log log;
    log << LOG_LEVEL_INFO << "nobody hears this";
    log.EndLine();
    auto target = std::make_shared<CapturingTarget>();
    log.AddTarget(target);
    log << LOG_LEVEL_INFO << "heard";
    log.EndLine();
    // The section line was used up by the first, unheard line. A target added later gets neither
    // of them, so one entry is expected here instead of two.
    ASSERT_EQ(target->all.size(), 1u);
    EXPECT_EQ(target->all[0].text, "heard");
}

TEST(LogLines, PiecesAreAppendedInTheirTextForms)
{
    LogCapture log;
    // The values are chosen to expose a wrong integer overload: 8589934592 is 2^33 and does not
    // fit in 32 bits, and 4000000000 would come out as -294967296 if it were treated as signed.
    LOG_INFO << "b=" << true << "," << false << " i64=" << int64_t(8589934592LL) << " i32=" << int32_t(-5)
             << " u32=" << uint32_t(4000000000u) << " c=" << 'z' << " s=" << std::string("str");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "b=true,false i64=8589934592 i32=-5 u32=4000000000 c=z s=str");
    EXPECT_EQ(log.Lines()[0].level, LOG_LEVEL_INFO);
}

// Logs a line of its own while it gives the outer statement its value.
std::string ValueThatLogs()
{
    LOG_WARNING << "inner";
    return "value";
}

TEST(LogLines, AStatementInsideAStatementWritesItsOwnLine)
{
    LogCapture log;
    // The inner statement finishes while the outer one is still being put together, so its line
    // arrives first. The outer pieces must be kept apart until their own statement ends; a shared
    // buffer would mix "inner" into the outer text or split it.
    LOG_ERROR << "outer " << ValueThatLogs() << " end";
    const std::vector<CapturedLine> lines = NonSectionLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_WARNING);
    EXPECT_EQ(lines[0].text, "inner");
    EXPECT_EQ(lines[1].level, LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[1].text, "outer value end");
}

struct ErrorCase {
    uint32_t code;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << qvtest::NameOf("code", c.code); }

class Win32ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Win32ErrorTest, TextThenTheErrorLineAndNothingAfterIt)
{
    LogCapture log;
    // Streaming the error ends the line begun so far and adds a line of its own at error level,
    // whatever the level of the statement. As nothing is streamed after it, the end of the
    // statement must not add a third, empty line.
    LOG_WARNING << "Cannot open " << "x" << Win32Error(GetParam().code);
    const std::vector<CapturedLine> lines = NonSectionLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_WARNING);
    EXPECT_EQ(lines[0].text, "Cannot open x");
    EXPECT_EQ(lines[1].level, LOG_LEVEL_ERROR);
    // The system message keeps its own "\r\n" inside the braces. A code without a message,
    // 0xDEADBEEF in the cases, gives "{WinAPI reports: }".
    EXPECT_EQ(lines[1].text, std::string("{WinAPI reports: ") + GetParam().message + "}");
}

INSTANTIATE_TEST_SUITE_P(Codes, Win32ErrorTest,
                         ::testing::Values(ErrorCase{2, "The system cannot find the file specified.\r\n"},
                                           ErrorCase{5, "Access is denied.\r\n"},
                                           ErrorCase{183, "Cannot create a file when that file already exists.\r\n"},
                                           ErrorCase{0xDEADBEEF, ""}));

TEST(LogLines, ErrorAtTheStartOfAStatementMakesNoEmptyLineBeforeIt)
{
    LogCapture log;
    // Nothing was collected before the error, so no empty line is made for it, while the text
    // after it still becomes a separate line.
    LOG_ERROR << Win32Error(2) << "after";
    ASSERT_EQ(NonSectionLines(log).size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, "{WinAPI reports: The system cannot find the file specified.\r\n}");
    EXPECT_EQ(log.Lines()[1].text, "after");
}

TEST(LogLines, AnEmptyStatementIsStillALine)
{
    LogCapture log;
    LOG_INFO << "";
    // Here the empty piece follows an error line and adds nothing, whereas the empty statement
    // above counts as a line. That makes two lines in total, not three.
    LOG_WARNING << Win32Error(5) << "";
    const std::vector<CapturedLine> lines = NonSectionLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_INFO);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[1].text, "{WinAPI reports: Access is denied.\r\n}");
}

// Gives each test its own folder under two spellings: WindowsPath for the code under test, and dir
// / name for the test's direct access to the same file.
class LogFileTest : public ::testing::Test {
protected:
    std::string WindowsPath(const std::string& name) const { return dir.WindowsPath(name); }
    qvtest::TempDir dir{qvtest::kMixedCasePrefix};
};

TEST_F(LogFileTest, FileTargetWritesBannerLinesAndClosingLines)
{
    {
        // The inner block matters: the closing lines are written when the target is destroyed, so
        // the file is complete only after it.
        LogTargetFile target(WindowsPath("log.txt"), false);
        target.SetShowMemory(false);
        target.Write(LOG_LEVEL_INFO, 0, "Main", "", "between");
    }
    const std::vector<std::string> lines = SplitLines(qvtest::ReadFile(dir / "log.txt"));
    const std::string dashes = R"(\[ -{68} \])";
    // Eight banner lines, the one written line and three closing lines, twelve in all. The
    // framework date has the form of __DATE__, which pads a one-digit day with a space; hence the
    // blank allowed in [ 1-3].
    const std::vector<std::string> patterns = {
        dashes,          R"(\[ OS: .+ \])",       R"(\[ Computer: .* \])", R"(\[ Language: .+ \])",
        R"(\[ Processor: .*, .*, ~\d+ Mhz \])",
        R"(\[ Memory status: physical \d+\.\d mb \(available \d+\.\d mb\), virtual \d+\.\d mb \(available \d+\.\d mb\) \])",
        R"(\[ Framework compiled at [A-Z][a-z]{2} [ 1-3]\d \d{4} \])",
        dashes,          "between",               dashes,                  R"(\[ Log target closed \])",
        dashes};
    ASSERT_EQ(lines.size(), patterns.size()) << qvtest::ReadFile(dir / "log.txt");
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(kTime + patterns[i]))) << i << ": " << lines[i];
}

TEST_F(LogFileTest, FileThatCannotBeOpenedDropsTheLineOnlyForItself)
{
    qvtest::WriteFile((dir / "blocked"), "a file where the folder should be");
    // "blocked" is a plain file, so no file can be opened below it.
    auto broken = std::make_shared<LogTargetFile>(WindowsPath("blocked\\log.txt"), false);
    auto capture = std::make_shared<CapturingTarget>();
    Log log;
    // The failing target is added first, so the test also shows that its failure does not keep the
    // line from the targets after it.
    log.AddTarget(broken);
    log.AddTarget(capture);
    log << LOG_LEVEL_INFO << "still delivered";
    log.EndLine();
    EXPECT_TRUE(capture->Contains(LOG_LEVEL_INFO, "still delivered"));
}

struct TruncateCase {
    size_t existingBytes;
    bool emptied;
};

void PrintTo(const TruncateCase& c, std::ostream* out) { *out << qvtest::NameOf(c.existingBytes, "bytes"); }

// Combines the file fixture with a parameter, so the plain LogFileTest tests can go on using
// TEST_F.
class ProgramLogTest : public LogFileTest, public ::testing::WithParamInterface<TruncateCase> {};

TEST_P(ProgramLogTest, LogFileIsStartedFreshOnlyAtItsSizeLimit)
{
    // The filler byte does not occur in log text, so finding none of it afterwards proves that the
    // old content is gone.
    const std::string old(GetParam().existingBytes, '\x01');
    qvtest::WriteFile((dir / "log.txt"), old);
    qvtest::FakeDebugOutput debug;
    platform::ScopedSeam<platform::DebugOutput> seam(debug);
    const ProgramLogTargets targets = OpenProgramLog(WindowsPath("log.txt"));
    LOG_INFO << "after open";
    // Closes the targets before the file is read back.
    CloseProgramLog(targets);

    const std::string text = qvtest::ReadFile(dir / "log.txt");
    if (GetParam().emptied) {
        EXPECT_EQ(text.find('\x01'), std::string::npos);
    } else {
        ASSERT_GT(text.size(), old.size());
        EXPECT_EQ(text.substr(0, old.size()), old);
    }
    // The filler has no newline at its end, so the first new line starts right behind it in the
    // same row. Skipping the old bytes lets that line match from its time onwards.
    const std::vector<std::string> lines = SplitLines(text.substr(GetParam().emptied ? 0 : old.size()));
    // Eight banner lines and "after open" are the least that must be there; closing lines may
    // follow.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kTime + R"(\[ -{68} \])"))) << lines[0];
    // The file target shows the memory column; the banner was written before it was on.
    EXPECT_TRUE(std::regex_search(text, std::regex(kTime + R"(<\d+K( \([+-]?\d+K\))?> after open\n)"))) << text;
    // The debugger gets the same line without it.
    EXPECT_TRUE(std::regex_search(debug.Text(), std::regex(kTime + "after open\n"))) << debug.Text();
}

// The limit itself already empties the file: 102399 bytes are kept and 102400 are not. An existing
// file of 0 bytes has nothing to lose and counts as kept.
INSTANTIATE_TEST_SUITE_P(Sizes, ProgramLogTest,
                         ::testing::Values(TruncateCase{102399, false}, TruncateCase{102400, true},
                                           TruncateCase{150000, true}, TruncateCase{0, false}));

// The log's folder belongs to the session user, who may put a link there as
// the log: an elevated program must neither write nor empty the file it names,
// and goes on as without its log file.
TEST_F(LogFileTest, LogThatIsALinkLeavesTheLinkedFileAlone)
{
    qvtest::TempDir outside{"qv-log-outside"};
    // Each case catches a different slip: the small file would show appended lines, the large one
    // would be emptied, and the missing one would be created through the link.
    const struct {
        const char* name;
        std::string content;  // empty: the link names nothing
    } cases[] = {
        {"small file", "the linked file's own text\n"},
        {"file past the size limit", std::string(static_cast<size_t>(kLogTruncateSize) + 1, 'x')},
        {"missing file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string linked = outside / "linked.txt";
        if (!c.content.empty()) qvtest::WriteFile(linked, c.content);
        ASSERT_EQ(::symlink(linked.c_str(), (dir / "log.txt").c_str()), 0);
        qvtest::FakeDebugOutput debug;
        platform::ScopedSeam<platform::DebugOutput> seam(debug);
        {
            // Its closing lines too, when the targets go.
            const ProgramLogTargets targets = OpenProgramLog(WindowsPath("log.txt"));
            LOG_INFO << "after open";
            CloseProgramLog(targets);
        }

        if (c.content.empty()) {
            EXPECT_FALSE(qvtest::FileExists(linked));
        } else {
            EXPECT_EQ(qvtest::ReadFile(linked), c.content);
        }
        // lstat looks at the link itself, where stat would follow it. The log must not have
        // replaced the link with a file of its own either.
        struct stat st = {};
        ASSERT_EQ(::lstat((dir / "log.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(std::regex_search(debug.Text(), std::regex(kTime + "after open\n"))) << debug.Text();
        ::unlink((dir / "log.txt").c_str());
        ::unlink(linked.c_str());
    }
}

// The targets close with the log holder, the last thing destroyed at exit; the
// platform facilities they use must still be there.
TEST_F(LogFileTest, ClosingLinesAreTheLastLinesOfTheProcess)
{
    const std::string path = WindowsPath("exit.txt");
    // The statement runs in a child process, where std::exit destroys the static objects and with
    // them the log. The parent then reads the file the child left. The empty pattern accepts any
    // error output.
    EXPECT_EXIT(
        {
            OpenProgramLog(path);
            LOG_INFO << "last words";
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> lines = SplitLines(qvtest::ReadFile(dir / "exit.txt"));
    ASSERT_GE(lines.size(), 4u);
    const std::string memory = R"(<\d+K( \([+-]?\d+K\))?> )";
    const std::vector<std::string> tail = {"last words", R"(\[ -{68} \])", R"(\[ Log target closed \])",
                                           R"(\[ -{68} \])"};
    // Compared from the end, because the banner takes up the start of the file: with four entries,
    // i = 0 is the fourth line from last. The closing lines carry the memory column too, so it
    // must still be obtainable this late in the exit.
    for (size_t i = 0; i < tail.size(); ++i) {
        const std::string& line = lines[lines.size() - tail.size() + i];
        EXPECT_TRUE(std::regex_match(line, std::regex(kTime + memory + tail[i]))) << line;
    }
}

// A program run as root (elevated) must leave a log that the same user's next,
// unelevated run can still append to.
TEST_F(LogFileTest, ANewLogFileBelongsToTheSessionUser)
{
    // Only root may give a file to another user, so the ownership checks mean nothing in an
    // ordinary run.
    if (::geteuid() != 0) GTEST_SKIP() << "handing files to another account needs root";
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> seam(nobody);
    // Covers both ways of opening, since either of them can be the one that creates the file.
    for (const bool truncate : {false, true}) {
        const std::string name = truncate ? "emptied.txt" : "appended.txt";
        { LogTargetFile target(WindowsPath(name), truncate); }
        struct stat st = {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, 65534u) << name;
        EXPECT_EQ(st.st_gid, 65534u) << name;
        // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky,
        // so none of those three may be set.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
}

TEST_F(LogFileTest, LinesOfTwoThreadsNeverMix)
{
    auto target = std::make_shared<LogTargetFile>(WindowsPath("threads.txt"), true);
    // The log is shared by the whole process, so its list of targets is changed under the lock,
    // here and on removal.
    LogHolder::Lock();
    LogHolder::GetLog().AddTarget(target);
    LogHolder::Unlock();
    constexpr int kLines = 1500;
    auto writer = [](const char* who) {
        // The line is built from many pieces and names its thread twice, so a piece from the other
        // thread would show.
        for (int i = 0; i < kLines; ++i) LOG_INFO << who << " line " << i << " piece " << who << " end";
    };
    std::thread a(writer, "alpha");
    std::thread b(writer, "beta");
    a.join();
    b.join();
    LogHolder::Lock();
    LogHolder::GetLog().RemoveTarget(target);
    LogHolder::Unlock();

    const std::regex whole(kTime + R"((alpha|beta) line (\d+) piece \1 end)");
    int counts[2] = {0, 0};
    int next[2] = {0, 0};
    for (const std::string& line : SplitLines(qvtest::ReadFile(dir / "threads.txt"))) {
        if (line.find("[ ") != std::string::npos) continue;  // banner
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        const int who = match[1] == "alpha" ? 0 : 1;
        // Each thread's numbers must rise from 0 without a gap or a repeat. How the two threads
        // alternate is left open.
        EXPECT_EQ(std::stoi(match[2]), next[who]++);
        ++counts[who];
    }
    // The order check cannot notice lines lost at the end, so the totals are compared as well.
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

}  // namespace
