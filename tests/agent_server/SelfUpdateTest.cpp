// The agent's self-update against the local update server, in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "agent/AgentFlags.h"
#include "agent/SelfUpdate.h"
#include "agent/Server.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/MD5.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Seam.h"
#include "platform/WinError.h"
#include "tests/protocol/ProtocolSupport.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/RowNames.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs the agent's self-update in-process against a local HTTP server and checks what is left on
// disk. The list parser, the name check and the file hash are tested alone first. The update tests
// then lay out an agent folder, the served files and a list of name=md5 lines, start the server,
// set the flags and call Server::check_self_update. They judge it by the files, the flags, the log
// and the requests received. Failing disks and planted links come in through a file system seam
// that passes other calls on. Flags, storage path and limits outlive a test, so the fixtures set
// or reset them.
std::string Md5(const std::string& text) { return MD5().Hash(text); }

std::string Upper(std::string text)
{
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Deflated(const std::string& text)
{
    // compressBound gives the worst-case size, so the buffer is large enough for any input;
    // compress then stores the real length in size, and the string is cut to it. The result is a
    // zlib stream with its header, not raw deflate data.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

// ---- the list's lines -------------------------------------------------------

struct ListLineCase {
    const char* line;
    // When false, the line must add nothing, and the three fields after it are not looked at.
    bool entry;
    const char* name;
    // The hash as the parser should return it: in lower case and without the closing star.
    const char* md5;
    bool compressed;
};

// googletest finds this overload through the argument's type and uses it to show the row in its
// output, instead of dumping the struct's bytes.
void PrintTo(const ListLineCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.line); }

class AgentFileList : public ::testing::TestWithParam<ListLineCase> {};

TEST_P(AgentFileList, ReadsEntriesAndIgnoresTheRest)
{
    const ListLineCase& c = GetParam();
    // The row's line stands between two good entries, so a bad line must not swallow its
    // neighbours. The line ends are mixed on purpose: \r\n, then \n\r, then none at all after the
    // last entry. For "a=b" the text yields three entries, for "ab" two.
    auto entries = ParseAgentFileList(std::string("first.dll=abc\r\n") + c.line + "\n\rlast.dll=def*");
    EXPECT_EQ(entries.count("first.dll"), 1u);
    EXPECT_EQ(entries.count("last.dll"), 1u);
    EXPECT_TRUE(entries["last.dll"].compressed);
    EXPECT_EQ(entries.size(), c.entry ? 3u : 2u) << c.line;
    if (c.entry) {
        // Has to stop the test when the name is missing, because the lookups below would otherwise
        // insert an empty entry and compare against that.
        ASSERT_EQ(entries.count(c.name), 1u);
        EXPECT_EQ(entries[c.name].md5, c.md5);
        EXPECT_EQ(entries[c.name].compressed, c.compressed);
    }
}

// A line is split at its first equals sign, so "a=b=c" gives the name "a" and the hash "b=c". A
// closing star is taken off and sets the compressed flag, and the hash is lowered: "a=B*" gives
// "b". The name keeps its letter case, as "Agent.EXE" shows. A line with nothing before or after
// the sign is no entry.
INSTANTIATE_TEST_SUITE_P(Lines, AgentFileList,
                         ::testing::Values(ListLineCase{"a=b", true, "a", "b", false},
                                           ListLineCase{"a=B*", true, "a", "b", true},
                                           ListLineCase{"Agent.EXE=0A1B2C", true, "Agent.EXE", "0a1b2c", false},
                                           ListLineCase{"a=b=c", true, "a", "b=c", false},
                                           ListLineCase{"=abc", false, "", "", false},
                                           ListLineCase{"abc=", false, "", "", false},
                                           ListLineCase{"a=", false, "", "", false},
                                           ListLineCase{"ab", false, "", "", false},
                                           ListLineCase{"no equals sign", false, "", "", false},
                                           ListLineCase{"", false, "", "", false}));

TEST(AgentFileList, EndsAtTheFirstZeroByte)
{
    // The length is given because a string built from the bare literal would already end at the
    // zero byte. The 12 bytes are four for the first line, three for "c=d", the zero, and four for
    // the last line, which must not be read.
    auto entries = ParseAgentFileList(std::string("a=b\nc=d\0e=f\n", 12));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count("e"), 0u);
}

struct NameCase {
    const char* name;
    // True when the name may be joined to the agent's folder.
    bool safe;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.name); }

class AgentFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AgentFileName, StaysInsideTheAgentsFolder)
{
    EXPECT_EQ(IsSafeAgentFileName(GetParam().name), GetParam().safe) << GetParam().name;
}

// What counts is a whole component of two dots, so "a..b.dll" passes while "lang\..\..\evil.exe"
// does not. A single backslash between names is allowed, which keeps subfolders possible. A colon
// anywhere, a forward slash, a leading or closing backslash, an empty component and an empty name
// are all refused.
INSTANTIATE_TEST_SUITE_P(
    Names, AgentFileName,
    ::testing::Values(NameCase{"quarvel update agent.exe", true}, NameCase{"lang\\ru.xml", true},
                      NameCase{"a..b.dll", true}, NameCase{"..", false}, NameCase{"..\\evil.exe", false},
                      NameCase{"lang\\..\\..\\evil.exe", false}, NameCase{"c:\\windows\\evil.exe", false},
                      NameCase{"c:evil.exe", false}, NameCase{"\\evil.exe", false}, NameCase{"\\\\host\\share\\x", false},
                      NameCase{"agent.exe:stream", false}, NameCase{"lang/ru.xml", false}, NameCase{"/etc/passwd", false},
                      NameCase{"../evil", false}, NameCase{"lang\\\\ru.xml", false}, NameCase{"lang\\", false},
                      NameCase{"", false}));

TEST(AgentFileMD5, OfAFileAndOfNone)
{
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "f", "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(GetFileMD5(platform::FromNative(dir / "f")), "9e107d9d372bb6826bd81d3542a419d6");
    // The answer for a file that cannot be read is no 32-digit hash, so it cannot equal a real
    // one.
    EXPECT_EQ(GetFileMD5(platform::FromNative(dir / "missing")), "-1");
}

// ---- the update itself -----------------------------------------------------

struct UpdateCase {
    const char* name;
    std::map<std::string, std::string> local;   // in the agent's folder before
    std::map<std::string, std::string> served;  // below /static/build/agent/
    // Left empty, no list file is written, and the server has none to give.
    std::string list;
    bool isAdmin = true;
    bool canElevate = false;
    std::map<std::string, std::string> after;  // in the agent's folder after (".old" included)
    // Whether the update is expected to go through; it stands for both the relaunch request and
    // the copied flag.
    bool restart = false;
    // Part of a line expected in the log; the empty default skips that check.
    const char* logged = "";
    // Names below the served agent folder that must not be asked for.
    std::vector<std::string> notRequested = {};
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

// An agent folder and a served folder of the update server's.
class SelfUpdateFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        AgentFlags::Reset();
        // The path is handed over in its Windows form with a closing backslash. It lives in a
        // singleton that TearDown does not restore, so it is set afresh for each test.
        Singleton<Core>::Instance()->storagePath = platform::FromNative(agentDir) + "\\";
    }
    void TearDown() override { AgentFlags::Reset(); }

    // Declared first because the two paths below are built from it.
    qvtest::TempDir root{"qv-selfupdate"};
    std::string www = root / "www";
    std::string agentDir = root / "agent";
    protocol_test::LogRecorder log;
};

// Takes the parameter through WithParamInterface because the folder fixture already derives from
// Test; TestWithParam would bring in a second Test base.
class SelfUpdate : public SelfUpdateFolders, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(SelfUpdate, SwapsInWhatChangedOrNothingAtAll)
{
    const UpdateCase& c = GetParam();
    // Made explicitly, since a row may have no local files and the folder would then not exist.
    fs::create_directories(agentDir);
    // The server's folder stands even when it serves nothing.
    fs::create_directories(www);
    for (const auto& f : c.local) qvtest::WriteFile(agentDir + "/" + f.first, f.second);
    for (const auto& f : c.served) qvtest::WriteFile(www + "/static/build/agent/" + f.first, f.second);
    if (!c.list.empty()) qvtest::WriteFile(www + "/static/build/agent/files", c.list);
    // The port is fixed because the agent asks a fixed address, which shows in the download line
    // one of the rows expects.
    qvtest::LocalUpdateServer server(www, 12180);
    AgentFlags::isAdmin = c.isAdmin;
    AgentFlags::canElevate = c.canElevate;

    Server::check_self_update();

    std::map<std::string, std::string> after;
    // The walk covers the whole temporary root, not just the agent's folder, so a file written
    // beside that folder would be noticed. Served files are left out. What remains is keyed by its
    // relative path, such as "agent/agent.exe.old".
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file()) continue;
        std::string rel = fs::relative(entry.path(), root.path()).string();
        if (rel.rfind("www/", 0) == 0) continue;
        after[rel] = qvtest::ReadFile(entry.path().string());
    }
    std::map<std::string, std::string> expected;
    for (const auto& f : c.after) expected["agent/" + f.first] = f.second;
    // Whole maps are compared, so a leftover ".new" file or an unexpected ".old" one fails the
    // test just as wrong bytes do.
    EXPECT_EQ(after, expected);
    // A relaunch is asked for in two situations: after files were swapped in, or when the agent
    // lacks rights but can gain them and there is a list. In the second one nothing was copied, so
    // the flag checked next stays false.
    EXPECT_EQ(AgentFlags::relaunchRequested, c.restart || (!c.isAdmin && c.canElevate && !c.list.empty()));
    EXPECT_EQ(AgentFlags::wasCopied, c.restart);
    if (*c.logged) {
        bool found = false;
        // Looks for a part of a line, because the logged lines can go on with a path or an
        // address.
        for (const std::string& line : log.Texts()) found = found || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.logged;
    }
    for (const std::string& path : c.notRequested)
        EXPECT_TRUE(server.RequestsTo("/static/build/agent/" + path).empty()) << path;
}

// As long as the old bytes, so a comparison by size alone would miss the change.
const std::string kNew = "new agent bytes";
const std::string kOld = "old agent bytes";

// The list decides what is fetched: in UnchangedInAnyLetterCase the server holds new bytes, but
// the listed hash is that of the local file, so nothing is requested. For a compressed entry the
// hash is that of the inflated bytes, not of what is sent. An update is all or nothing: in
// OneBadFileStopsTheOthersToo agent.exe arrives intact, but b.dll holds "wrong" where the hash of
// "right" is listed, so agent.exe stays old and gets no ".old" copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfUpdate,
    ::testing::Values(
        UpdateCase{"ChangedPlainFile",
                   {{"agent.exe", kOld}, {"same.dll", "same"}},
                   {{"agent.exe", kNew}, {"same.dll", "same"}},
                   "agent.exe=" + Md5(kNew) + "\r\nsame.dll=" + Md5("same") + "\r\n",
                   true, false,
                   {{"agent.exe", kNew}, {"agent.exe.old", kOld}, {"same.dll", "same"}},
                   true, "Self-Update: replacing file: ", {"same.dll"}},
        UpdateCase{"ChangedCompressedFile",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", Deflated(kNew)}},
                   "agent.exe=" + Upper(Md5(kNew)) + "*\n",
                   true, false,
                   {{"agent.exe", kNew}, {"agent.exe.old", kOld}},
                   true, "Self-Update: downloading file: http://127.0.0.1:12180/static/build/agent/agent.exe"},
        UpdateCase{"MissingFileIsAdded",
                   {},
                   {{"lang.xml", "<x/>"}},
                   "lang.xml=" + Md5("<x/>") + "\n",
                   true, false,
                   {{"lang.xml", "<x/>"}},
                   true, "Self-Update: new update available. Files total: 1"},
        UpdateCase{"EarlierOldCopyIsReplaced",
                   {{"agent.exe", kOld}, {"agent.exe.old", "older"}},
                   {{"agent.exe", kNew}},
                   "agent.exe=" + Md5(kNew),
                   true, false,
                   {{"agent.exe", kNew}, {"agent.exe.old", kOld}},
                   true},
        UpdateCase{"WrongMD5IsNeverSwappedIn",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", "tampered bytes"}},
                   "agent.exe=" + Md5(kNew),
                   true, false,
                   {{"agent.exe", kOld}},
                   false, "Self-Update failed: not all required files loaded!"},
        UpdateCase{"OneBadFileStopsTheOthersToo",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", kNew}, {"b.dll", "wrong"}},
                   "agent.exe=" + Md5(kNew) + "\nb.dll=" + Md5("right"),
                   true, false,
                   {{"agent.exe", kOld}},
                   false, "Self-Update failed: not all required files loaded!"},
        UpdateCase{"CompressedFileThatDoesNotInflate",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", "not a zlib stream"}},
                   "agent.exe=" + Md5(kNew) + "*",
                   true, false,
                   {{"agent.exe", kOld}},
                   false, "Self-Update: unable to unpack file: agent.exe"},
        UpdateCase{"UnchangedInAnyLetterCase",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", kNew}},
                   "agent.exe=" + Upper(Md5(kOld)) + "\n",
                   true, false,
                   {{"agent.exe", kOld}},
                   false, "Self-Update: nothing to update.", {"agent.exe"}},
        UpdateCase{"NoList",
                   {{"agent.exe", kOld}},
                   {},
                   "",
                   true, false,
                   {{"agent.exe", kOld}},
                   false, "Self-Update failed: unable to download settings"},
        UpdateCase{"WithoutRightsOnlyAsksForElevation",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", kNew}},
                   "agent.exe=" + Md5(kNew),
                   false, true,
                   {{"agent.exe", kOld}},
                   false, "Self-Update: new update available. Files total: 1", {"agent.exe"}},
        UpdateCase{"WithoutRightsOrHelperUpdatesInPlace",
                   {{"agent.exe", kOld}},
                   {{"agent.exe", kNew}},
                   "agent.exe=" + Md5(kNew),
                   false, false,
                   {{"agent.exe", kNew}, {"agent.exe.old", kOld}},
                   true}));

// Names that would leave the agent's folder count as missing files, so nothing
// at all is written, not even the good files beside them.
struct UnsafeName {
    // Converts from a plain literal, so the rows below can be written as bare strings.
    UnsafeName(const char* name) : text(name) {}
    std::string text;
};

void PrintTo(const UnsafeName& name, std::ostream* os) { *os << qvtest::NameFromText(name.text); }

class SelfUpdateUnsafeName : public ::testing::TestWithParam<UnsafeName> {
protected:
    void SetUp() override
    {
        AgentFlags::Reset();
        AgentFlags::isAdmin = true;
        Singleton<Core>::Instance()->storagePath = platform::FromNative(agentDir) + "\\";
    }
    void TearDown() override { AgentFlags::Reset(); }

    qvtest::TempDir root{"qv-selfupdate"};
    std::string www = root / "www";
    // Two levels deep, so that even "..\..\evil.exe" would land in the temporary root, where the
    // walk after the check finds it.
    std::string agentDir = root / "deep/agent";
    protocol_test::LogRecorder log;
};

TEST_P(SelfUpdateUnsafeName, WritesNothing)
{
    const std::string& name = GetParam().text;
    fs::create_directories(agentDir);
    qvtest::WriteFile(agentDir + "/agent.exe", kOld);
    qvtest::WriteFile(www + "/static/build/agent/agent.exe", kNew);
    // Placed one level above the agent's served folder, where an address made from "../evil.exe"
    // would lead once resolved. The listed hash fits these bytes, so a failed download or a wrong
    // hash cannot be what stops that name.
    qvtest::WriteFile(www + "/static/build/evil.exe", "evil");
    // The good entry comes first, so code that wrote each file as it went through the list would
    // have replaced agent.exe before it met the bad name.
    qvtest::WriteFile(www + "/static/build/agent/files",
                      "agent.exe=" + Md5(kNew) + "\n" + name + "=" + Md5("evil") + "\n");
    qvtest::LocalUpdateServer server(www, 12180);

    Server::check_self_update();

    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        if (entry.is_regular_file() && entry.path().string().find("/www/") == std::string::npos)
            files.push_back(entry.path().string());
    EXPECT_EQ(files, std::vector<std::string>{agentDir + "/agent.exe"});
    EXPECT_EQ(qvtest::ReadFile(agentDir + "/agent.exe"), kOld);
    EXPECT_FALSE(AgentFlags::relaunchRequested);
    // The name must be turned down before any request is made for it, not after the download.
    for (const auto& request : server.Requests()) EXPECT_EQ(request.path.find("evil"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, SelfUpdateUnsafeName,
                         ::testing::Values("..\\evil.exe", "..\\..\\evil.exe", "\\evil.exe", "z:\\tmp\\evil.exe",
                                           "\\\\127.0.0.1\\share\\evil.exe", "agent.exe:evil", "../evil.exe",
                                           "sub/evil.exe"));

// ---- a disk that fails while the new files are written ---------------------

enum class DiskFault { kOpenFails, kDiskFull, kShortWrite, kFlushFails };

struct DiskFaultCase {
    const char* name;
    // What goes wrong with the second file's new copy. A failing open is staged with a real folder
    // in the way; the other faults come from the class below.
    DiskFault fault;
};

void PrintTo(const DiskFaultCase& c, std::ostream* os) { *os << c.name; }

// Short writes and failing flushes of one file, as a disk that fills up or
// fails under it gives them; everything else goes to the real disk.
class FailingFile : public platform::FileSystemPassThrough {
public:
    // Paths are lowered before they are compared but the suffix is not, so it has to be given in
    // lower case.
    FailingFile(std::string suffix, DiskFault fault) : suffix_(std::move(suffix)), fault_(fault) {}

    // Opens the file for real and remembers its handle when the path ends in the suffix. Write and
    // Flush receive no path, so the handle is how they recognise the file.
    platform::FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) override
    {
        platform::FileOpenResult opened = real().Open(path, access, creation);
        const std::string lower = ToLowerAscii(path);
        if (lower.size() >= suffix_.size() && lower.compare(lower.size() - suffix_.size(), suffix_.size(), suffix_) == 0)
            victim_ = opened.handle;
        return opened;
    }
    platform::FileIoResult Write(platform::FileHandle handle, const void* buffer, uint32_t count) override
    {
        if (handle != victim_ || (fault_ != DiskFault::kShortWrite && fault_ != DiskFault::kDiskFull))
            return real().Write(handle, buffer, count);
        // A full disk takes no byte; a filling one takes half.
        platform::FileIoResult result =
            fault_ == DiskFault::kDiskFull ? platform::FileIoResult{} : real().Write(handle, buffer, count / 2);
        // The byte count of the real half write stays in the result beside the error: a request
        // for 200000 bytes leaves 100000 on the disk and reports both.
        result.error = platform::kErrorDiskFull;
        return result;
    }
    // In this case the writes before it succeeded, so the fault reaches only a caller that looks
    // at the result of the flush.
    uint32_t Flush(platform::FileHandle handle) override
    {
        if (handle == victim_ && fault_ == DiskFault::kFlushFails) return platform::kErrorDiskFull;
        return real().Flush(handle);
    }

private:
    std::string suffix_;
    DiskFault fault_;
    platform::FileHandle victim_ = platform::kNoFile;
};

class SelfUpdateOnAFailingDisk : public SelfUpdateFolders, public ::testing::WithParamInterface<DiskFaultCase> {};

// Two changed files, the second failing: neither is swapped in, no new file is
// left behind, and the agent does not restart as after an update.
TEST_P(SelfUpdateOnAFailingDisk, KeepsEveryOldFileAndCountsAsFailed)
{
    const DiskFault fault = GetParam().fault;
    fs::create_directories(agentDir);
    qvtest::WriteFile(agentDir + "/agent.exe", kOld);
    qvtest::WriteFile(agentDir + "/lang.xml", "<old/>");
    // Named after agent.exe both in the list and by alphabet, so the fault can strike when the
    // first file's new copy is already written and has to be cleaned up.
    const std::string bigger(200000, 'n');
    qvtest::WriteFile(www + "/static/build/agent/agent.exe", kNew);
    qvtest::WriteFile(www + "/static/build/agent/lang.xml", bigger);
    qvtest::WriteFile(www + "/static/build/agent/files",
                      "agent.exe=" + Md5(kNew) + "\nlang.xml=" + Md5(bigger) + "\n");
    qvtest::LocalUpdateServer server(www, 12180);
    const std::string victim = agentDir + "/lang.xml.new";
    // The folder has something in it, so it can neither be opened as a file nor removed by a plain
    // delete.
    if (fault == DiskFault::kOpenFails) fs::create_directories(victim + "/in-the-way");
    FailingFile disk("lang.xml.new", fault);
    // Comes after the disk it refers to, so the real file system is back in place before that
    // object goes.
    platform::ScopedSeam<platform::FileSystem> seam(disk);
    AgentFlags::isAdmin = true;

    Server::check_self_update();

    EXPECT_EQ(qvtest::ReadFile(agentDir + "/agent.exe"), kOld);
    EXPECT_EQ(qvtest::ReadFile(agentDir + "/lang.xml"), "<old/>");
    std::set<std::string> names;
    // Takes in folders as well as files, so any leftover ".new" or ".old" name breaks the
    // comparison.
    for (const auto& entry : fs::directory_iterator(agentDir)) names.insert(entry.path().filename().string());
    std::set<std::string> expected{"agent.exe", "lang.xml"};
    if (fault == DiskFault::kOpenFails) expected.insert("lang.xml.new");  // the folder that was in the way
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(AgentFlags::relaunchRequested);
    EXPECT_FALSE(AgentFlags::wasCopied);
    EXPECT_TRUE(log.Has(LOG_LEVEL_ERROR, "Self-Update: unable to write file: "));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Self-Update failed: files not written, nothing replaced"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SelfUpdateOnAFailingDisk,
                         ::testing::Values(DiskFaultCase{"OpenFails", DiskFault::kOpenFails},
                                           DiskFaultCase{"DiskFull", DiskFault::kDiskFull},
                                           DiskFaultCase{"ShortWrite", DiskFault::kShortWrite},
                                           DiskFaultCase{"FlushFails", DiskFault::kFlushFails}));

// As root for a session user, whose storage folder it is: a link the user puts
// at a new file's name, before it is opened or while it is written, leads
// nothing to a file of root's, neither the bytes nor the mode of the file the
// new one replaces.
class LinkOnceOpen : public platform::FileSystemPassThrough {
public:
    // The first path is the new file's real one, needed for the rename and the link; the second is
    // where the link points.
    LinkOnceOpen(std::string native, std::string to) : native_(std::move(native)), to_(std::move(to)) {}
    platform::FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) override
    {
        platform::FileOpenResult opened = real().Open(path, access, creation);
        if (ToLowerAscii(path).find("agent.exe.new") != std::string::npos) victim_ = opened.handle;
        return opened;
    }
    // On the first write to the new file, moves it aside and puts a link at its old name, then
    // lets the write go on. An open handle stays with the moved file, so these bytes go there; a
    // later step that resolves the name again meets the link. The flag is set first and keeps this
    // to one time, as a second rename would move the link itself.
    platform::FileIoResult Write(platform::FileHandle handle, const void* buffer, uint32_t count) override
    {
        if (handle == victim_ && !planted_) {
            planted_ = true;
            fs::rename(native_, native_ + "-moved");
            fs::create_symlink(to_, native_);
        }
        return real().Write(handle, buffer, count);
    }

private:
    std::string native_, to_;
    platform::FileHandle victim_ = platform::kNoFile;
    bool planted_ = false;
};

// The two moments differ in what they put to the test: opening a name that is already a link, and
// trusting a name after the file was opened.
enum class LinkPlanted { kBeforeTheOpen, kWhileWritten };

void PrintTo(LinkPlanted when, std::ostream* os)
{
    *os << (when == LinkPlanted::kWhileWritten ? "WhileWritten" : "BeforeTheOpen");
}

class SelfUpdatePlantedLink : public SelfUpdateFolders, public ::testing::WithParamInterface<LinkPlanted> {};

TEST_P(SelfUpdatePlantedLink, LeavesRootsFileAsItWas)
{
    // Giving the folder to another account below works only for root, so other users skip the
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    const bool whileWritten = GetParam() == LinkPlanted::kWhileWritten;
    qvtest::NobodyUser nobody;
    platform::ScopedSeam<platform::SessionUser> userSeam(nobody);
    fs::create_directories(agentDir);
    ASSERT_EQ(::chown(agentDir.c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId), 0);
    qvtest::WriteFile(agentDir + "/agent.exe", kOld);
    // The mode the new file should take over. It differs from the 0600 of root's file, so a mode
    // set through the link would show there.
    ASSERT_EQ(::chmod((agentDir + "/agent.exe").c_str(), 0755), 0);
    const std::string roots = root / "roots-file";
    qvtest::WriteFile(roots, "root's own bytes\n");
    ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
    const std::string fresh = agentDir + "/agent.exe.new";
    if (!whileWritten) fs::create_symlink(roots, fresh);
    qvtest::WriteFile(www + "/static/build/agent/agent.exe", kNew);
    qvtest::WriteFile(www + "/static/build/agent/files", "agent.exe=" + Md5(kNew) + "\n");
    qvtest::LocalUpdateServer server(www, 12180);
    LinkOnceOpen linking(fresh, roots);
    // Optional so that the seam is installed for one of the two cases yet lasts until the test
    // ends, and, being declared later, goes before the object it uses.
    std::optional<platform::ScopedSeam<platform::FileSystem>> filesSeam;
    if (whileWritten) filesSeam.emplace(linking);
    AgentFlags::isAdmin = true;

    Server::check_self_update();

    struct stat st {};
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_EQ(qvtest::ReadFile(roots), "root's own bytes\n");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    if (whileWritten) return;  // what the user's link stands for is the user's
    // Uses lstat so that a link left at this name is seen as a link and not as the file it leads
    // to.
    ASSERT_EQ(::lstat((agentDir + "/agent.exe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(qvtest::ReadFile(agentDir + "/agent.exe"), kNew);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Root does the writing, but the new file must belong to the session user.
    EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
    EXPECT_TRUE(AgentFlags::wasCopied);
}

INSTANTIATE_TEST_SUITE_P(When, SelfUpdatePlantedLink,
                         ::testing::Values(LinkPlanted::kBeforeTheOpen, LinkPlanted::kWhileWritten));

// Without a storage folder there is no installed copy: nothing is fetched, and
// the line says why.
TEST_F(SelfUpdateFolders, WithoutAStorageFolderIsSkippedWithALineOfItsOwn)
{
    qvtest::WriteFile(www + "/static/build/agent/agent.exe", kNew);
    // A complete and valid update is on offer, so the empty storage path is the one thing that can
    // hold it back.
    qvtest::WriteFile(www + "/static/build/agent/files", "agent.exe=" + Md5(kNew) + "\n");
    qvtest::LocalUpdateServer server(www, 12180);
    Singleton<Core>::Instance()->storagePath.clear();
    AgentFlags::isAdmin = true;

    Server::check_self_update();

    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Self-Update failed: no storage folder"));
    // The general failure line must be absent, otherwise the log would blame the downloads.
    EXPECT_FALSE(log.Has(LOG_LEVEL_WARNING, "not all required files loaded"));
    EXPECT_TRUE(server.RequestsTo("/static/build/agent/agent.exe").empty());
    EXPECT_FALSE(AgentFlags::relaunchRequested);
}

// ---- a broken or hostile update server ------------------------------------

struct HostileCase {
    const char* name;
    // How the server departs from plainly serving its folder; one rule for each row.
    qvtest::ServerRule rule;
    // Time first, in milliseconds, then memory in bytes.
    SelfUpdateLimits limits;
    const char* logged;
    // Serves both files as zlib streams and marks them with a star in the list.
    bool compressedFiles = false;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Slow but steadily moving, so a check for stalled transfers does not end it and the limit on
// total time has to. At two bytes a second the 300 filler bytes of the list alone would take 150
// seconds.
qvtest::ServerRule Trickled(const std::string& path)
{
    qvtest::ServerRule rule;
    rule.path = path;
    rule.method = "GET";
    rule.trickleBytesPerSecond = 2;  // above the stall limit of 1 byte a second
    return rule;
}

// The answer has no end, so the memory limit has to cut it off while it is still arriving.
qvtest::ServerRule Endless(const std::string& path)
{
    qvtest::ServerRule rule;
    rule.path = path;
    rule.method = "GET";
    rule.endless = true;
    return rule;
}

// Names a path the agent does not ask for, so the server serves its folder as usual and the sizes
// of the files are the whole problem.
qvtest::ServerRule Untouched() { return qvtest::ServerRule::Status("/nothing/at/all", 404); }

class SelfUpdateAgainstABrokenServer : public SelfUpdateFolders, public ::testing::WithParamInterface<HostileCase> {
protected:
    void TearDown() override
    {
        // The limits are shared by the whole process; without this, later tests would run with
        // three seconds or one mebibyte.
        SetSelfUpdateLimits(SelfUpdateLimits());
        SelfUpdateFolders::TearDown();
    }
};

// The check ends within its limits, is skipped with a line that says which one
// ran out, and changes nothing.
TEST_P(SelfUpdateAgainstABrokenServer, GivesUpWithinItsLimitsChangingNothing)
{
    const HostileCase& c = GetParam();
    fs::create_directories(agentDir);
    qvtest::WriteFile(agentDir + "/agent.exe", kOld);
    // Two files that each fit into the memory limits below, but not both.
    const std::string first(600 << 10, 'a');
    // Each file is 614400 bytes, so one fits into 1048576 but the two together, 1228800, do not. A
    // single repeated letter deflates to very little, so in the compressed case both downloads fit
    // and only the inflated bytes go over.
    const std::string second(600 << 10, 'b');
    const std::string packed = c.compressedFiles ? "*" : "";
    qvtest::WriteFile(www + "/static/build/agent/agent.exe", c.compressedFiles ? Deflated(first) : first);
    qvtest::WriteFile(www + "/static/build/agent/lang.xml", c.compressedFiles ? Deflated(second) : second);
    // A line that is no entry makes the list long enough that, trickled, it
    // would take minutes.
    qvtest::WriteFile(www + "/static/build/agent/files", std::string(300, '#') + "\nagent.exe=" + Md5(first) +
                                                             packed + "\nlang.xml=" + Md5(second) + packed + "\n");
    qvtest::LocalUpdateServer server(www, 12180);
    server.SetRules({c.rule});
    SetSelfUpdateLimits(c.limits);
    AgentFlags::isAdmin = true;

    // A steady clock, so a change of the system time during the run cannot falsify the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    Server::check_self_update();
    const auto took = std::chrono::steady_clock::now() - started;

    // Far inside what the broken answers would take without the limits (minutes,
    // or never); the limits themselves are seconds.
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, c.logged)) << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(qvtest::ReadFile(agentDir + "/agent.exe"), kOld);
    EXPECT_FALSE(fs::exists(agentDir + "/lang.xml"));
    // The new copy must not be left behind either, even where agent.exe itself arrived whole.
    EXPECT_FALSE(fs::exists(agentDir + "/agent.exe.new"));
    EXPECT_FALSE(AgentFlags::relaunchRequested);
    EXPECT_FALSE(AgentFlags::wasCopied);
}

constexpr int64_t kMiB = 1 << 20;
const char kOutOfTime[] = "Self-Update skipped: the check ran out of time";
const char kOutOfMemory[] = "Self-Update skipped: the update does not fit in memory";

// Each row leaves the other limit wide, so the logged reason is certain. The trickled rows get 3
// seconds and 256 MiB, far more than the files need. The others get 1 MiB and 60 seconds, which is
// beyond the 40 seconds the test allows, so running out of time could not pass for success there.
INSTANTIATE_TEST_SUITE_P(
    Answers, SelfUpdateAgainstABrokenServer,
    ::testing::Values(
        HostileCase{"TrickledList", Trickled("/static/build/agent/files"), {3000, 256 * kMiB}, kOutOfTime},
        HostileCase{"TrickledFile", Trickled("/static/build/agent/lang.xml"), {3000, 256 * kMiB}, kOutOfTime},
        HostileCase{"EndlessList", Endless("/static/build/agent/files"), {60000, kMiB}, kOutOfMemory},
        HostileCase{"EndlessFile", Endless("/static/build/agent/agent.exe"), {60000, kMiB}, kOutOfMemory},
        HostileCase{"FilesTooLargeTogether", Untouched(), {60000, kMiB}, kOutOfMemory},
        HostileCase{"InflatedFilesTooLargeTogether", Untouched(), {60000, kMiB}, kOutOfMemory, true}));

}  // namespace
