// The torrent manager on a real session against the local swarm: the update
// server with its tracker, and seeders in processes of their own. Every test
// runs in a network namespace of its own holding only loopback.
//   TorrentManagerTest: the fixture, with the receiver of the manager's signals.
//   TorrentManagerSwarmTest: adding, checking, downloading, replacing, saving;
//     finishes that cannot be made whole and a full disk stop the torrent.
//   TorrentManagerRepairTest: a seed damaged while it runs is checked and repaired.
//   TorrentManagerCorruptSeederTest: damaged pieces and the files they touch.
//   TorrentManagerFlushTest: the marker waits for the flush of the finished data.
//   TorrentManagerElevatedTest: elevated, only targets no other account can redirect.
//   TorrentManagerElevatedHeldCheckTest: a link planted while the check runs.
//   TorrentManagerElevatedRaceTest: the user exchanging the target's name, or a
//     folder's below it, with a link to root's folder while checks and
//     downloads run.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>

#include <libtorrent/error_code.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "agent/AgentFlags.h"
#include "agent/CompletionMarkers.h"
#include "agent/ElevatedWrites.h"
#include "agent/FinishMarker.h"
#include "agent/SavedTask.h"
#include "agent/TorrentManager.h"
#include "core/CompletionMarker.h"
#include "core/TextUtils.h"
#include "core/protocol/CheckedTask.h"
#include "core/sigslot.h"
#include "platform/Paths.h"
#include "platform/TargetFolder.h"
#include "platform/WinError.h"
#include "tests/support/FileDamage.h"
#include "tests/support/LocalSwarm.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/torrent/HeldFlushDiskIo.h"
#include "tests/torrent/NameSwapper.h"
#include "tests/torrent/TorrentTestSupport.h"

namespace fs = std::filesystem;
using qvtorrent::HasLogLineStartingWith;
using qvtorrent::LogLines;
using qvtorrent::RunLoopUntil;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives a tree to an account, links included (their own names, not what they name).
void GiveTree(const std::string& top, uid_t uid)
{
    ::lchown(top.c_str(), uid, uid);
    for (const auto& entry : fs::recursive_directory_iterator(top)) ::lchown(entry.path().c_str(), uid, uid);
}

// The entries of a tree snapshot that differ from an earlier one, each as its
// path with what changed (owner, mode, size, bytes), or came or went.
std::vector<std::string> ChangedEntries(const std::map<std::string, qvtest::TreeEntry>& before,
                                        const std::map<std::string, qvtest::TreeEntry>& after)
{
    std::vector<std::string> changed;
    for (const auto& [path, entry] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            changed.push_back(path + ": gone");
            continue;
        }
        const auto& [uid, mode, bytes] = entry;
        const auto& [uidNow, modeNow, bytesNow] = now->second;
        std::string what;
        if (uid != uidNow) what += " owner " + std::to_string(uid) + "->" + std::to_string(uidNow);
        if (mode != modeNow) what += " mode " + std::to_string(mode) + "->" + std::to_string(modeNow);
        if (bytes.size() != bytesNow.size())
            what += " size " + std::to_string(bytes.size()) + "->" + std::to_string(bytesNow.size());
        else if (bytes != bytesNow)
            what += " bytes";
        if (!what.empty()) changed.push_back(path + ":" + what);
    }
    for (const auto& entry : after)
        if (before.count(entry.first) == 0) changed.push_back(entry.first + ": new");
    return changed;
}

int CountLinesStartingWith(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : LogLines())
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

// What the command server will do with the manager's signals: write the
// marker of a finished torrent, save the list on shutdown.
class Receiver : public sigslot::has_slots {
public:
    Receiver(TorrentManager& manager, std::string taskFile) : manager_(manager), taskFile_(std::move(taskFile))
    {
        manager.itemChanged.connect(this, &Receiver::OnItemChanged);
        manager.itemsChanged.connect(this, &Receiver::OnItemsChanged);
    }
    void OnItemChanged(TorrentManager::ItemPtr item)
    {
        finished.push_back(item);
        MarkFinish("Receiver", item);
    }
    void OnItemsChanged()
    {
        std::vector<SavedTask> tasks;
        for (const TorrentManager::ItemPtr& item : manager_.GetItems()) tasks.emplace_back(*item);
        saved = TaskListFile::Write(taskFile_, tasks);
    }
    size_t FinishedCount(const TorrentManager::ItemPtr& item) const
    {
        return std::count(finished.begin(), finished.end(), item);
    }

    std::vector<TorrentManager::ItemPtr> finished;
    bool saved = false;

private:
    TorrentManager& manager_;
    std::string taskFile_;
};

class TorrentManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtorrent::ClearLogLines();
        manager_ = std::make_unique<TorrentManager>(diskIo_);
        receiver_ = std::make_unique<Receiver>(*manager_, Windows("storage/.tasks"));
        fs::create_directories(Native("storage"));
    }
    void TearDown() override
    {
        receiver_.reset();
        manager_.reset();
    }

    static void StartSwarm(qvtest::LocalSwarm::Options options = {})
    {
        swarm_ = std::make_unique<qvtest::LocalSwarm>(options);
    }
    static void TearDownTestSuite() { swarm_.reset(); }

    std::string Native(const std::string& relative) const { return temp_.path() + "/" + relative; }
    std::string Windows(const std::string& relative) const { return platform::FromNative(Native(relative)); }
    static const qvtest::SwarmTorrent& Torrent(const std::string& kind) { return swarm_->Torrent(kind); }

    // Copies a torrent's complete content into a folder, as a finished earlier
    // download would have left it.
    void CopyContent(const std::string& kind, const std::string& nativeFolder)
    {
        const qvtest::SwarmTorrent& t = Torrent(kind);
        fs::create_directories(nativeFolder);
        fs::copy(t.seedSavePath + "/" + t.name, nativeFolder + "/" + t.name, fs::copy_options::recursive);
    }

    // A finished torrent has every piece checked; its last blocks may still be
    // on their way to the files, so a test waits for the bytes themselves.
    bool ReachesSameContent(const std::string& kind, const std::string& nativeFolder)
    {
        return RunLoopUntil([&] { return SameContent(kind, nativeFolder); });
    }

    bool SameContent(const std::string& kind, const std::string& nativeFolder)
    {
        const qvtest::SwarmTorrent& t = Torrent(kind);
        for (const qvtest::SwarmFile& f : t.files) {
            if (f.path.find("/.pad/") != std::string::npos) continue;
            if (ReadAll(t.SeedFile(f)) != ReadAll(nativeFolder + "/" + f.path)) return false;
        }
        return true;
    }

    bool WaitForCheck(int checks) { return RunLoopUntil([&] { return CountLinesStartingWith("TORRENT_CHECKED_ALERT: ") >= checks; }); }

    // Fetches of a path (each is a HEAD, then a GET).
    size_t RequestCount(const std::string& path)
    {
        size_t n = 0;
        for (const qvtest::RecordedRequest& r : swarm_->Server().RequestsTo(path))
            if (r.method == "GET") ++n;
        return n;
    }

    lt::torrent_status Status(const TorrentManager::ItemPtr& item) { return item->handle.status(); }

    // The first of the torrent's files with bytes (no pad file).
    static std::string FirstFile(const qvtest::SwarmTorrent& t)
    {
        for (const qvtest::SwarmFile& f : t.files)
            if (f.path.find("/.pad/") == std::string::npos && f.size > 0) return f.path;
        return "";
    }
    // One of its empty files: the session makes those as soon as it has the torrent.
    static std::string EmptyFile(const qvtest::SwarmTorrent& t)
    {
        for (const qvtest::SwarmFile& f : t.files)
            if (f.path.find("/.pad/") == std::string::npos && f.size == 0) return f.path;
        return "";
    }
    // What a launcher would be told of the item now; status 99 while it is told nothing.
    static Agent::TaskStatus Told(const TorrentManager::ItemPtr& item)
    {
        Agent::TaskStatus status;
        if (!item->MakeStatus(status)) status.status = 99;
        return status;
    }

    qvtest::TempDir temp_{"qv-torrent"};
    lt::disk_io_constructor_type diskIo_;  // libtorrent's own store unless a test gives one
    std::unique_ptr<TorrentManager> manager_;
    std::unique_ptr<Receiver> receiver_;
    static inline std::unique_ptr<qvtest::LocalSwarm> swarm_;
};

// ---------------------------------------------------------------------------

class TorrentManagerSwarmTest : public TorrentManagerTest {
protected:
    static void SetUpTestSuite() { StartSwarm(); }
};

TEST_F(TorrentManagerSwarmTest, AddChecksAndSeedsOnlyUntilDownloadIsEnabled)
{
    const std::string target = Windows("Game");
    TorrentManager::ItemPtr item = manager_->add(swarm_->Torrent("data").url, target, 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    EXPECT_EQ(0, manager_->GetLastError().value());
    EXPECT_EQ(ToLower(swarm_->Torrent("data").url), item->url);
    EXPECT_EQ(3, item->id);
    ASSERT_TRUE(WaitForCheck(1));
    // The session has asked the tracker, so it knows the seeder: still nothing
    // may arrive while the torrent only checks and seeds.
    ASSERT_TRUE(RunLoopUntil([&] { return RequestCount("/announce") >= 2; }));
    lt::torrent_status status = Status(item);
    EXPECT_TRUE(status.flags & lt::torrent_flags::upload_mode);
    EXPECT_FALSE(item->IsDownloadEnabled());
    EXPECT_EQ(0, status.total_wanted_done);
    EXPECT_TRUE(receiver_->finished.empty());
    EXPECT_FALSE(CheckDCSFile(target, "data"));

    item->SetDownloadEnabled(true);
    EXPECT_TRUE(item->IsDownloadEnabled());
    ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
    EXPECT_TRUE(ReachesSameContent("data", Native("Game")));
    EXPECT_TRUE(CheckDCSFile(target, "data"));
    EXPECT_TRUE(HasLogLineStartingWith("TorrentManager::add: " + item->url + ", hash downloaded: " +
                                       Torrent("data").infoHash));
    EXPECT_TRUE(HasLogLineStartingWith("TorrentManager::add: success: " + item->url));
}

TEST_F(TorrentManagerSwarmTest, SameHashAndTargetKeepTheItemAnotherTargetReplacesIt)
{
    const std::string url = swarm_->Torrent("game").url;
    CopyContent("game", Native("First"));
    TorrentManager::ItemPtr first = manager_->add(url, Windows("First"), 3);
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForCheck(1));

    // Same url (in another case), same hash, same folder in another case.
    std::string upper = Windows("First");
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    TorrentManager::ItemPtr again = manager_->add(url, upper, 3);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(1u, manager_->GetItems().size());
    EXPECT_EQ(1u, RequestCount(Torrent("game").urlPath + ".z"));
    EXPECT_EQ(2u, RequestCount(Torrent("game").urlPath + ".hash"));
    ASSERT_TRUE(WaitForCheck(2)) << "every add rechecks";

    TorrentManager::ItemPtr moved = manager_->add(url, Windows("Second"), 3);
    ASSERT_TRUE(moved);
    EXPECT_NE(first.get(), moved.get());
    EXPECT_EQ(1u, manager_->GetItems().size());
    EXPECT_EQ(2u, RequestCount(Torrent("game").urlPath + ".z"));
    // The session removes a torrent on its own thread: the old handle may
    // stay valid for a while, but the session soon holds only the new one.
    EXPECT_TRUE(RunLoopUntil([&] {
        return manager_->GetSession()->get_torrents() == std::vector<lt::torrent_handle>{moved->handle};
    })) << "the old torrent left the session";
    EXPECT_TRUE(SameContent("game", Native("First"))) << "its files stay on disk";
    EXPECT_EQ(manager_->FindByTargetPath(Windows("Second") + "\\", false).get(), moved.get());
    EXPECT_EQ(manager_->FindByTargetPath(Native("second/"), true).get(), moved.get());
    EXPECT_FALSE(manager_->FindByTargetPath(Windows("First"), false));
}

TEST_F(TorrentManagerSwarmTest, HashTextWithALineBreakLoadsTheTorrentEveryTime)
{
    const qvtest::SwarmTorrent& t = Torrent("launcher");
    qvtest::ServerRule rule;
    rule.path = t.urlPath + ".hash";
    rule.body = t.infoHash + "\n";
    swarm_->Server().SetRules({rule});
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(manager_->add(t.url, Windows("Launcher"), 3));
        EXPECT_EQ(size_t(i), RequestCount(t.urlPath + ".z"));
        // The new item replaced the old one.
        EXPECT_EQ(1u, manager_->GetItems().size());
    }
    swarm_->Server().ClearRules();
}

TEST_F(TorrentManagerSwarmTest, CorruptPieceOnDiskIsFoundAndFetchedAgain)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    CopyContent("data", Native("Game"));
    // Damage one byte in the middle of the first non-empty file.
    const qvtest::SwarmFile* victim = nullptr;
    for (const qvtest::SwarmFile& f : t.files)
        if (f.size > 0 && f.path.find("/.pad/") == std::string::npos) { victim = &f; break; }
    ASSERT_TRUE(victim);
    {
        std::fstream f(Native("Game/" + victim->path), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(victim->size / 2);
        char c = 0;
        f.seekg(victim->size / 2);
        f.get(c);
        f.seekp(victim->size / 2);
        f.put(static_cast<char>(c ^ 0x5A));
    }
    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("Game"), 3);
    ASSERT_TRUE(item);
    ASSERT_TRUE(WaitForCheck(1));
    lt::torrent_status status = Status(item);
    EXPECT_EQ(t.numPieces - 1, status.num_pieces);
    EXPECT_TRUE(receiver_->finished.empty()) << "an incomplete torrent does not finish";

    item->SetDownloadEnabled(true);
    ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
    EXPECT_TRUE(ReachesSameContent("data", Native("Game")));
    EXPECT_TRUE(CheckDCSFile(Windows("Game"), "data"));
}

TEST_F(TorrentManagerSwarmTest, CompleteDataFinishesOnItsRecheck)
{
    CopyContent("launcher", Native("Launcher"));
    TorrentManager::ItemPtr item = manager_->add(Torrent("launcher").url, Windows("Launcher"), 3);
    ASSERT_TRUE(item);
    ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
    EXPECT_TRUE(CheckDCSFile(Windows("Launcher"), Torrent("launcher").name));
    EXPECT_EQ(Torrent("launcher").name, item->GetName());

    // Nothing is left to fetch: switched on, it stays finished and told.
    ASSERT_TRUE(RunLoopUntil([&] { return item->TellsState(Status(item).state); }));
    EXPECT_TRUE(item->HasEveryPiece());
    manager_->SetDownloadEnabled(item, true);
    Agent::TaskStatus status;
    ASSERT_TRUE(item->MakeStatus(status));
    EXPECT_EQ(2, status.status);
    EXPECT_FALSE(status.is_upload_mode);
}

// A file longer than the torrent says: its tail is cut off by the check (or,
// when pieces are missing too, by then) and the marker stands only over files
// of the torrent's sizes; a file the torrent does not list keeps its bytes.
TEST_F(TorrentManagerSwarmTest, FileLongerThanTheTorrentIsCutBackBeforeItsMarker)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const qvtest::SwarmFile& pack = *std::max_element(
        t.files.begin(), t.files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    const struct {
        const char* name;
        bool olderVersion;  // its bytes differ too, as an older pack's would
        int64_t tail;
    } cases[] = {{"BytesAppended", false, 4 << 10}, {"OlderLongerVersion", true, 64 << 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyContent("data", Native(c.name));
        const std::string path = Native(std::string(c.name) + "/" + pack.path);
        std::string bytes = ReadAll(path);
        if (c.olderVersion)
            for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        bytes += std::string(static_cast<size_t>(c.tail), 'x');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const std::string foreign = Native(std::string(c.name) + "/" + t.name + "/notes.txt");
        std::ofstream(foreign) << "the player's";

        TorrentManager::ItemPtr item = manager_->add(t.url, Windows(c.name), 3);
        ASSERT_TRUE(item) << manager_->GetLastError().message();
        if (c.olderVersion) {
            ASSERT_TRUE(WaitForCheck(1));
            EXPECT_TRUE(receiver_->finished.empty()) << "the older bytes are missing pieces";
            manager_->SetDownloadEnabled(item, true);
        }
        ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), pack.size);
        EXPECT_TRUE(ReachesSameContent("data", Native(c.name)));
        EXPECT_TRUE(CheckDCSFile(Windows(c.name), t.name));
        EXPECT_EQ(ReadAll(foreign), "the player's");
        manager_->RemoveItem(item);
        receiver_->finished.clear();
        qvtorrent::ClearLogLines();
    }
}

TEST_F(TorrentManagerSwarmTest, TwoTorrentsInOneFolderEachFindTheirOwnItem)
{
    // Both torrents save into one folder; only the second is complete there.
    // Matching the finished torrent by folder would pick the first item.
    CopyContent("game", Native("Shared"));
    TorrentManager::ItemPtr launcher = manager_->add(Torrent("launcher").url, Windows("Shared"), 3);
    TorrentManager::ItemPtr game = manager_->add(Torrent("game").url, Windows("Shared") + "\\", 3);
    ASSERT_TRUE(launcher && game);
    ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(game) > 0; }));
    ASSERT_TRUE(WaitForCheck(2));
    EXPECT_EQ(0u, receiver_->FinishedCount(launcher));
    EXPECT_TRUE(CheckDCSFile(Windows("Shared"), "game"));
    EXPECT_FALSE(fs::exists(Native("Shared/" + Torrent("launcher").name + "/complete.sign")));
}

TEST_F(TorrentManagerSwarmTest, OrderlyShutdownSavesTheList)
{
    TorrentManager::ItemPtr launcher = manager_->add(Torrent("launcher").url, Windows("L"), 3);
    TorrentManager::ItemPtr data = manager_->add(Torrent("data").url, Windows("D"), 7);
    ASSERT_TRUE(launcher && data);
    data->SetDownloadEnabled(true);
    manager_->Shutdown();
    EXPECT_TRUE(receiver_->saved);
    EXPECT_FALSE(manager_->GetSession());

    const std::vector<SavedTask> expected = {
        SavedTask(ToLower(Torrent("launcher").url), Windows("L"), 3, false),
        SavedTask(ToLower(Torrent("data").url), Windows("D"), 7, true),
    };
    EXPECT_EQ(TaskListFile::Encode(expected), ReadAll(Native("storage/.tasks")));
    std::vector<SavedTask> read;
    EXPECT_EQ(TaskListFile::ReadResult::kRead, TaskListFile::Read(Windows("storage/.tasks"), read));
    EXPECT_EQ(expected, read);

    // Without a session every add fails as a bad URL would.
    EXPECT_FALSE(manager_->add(Torrent("launcher").url, Windows("L"), 3));
    EXPECT_EQ(lt::errors::url_parse_error, manager_->GetLastError().value());
}

TEST_F(TorrentManagerSwarmTest, FailedAddsTellWhy)
{
    const qvtest::SwarmTorrent& t = Torrent("game");
    // A torrent file that inflates but does not parse, and one already in the session under another URL.
    const std::string build = swarm_->WwwDir() + "/static/build/";
    {
        std::ofstream(build + "broken.torrent.hash") << "00";
        const unsigned char notATorrent[] = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
        std::ofstream(build + "broken.torrent.z", std::ios::binary)
            .write(reinterpret_cast<const char*>(notATorrent), sizeof notATorrent);
        fs::copy_file(t.torrentFile + ".z", build + "copy.torrent.z");
        fs::copy_file(t.torrentFile + ".hash", build + "copy.torrent.hash");
    }
    ASSERT_TRUE(manager_->add(t.url, Windows("G"), 3));

    qvtest::ServerRule missingZ = qvtest::ServerRule::Status("/static/build/agv2data.torrent.z", 404);
    qvtest::ServerRule badZ;
    badZ.path = "/static/build/agv2launcher.torrent.z";
    badZ.body = "this is not zlib";
    swarm_->Server().SetRules({missingZ, badZ});

    const struct {
        const char* name;
        std::string url;
        int error;
        const char* logPrefix;
    } cases[] = {
        {"empty url", "", lt::errors::url_parse_error, nullptr},
        {"no torrent file", Torrent("data").url, lt::errors::url_parse_error, nullptr},
        {"torrent file not zlib", Torrent("launcher").url, lt::errors::url_parse_error, nullptr},
        {"torrent file does not parse", swarm_->BaseUrl() + "/static/build/broken.torrent", -1,
         "TorrentManager::add: "},
        {"session refuses a duplicate", swarm_->BaseUrl() + "/static/build/copy.torrent",
         lt::errors::duplicate_torrent, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtorrent::ClearLogLines();
        EXPECT_FALSE(manager_->add(c.url, Windows("Other"), 3));
        if (c.error >= 0) {
            EXPECT_EQ(c.error, manager_->GetLastError().value());
        } else {
            EXPECT_NE(0, manager_->GetLastError().value());
        }
        EXPECT_EQ(1u, manager_->GetItems().size()) << "nothing is kept of a failed add";
    }
    swarm_->Server().ClearRules();

    // A missing ".hash" only means the torrent file is always loaded.
    swarm_->Server().SetRules({qvtest::ServerRule::Status(Torrent("launcher").urlPath + ".hash", 404)});
    swarm_->Server().ClearRequests();
    qvtorrent::ClearLogLines();
    EXPECT_TRUE(manager_->add(Torrent("launcher").url, Windows("L"), 3));
    EXPECT_TRUE(manager_->add(Torrent("launcher").url, Windows("L"), 3));
    EXPECT_EQ(2u, RequestCount(Torrent("launcher").urlPath + ".z"));
    EXPECT_TRUE(HasLogLineStartingWith("TorrentManager::add: " + ToLower(Torrent("launcher").url) +
                                       ", hash downloaded: "));
    swarm_->Server().ClearRules();
}

TEST_F(TorrentManagerSwarmTest, SessionPausesOnlyWhenItsStateDiffers)
{
    lt::session* session = manager_->GetSession();
    ASSERT_TRUE(session);
    manager_->SetPaused(true);
    manager_->SetPaused(true);
    EXPECT_TRUE(session->is_paused());
    manager_->SetPaused(false);
    EXPECT_FALSE(session->is_paused());
}

// A finish whose files the agent cannot make the torrent's: the torrent stops
// on the error, naming the file and the cause as the system gives it, with no
// marker (an older one is removed), and is never told finished; once the user
// mends the file the next check finishes as usual.
TEST_F(TorrentManagerSwarmTest, FinishThatCannotBeMadeWholeStopsTheTorrentUntilTheFileIsMended)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const qvtest::SwarmFile& pack = *std::max_element(
        t.files.begin(), t.files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    const std::string empty = EmptyFile(t);
    ASSERT_FALSE(empty.empty());
    const struct {
        const char* name;
        std::string file;   // inside the torrent
        const char* cause;  // as the client is told it
        std::function<bool(const std::string& path)> damage;  // false: the row cannot run here
        std::function<void(const std::string& path)> mend;
    } kinds[] = {
        {"LongerImmutable", pack.path, "Permission denied",
         [&](const std::string& path) {
             qvtest::Lengthen(path);
             return qvtest::Chattr("+i", path);
         },
         [](const std::string& path) { qvtest::Chattr("-i", path); }},
        {"FolderForTheEmptyFile", empty, "Is a directory", qvtest::FolderInPlace,
         [](const std::string& path) {
             fs::remove_all(path);
             std::ofstream{path};
         }},
        {"FolderForAFile", pack.path, "Is a directory", qvtest::FolderInPlace,
         [&](const std::string& path) {
             fs::remove_all(path);
             fs::copy_file(t.SeedFile(pack), path);
         }},
    };
    for (const auto& kind : kinds) {
        for (const bool olderMarker : {true, false}) {
            const std::string row = std::string(kind.name) + (olderMarker ? "WithOlderMarker" : "");
            SCOPED_TRACE(row);
            qvtorrent::ClearLogLines();
            CopyContent("data", Native(row));
            const std::string path = Native(row + "/" + kind.file);
            const std::string marker = Native(row + "/" + t.name + "/complete.sign");
            if (olderMarker) {
                TorrentManager::ItemPtr earlier = manager_->add(t.url, Windows(row), 3);
                ASSERT_TRUE(earlier) << manager_->GetLastError().message();
                ASSERT_TRUE(RunLoopUntil([&] { return Told(earlier).status == 2; }));
                ASSERT_TRUE(fs::exists(marker));
            }
            if (!kind.damage(path)) {
                std::cout << "row " << row << " skipped: the file system here refuses chattr +i\n";
                kind.mend(path);
                continue;
            }

            TorrentManager::ItemPtr item = manager_->add(t.url, Windows(row), 3);
            ASSERT_TRUE(item) << manager_->GetLastError().message();
            Agent::TaskStatus status;
            const bool stopped = RunLoopUntil([&] {
                status = Told(item);
                return status.status != 99 && CheckedTask::IsAgentError(status) && !fs::exists(marker);
            });
            kind.mend(path);
            ASSERT_TRUE(stopped) << ::testing::PrintToString(LogLines());
            EXPECT_EQ(status.error_message, kind.cause + std::string(": ") + Windows(row + "/" + kind.file));
            EXPECT_NE(status.status, 2);
            EXPECT_FALSE(CheckedTask::IsComplete(status));
            EXPECT_TRUE(status.is_paused);

            // Mended: the next check cuts what it must and finishes.
            item = manager_->add(t.url, Windows(row), 3);
            ASSERT_TRUE(item) << manager_->GetLastError().message();
            ASSERT_TRUE(RunLoopUntil([&] {
                status = Told(item);
                return CheckedTask::IsComplete(status) || CheckedTask::IsAgentError(status);
            }));
            EXPECT_TRUE(CheckedTask::IsComplete(status)) << status.error_message << ::testing::PrintToString(LogLines());
            EXPECT_TRUE(status.error_message.empty()) << status.error_message;
            EXPECT_TRUE(fs::exists(marker));
            EXPECT_TRUE(SameContent("data", Native(row)));
            manager_->RemoveItem(item);
        }
    }
}

// A download into a disk too small for it: the session answers the failed
// write with upload mode alone, and the agent stops the torrent with the
// disk's text at once. With space freed, the next check and download fetch
// the rest, keeping every piece that was written.
TEST_F(TorrentManagerSwarmTest, FullDiskStopsTheDownloadAndFreedSpaceFinishesIt)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const std::string disk = Native("disk");
    fs::create_directories(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    ASSERT_LT(1 << 20, t.totalSize);

    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("disk"), 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    ASSERT_TRUE(WaitForCheck(1));
    manager_->SetDownloadEnabled(item, true);
    Agent::TaskStatus status;
    ASSERT_TRUE(RunLoopUntil([&] {
        status = Told(item);
        return CheckedTask::IsAgentError(status);
    })) << ::testing::PrintToString(LogLines());
    EXPECT_EQ(status.error_message.rfind("No space left on device: " + Windows("disk") + "\\" + t.name + "\\", 0),
              0u)
        << status.error_message;
    EXPECT_EQ(status.status, 1);
    EXPECT_TRUE(status.is_paused);
    const int kept = Status(item).num_pieces;
    // The space is freed some time later, once the writes under way have failed.
    ASSERT_TRUE(RunLoopUntil([] { return HasLogLineStartingWith("TORRENT_PAUSED_ALERT: "); }));

    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=64m,mode=0755"), 0) << std::strerror(errno);
    item = manager_->add(t.url, Windows("disk"), 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    // Told "checking" until the check asked for has read every piece.
    ASSERT_TRUE(RunLoopUntil([&] {
        status = Told(item);
        return status.status != 0 && status.status != 99;
    }));
    EXPECT_TRUE(CheckedTask::FoundMissing(status)) << status.error_message;
    EXPECT_GE(Status(item).num_pieces, kept) << "what was written stays";
    manager_->SetDownloadEnabled(item, true);
    ASSERT_TRUE(RunLoopUntil([&] {
        status = Told(item);
        return CheckedTask::IsComplete(status) || CheckedTask::IsAgentError(status);
    })) << ::testing::PrintToString(LogLines());
    EXPECT_TRUE(CheckedTask::IsComplete(status)) << status.error_message;
    EXPECT_TRUE(ReachesSameContent("data", disk));
    EXPECT_TRUE(CheckDCSFile(Windows("disk"), t.name));
    manager_->RemoveItem(item);
}

// ---------------------------------------------------------------------------

// A seeding torrent whose files are damaged while the agent runs, as a disk
// fault or a tool would leave them: 64 KiB zeroed in the middle of the
// largest pack.
class TorrentManagerRepairTest : public TorrentManagerTest {
protected:
    static constexpr int64_t kDamage = 64 << 10;
    // The launcher gives a download up after this long without a seed.
    static constexpr auto kNoSeedTimeout = std::chrono::milliseconds(7000);

    TorrentManagerRepairTest() { diskIo_ = gate_.Constructor(); }
    static void SetUpTestSuite() { StartSwarm(); }

    // kDamage bytes in the middle of the torrent's largest file, and the
    // pieces they lie in.
    struct Damage {
        std::string path;  // inside the torrent
        int64_t at = 0;    // in the file
        int firstPiece = 0;
        int lastPiece = 0;
        int64_t wholeBytes = 0;  // the wanted bytes a check then finds
    };
    Damage DamageInLargestFile(const std::string& kind)
    {
        const qvtest::SwarmTorrent& t = Torrent(kind);
        const qvtest::SwarmFile* largest = nullptr;
        int64_t offset = 0;
        int64_t largestOffset = 0;
        for (const qvtest::SwarmFile& f : t.files) {
            if (!largest || f.size > largest->size) {
                largest = &f;
                largestOffset = offset;
            }
            offset += f.size;
        }
        Damage d;
        d.path = largest->path;
        d.at = largest->size / 2 - kDamage / 2;
        d.firstPiece = static_cast<int>((largestOffset + d.at) / t.pieceSize);
        d.lastPiece = static_cast<int>((largestOffset + d.at + kDamage - 1) / t.pieceSize);
        d.wholeBytes = t.totalSize;
        for (int64_t piece = d.firstPiece; piece <= d.lastPiece; ++piece)
            d.wholeBytes -= std::min<int64_t>(t.pieceSize, t.totalSize - piece * t.pieceSize);
        return d;
    }
    // Zeroes the damaged bytes, as a disk fault would.
    static void Zero(const Damage& d, const std::string& nativeFolder)
    {
        std::fstream f(nativeFolder + "/" + d.path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(d.at);
        const std::string zeros(static_cast<size_t>(kDamage), '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    bool AllHashesHeld(const Damage& d)
    {
        for (int piece = d.firstPiece; piece <= d.lastPiece; ++piece)
            if (!gate_.HashHeld(piece)) return false;
        return true;
    }

    // Installs the torrent from the seeder and waits until its finish is told
    // and the agent, a seed like the seeder, has let the seeder go.
    TorrentManager::ItemPtr InstallFromTheSeeder(const std::string& kind, const std::string& folder)
    {
        TorrentManager::ItemPtr item = manager_->add(Torrent(kind).url, Windows(folder), 3);
        if (!item) return nullptr;
        manager_->SetDownloadEnabled(item, true);
        Agent::TaskStatus status;
        if (!RunLoopUntil([&] { return item->MakeStatus(status) && status.status == 2 && status.num_peers == 0; }))
            return nullptr;
        if (!ReachesSameContent(kind, Native(folder))) return nullptr;
        return item;
    }

    qvtorrent::FlushGate gate_;
};

// From the check on, every status told of the task is the check's: checking
// until a recheck that began after the request has read every piece, then
// what it found; never the finish the torrent had before, nor the result of
// an earlier check that read the files before they were damaged.
TEST_F(TorrentManagerRepairTest, CheckOfADamagedSeedTellsOnlyWhatItsRecheckFound)
{
    const struct {
        const char* name;
        bool whileAnEarlierCheckRuns;
    } cases[] = {{"DamagedBeforeTheCheck", false}, {"DamagedWhileAnEarlierCheckRuns", true}};
    const qvtest::SwarmTorrent& t = Torrent("data");
    const Damage damage = DamageInLargestFile("data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyContent("data", Native(c.name));
        Agent::TaskStatus status;
        if (c.whileAnEarlierCheckRuns) {
            // The earlier check has read the damaged pieces while they were whole.
            gate_.HoldHashes();
            ASSERT_TRUE(manager_->add(t.url, Windows(c.name), 3));
            ASSERT_TRUE(RunLoopUntil([&] { return AllHashesHeld(damage); }));
        } else {
            TorrentManager::ItemPtr item = manager_->add(t.url, Windows(c.name), 3);
            ASSERT_TRUE(item);
            ASSERT_TRUE(RunLoopUntil([&] { return item->MakeStatus(status) && status.status == 2; }));
        }
        const int checksBefore = CountLinesStartingWith("TORRENT_CHECKED_ALERT: ");

        Zero(damage, Native(c.name));
        TorrentManager::ItemPtr item = manager_->add(t.url, Windows(c.name), 3);
        ASSERT_TRUE(item);
        const size_t finishes = receiver_->FinishedCount(item);
        gate_.Release();
        std::vector<Agent::TaskStatus> told;
        bool checked = false;
        ASSERT_TRUE(RunLoopUntil([&] {
            // A status taken after a check's end counts once that end is known.
            const bool checkedBefore = CountLinesStartingWith("TORRENT_CHECKED_ALERT: ") > checksBefore;
            if (item->MakeStatus(status)) told.push_back(status);
            checked = checked || checkedBefore;
            return (checked && !told.empty() && told.back().status != 0) || receiver_->FinishedCount(item) > finishes;
        }));

        EXPECT_EQ(finishes, receiver_->FinishedCount(item)) << "a damaged torrent never finishes";
        size_t at = 0;
        while (at < told.size() && told[at].status == 0) ++at;
        ASSERT_LT(at, told.size());
        for (size_t i = at; i < told.size(); ++i) {
            EXPECT_EQ(1, told[i].status) << i << " of " << told.size() << ": no finish for damaged files";
            EXPECT_TRUE(told[i].is_upload_mode) << i;
            EXPECT_EQ(damage.wholeBytes, told[i].bytes_done) << i << ": what the recheck found, all of it";
            EXPECT_EQ(t.totalSize, told[i].bytes_total) << i;
        }
    }
}

// The agent and the seeder were both seeds, so not connected; once a check
// finds pieces missing and the download is asked for, the agent reaches the
// seeder again before the launcher's no-seed time runs out, and the files
// are repaired.
TEST_F(TorrentManagerRepairTest, DamagedSeedReachesTheSeederAndIsRepaired)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    TorrentManager::ItemPtr item = InstallFromTheSeeder("data", "Game");
    ASSERT_TRUE(item);
    const size_t finishes = receiver_->FinishedCount(item);
    const int checksBefore = CountLinesStartingWith("TORRENT_CHECKED_ALERT: ");

    const Damage damage = DamageInLargestFile("data");
    Zero(damage, Native("Game"));
    ASSERT_EQ(item.get(), manager_->add(t.url, Windows("Game"), 3).get());
    Agent::TaskStatus status;
    ASSERT_TRUE(RunLoopUntil([&] {
        return CountLinesStartingWith("TORRENT_CHECKED_ALERT: ") > checksBefore && item->MakeStatus(status) &&
               status.status == 1;
    }));
    ASSERT_EQ(damage.wholeBytes, status.bytes_done);
    manager_->SetDownloadEnabled(item, true);

    // The launcher's watch: downloading without a seed for longer than its
    // time-out ends the download in an error.
    using Clock = std::chrono::steady_clock;
    Clock::time_point noSeedSince = Clock::now();
    Clock::duration longestWithoutSeed{};
    ASSERT_TRUE(RunLoopUntil([&] {
        if (item->MakeStatus(status) && status.status == 1 && status.num_seeds == 0) {
            longestWithoutSeed = std::max(longestWithoutSeed, Clock::now() - noSeedSince);
        } else {
            noSeedSince = Clock::now();
        }
        return receiver_->FinishedCount(item) > finishes;
    })) << "never repaired; longest without a seed "
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestWithoutSeed).count() << " ms";
    EXPECT_LT(longestWithoutSeed, kNoSeedTimeout)
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestWithoutSeed).count() << " ms";
    EXPECT_TRUE(ReachesSameContent("data", Native("Game")));
    EXPECT_TRUE(CheckDCSFile(Windows("Game"), t.name));
}

// ---------------------------------------------------------------------------

class TorrentManagerCorruptSeederTest : public TorrentManagerTest {
protected:
    static void SetUpTestSuite()
    {
        qvtest::LocalSwarm::Options options;
        options.startSeeder = false;
        // Pad files share the pieces of the files they follow: with 64 KiB
        // pieces the first holds a file of size 0, a map file and its pad.
        options.extraContentArgs = {"--pad-files"};
        options.pieceSize = 64 << 10;
        StartSwarm(options);
    }
};

// The files a piece touches, as the agent lists them: pad files left out.
std::vector<std::string> ListedFilesOf(const qvtest::SwarmTorrent& t, int64_t piece)
{
    std::vector<std::string> files;
    int64_t offset = 0;
    for (const qvtest::SwarmFile& f : t.files) {
        const int64_t first = offset / t.pieceSize;
        const int64_t last = f.size > 0 ? (offset + f.size - 1) / t.pieceSize : first;
        if (first <= piece && piece <= last && f.path.find("/.pad/") == std::string::npos) {
            std::string path = f.path;
            std::replace(path.begin(), path.end(), '/', '\\');
            files.push_back("    - " + path);
        }
        offset += f.size;
    }
    return files;
}

// The first piece that holds a pad file.
int64_t PieceWithAPadFile(const qvtest::SwarmTorrent& t)
{
    int64_t offset = 0;
    for (const qvtest::SwarmFile& f : t.files) {
        if (f.path.find("/.pad/") != std::string::npos && f.size > 0) return offset / t.pieceSize;
        offset += f.size;
    }
    return -1;
}

// The first piece holds a file of size 0, a file and the pad file after it:
// the first two are named, the pad file never.
TEST_F(TorrentManagerCorruptSeederTest, DamagedPiecesAreLoggedWithTheirFiles)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    ASSERT_EQ(PieceWithAPadFile(t), 0);
    swarm_->StartCorruptSeeder("0");
    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("Game"), 3);
    ASSERT_TRUE(item);
    item->SetDownloadEnabled(true);
    const std::string header = "HASH_FAILED_ALERT: piece: 0, files: ";
    ASSERT_TRUE(RunLoopUntil([&] { return HasLogLineStartingWith(header); })) << ::testing::PrintToString(LogLines());

    const std::vector<std::string> expected = ListedFilesOf(t, 0);
    EXPECT_EQ(expected.size(), 2u);
    std::vector<std::string> lines = LogLines();
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(header, 0) == 0; });
    ASSERT_NE(lines.end(), at);
    std::vector<std::string> listed;
    for (auto line = at + 1; line != lines.end() && line->rfind("    - ", 0) == 0; ++line) listed.push_back(*line);
    EXPECT_EQ(expected, listed);
    EXPECT_TRUE(receiver_->finished.empty());
}

// ---------------------------------------------------------------------------

// The session's disk store holds the completion of every flush until the test
// lets it go, as a slow disk would.
class TorrentManagerFlushTest : public TorrentManagerTest {
protected:
    TorrentManagerFlushTest() { diskIo_ = gate_.Constructor(); }
    static void SetUpTestSuite() { StartSwarm(); }

    bool IsFinished(const TorrentManager::ItemPtr& item)
    {
        const lt::torrent_status::state_t state = Status(item).state;
        return state == lt::torrent_status::finished || state == lt::torrent_status::seeding;
    }

    qvtorrent::FlushGate gate_;
};

// A marker never stands over data that has not been flushed to its files, and
// only over a torrent that is still the item's once the flush is done; the
// finish is told to a launcher only once its marker stands.
TEST_F(TorrentManagerFlushTest, MarkerWaitsForTheFlushOfTheFinishedData)
{
    const struct {
        const char* name;
        bool removedWhileHeld;
    } cases[] = {{"Flushed", false}, {"RemovedWhileHeld", true}};
    const qvtest::SwarmTorrent& t = Torrent("data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtorrent::ClearLogLines();
        const std::string target = Windows(c.name);
        const std::string marker = Native(std::string(c.name) + "/" + t.name + "/complete.sign");
        TorrentManager::ItemPtr item = manager_->add(t.url, target, 3);
        ASSERT_TRUE(item);
        ASSERT_TRUE(WaitForCheck(1));
        gate_.Hold();
        item->SetDownloadEnabled(true);
        ASSERT_TRUE(RunLoopUntil([&] { return IsFinished(item) && gate_.HeldCount() > 0; }));
        int passes = 0;
        RunLoopUntil([&] { return ++passes > 50; });
        EXPECT_EQ(0u, receiver_->FinishedCount(item));
        EXPECT_FALSE(fs::exists(marker)) << "no marker while the flush is under way";
        // A launcher told "finished" now would look for the marker and miss it.
        EXPECT_FALSE(item->TellsState(Status(item).state)) << "the finish is not told before its marker";

        if (c.removedWhileHeld) manager_->RemoveItem(item);
        gate_.Release();
        if (c.removedWhileHeld) {
            // The flush of a torrent that is no item's any more is only logged.
            ASSERT_TRUE(RunLoopUntil([&] { return HasLogLineStartingWith("CACHE_FLUSHED_ALERT: "); }));
            EXPECT_EQ(0u, receiver_->FinishedCount(item));
            EXPECT_FALSE(fs::exists(marker));
        } else {
            ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
            EXPECT_TRUE(CheckDCSFile(target, t.name));
            EXPECT_TRUE(item->TellsState(Status(item).state)) << "once the marker stands, the finish is told";
            EXPECT_TRUE(SameContent("data", Native(c.name))) << "the marker stands over the whole data";
        }
    }
}

// ---------------------------------------------------------------------------

// Elevated, with "nobody" as the session user and another account beside it.
class TorrentManagerElevatedTest : public TorrentManagerTest {
protected:
    static constexpr uid_t kAnother = 65533;

    static void SetUpTestSuite() { StartSwarm(); }
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "writing for another account needs root";
        TorrentManagerTest::SetUp();
        AgentFlags::isAdmin = true;
    }
    void TearDown() override
    {
        TorrentManagerTest::TearDown();
        AgentFlags::Reset();
    }

    qvtest::NobodyUser nobody_;
    platform::ScopedSeam<platform::SessionUser> user_{nobody_};
};

// Each refusal comes before the session is given the torrent (it makes the
// torrent's folders and empty files at once), and nothing outside the target
// changes: not through a planted link, not by another account's hand, not in
// a folder of root's that is not the game's.
TEST_F(TorrentManagerElevatedTest, TargetsAnotherAccountCouldRedirectAreRefused)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const std::string file = FirstFile(t);
    const std::string empty = EmptyFile(t);
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(empty.empty());
    const std::string outside = Native("outside");
    fs::create_directories(outside + "/folder");
    std::ofstream(outside + "/secret") << "root's only";
    fs::permissions(outside + "/secret", fs::perms::owner_read | fs::perms::owner_write);
    // Longer than any file of the torrent: a cut to a file's size would shorten it.
    std::ofstream(outside + "/longer") << std::string(static_cast<size_t>(t.totalSize) + 4096, 'r');
    fs::permissions(outside, fs::perms::owner_all);
    const auto linkTo = [](const std::string& to, const std::string& at) {
        fs::create_directories(fs::path(at).parent_path());
        fs::create_symlink(to, at);
    };
    const char* notWritten = "TorrentManager::add refused: not written elevated: ";
    const char* notTheUsers = "TorrentManager::add refused: neither the user's folder nor the game's: ";
    const auto holdTheGame = [](const std::string& target) {
        ::chown(target.c_str(), 0, 0);
        fs::create_directories(target + "/game");
        std::ofstream(target + "/game/core.exe") << "game";
    };
    // The target is the game's folder that holds the executable ("Game").
    const auto beTheGamesInnerFolder = [](const std::string& target) {
        ::chown(target.c_str(), 0, 0);
        std::ofstream(target + "/core.exe") << "game";
    };
    // The game's folder is looked at without following a link.
    const auto holdTheGameThroughALink = [](const std::string& target) {
        ::chown(target.c_str(), 0, 0);
        const std::string elsewhere = fs::path(target).parent_path().string() + "/elsewhere";
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere + "/core.exe") << "game";
        fs::create_directory_symlink(elsewhere, target + "/game");
    };
    const struct {
        const char* name;
        std::function<void(const std::string& target)> plant;  // in a target of the user's
        int error;         // 0: taken
        const char* line;  // the refusal's line
    } cases[] = {
        {"UsersTarget", [](const std::string&) {}, 0, nullptr},
        {"TheGamesFolderOfRoot", holdTheGame, 0, nullptr},
        {"TheGamesInnerFolderOfRoot", beTheGamesInnerFolder, 0, nullptr},
        {"TheGamesFolderThroughALink", holdTheGameThroughALink, EACCES, notTheUsers},
        {"RootsOwnFolder", [](const std::string& target) { ::chown(target.c_str(), 0, 0); }, EACCES, notTheUsers},
        {"LinkToAFile", [&](const std::string& target) { linkTo(outside + "/secret", target + "/" + file); }, ELOOP,
         notWritten},
        {"LinkToAnEmptyFile", [&](const std::string& target) { linkTo(outside + "/secret", target + "/" + empty); },
         ELOOP, notWritten},
        {"LinkToALongerFile", [&](const std::string& target) { linkTo(outside + "/longer", target + "/" + file); },
         ELOOP, notWritten},
        {"LinkToAFolder", [&](const std::string& target) { linkTo(outside + "/folder", target + "/" + t.name); },
         ELOOP, notWritten},
        {"TargetOthersCanWrite", [](const std::string& target) { ::chmod(target.c_str(), 0777); }, EACCES,
         notWritten},
        {"FolderAboveOthersCanWrite",
         [](const std::string& target) { ::chmod(fs::path(target).parent_path().c_str(), 0777); }, EACCES,
         notWritten},
        {"TargetOfAnotherAccount", [](const std::string& target) { ::chown(target.c_str(), kAnother, kAnother); },
         EACCES, notWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtorrent::ClearLogLines();
        const std::string target = Native(std::string(c.name) + "/Game");
        fs::create_directories(target);
        ::chown(target.c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);
        c.plant(target);
        const std::map<std::string, qvtest::TreeEntry> before = qvtest::SnapshotTree(outside);

        TorrentManager::ItemPtr item = manager_->add(t.url, Windows(std::string(c.name) + "/Game"), 3);
        EXPECT_EQ(manager_->GetLastError().value(), c.error);
        EXPECT_EQ(static_cast<bool>(item), c.error == 0);
        EXPECT_EQ(HasLogLineStartingWith(notWritten), c.line == notWritten);
        EXPECT_EQ(HasLogLineStartingWith(notTheUsers), c.line == notTheUsers);
        if (item) {
            // A target only root and the user can change, the user's or the
            // game's, is written, and the marker step hands the torrent's
            // files to the user.
            item->SetDownloadEnabled(true);
            ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
            EXPECT_TRUE(CheckDCSFile(Windows(std::string(c.name) + "/Game"), t.name));
            struct stat st;
            ASSERT_EQ(::lstat((target + "/" + file).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
            manager_->RemoveItem(item);
        }
        EXPECT_TRUE(manager_->GetItems().empty());
        EXPECT_EQ(qvtest::SnapshotTree(outside), before);
    }
}

// The same url and target again (the item is kept, its data rechecked): a
// link planted since is refused and the item dropped.
TEST_F(TorrentManagerElevatedTest, LinkPlantedAfterAnEarlierCheckIsRefusedOnTheNextOne)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const std::string file = FirstFile(t);
    CopyContent("data", Native("Game"));
    ::chown(Native("Game").c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);
    std::ofstream(Native("secret")) << "root's only";
    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("Game"), 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    ASSERT_TRUE(WaitForCheck(1));

    fs::remove(Native("Game/" + file));
    fs::create_symlink(Native("secret"), Native("Game/" + file));
    EXPECT_FALSE(manager_->add(t.url, Windows("Game"), 3));
    EXPECT_EQ(manager_->GetLastError().value(), ELOOP);
    EXPECT_TRUE(manager_->GetItems().empty());
    EXPECT_EQ(ReadAll(Native("secret")), "root's only");
}

// The check's reads are done while the files are the torrent's; a link to a
// longer file of root's is planted in place of one before the check ends.
// Its end cuts no file through the link.
class TorrentManagerElevatedHeldCheckTest : public TorrentManagerElevatedTest {
protected:
    TorrentManagerElevatedHeldCheckTest() { diskIo_ = gate_.Constructor(); }

    qvtorrent::FlushGate gate_;
};

TEST_F(TorrentManagerElevatedHeldCheckTest, LinkPlantedDuringTheCheckIsNotCutThrough)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const std::string file = FirstFile(t);
    CopyContent("data", Native("Game"));
    ::chown(Native("Game").c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);
    const std::string longer(static_cast<size_t>(t.totalSize) + 4096, 'r');
    std::ofstream(Native("longer")) << longer;
    gate_.HoldHashes();
    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("Game"), 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    // The check cannot end while a result waits behind the gate.
    ASSERT_TRUE(RunLoopUntil([&] { return gate_.HashHeld(0); }));

    fs::remove(Native("Game/" + file));
    fs::create_symlink(Native("longer"), Native("Game/" + file));
    gate_.Release();
    ASSERT_TRUE(WaitForCheck(1));
    EXPECT_TRUE(HasLogLineStartingWith("TorrentManager::CheckEnded refused: not written elevated: "))
        << ::testing::PrintToString(LogLines());
    EXPECT_EQ(fs::file_size(Native("longer")), longer.size());
    EXPECT_TRUE(ReadAll(Native("longer")) == longer);
}

// A target folder that is not there yet is made as the session user's, each
// missing level in the one above, when that is the user's: the download
// request and the marker step then take it as the user's own agent's. Below
// a folder of root's nothing is made.
TEST_F(TorrentManagerElevatedTest, MissingTargetIsMadeAsTheUsersOwn)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const struct {
        const char* name;
        uid_t parentOwner;
        int error;
    } cases[] = {{"BelowTheUsersFolder", qvtest::NobodyUser::kId, 0}, {"BelowRootsFolder", 0, EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = Native(c.name);
        fs::create_directories(parent);
        ::chown(parent.c_str(), c.parentOwner, c.parentOwner);
        const std::string target = parent + "/Games/Ashgrove";
        const std::string windowsTarget = Windows(std::string(c.name) + "/Games/Ashgrove");
        TorrentManager::ItemPtr item = manager_->add(t.url, windowsTarget, 3);
        EXPECT_EQ(manager_->GetLastError().value(), c.error);
        if (!item) {
            EXPECT_NE(c.error, 0);
            EXPECT_FALSE(fs::exists(parent + "/Games"));
            continue;
        }
        for (const std::string& level : {parent + "/Games", target}) {
            struct stat st;
            ASSERT_EQ(::lstat(level.c_str(), &st), 0) << level;
            EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId) << level;
            EXPECT_EQ(st.st_gid, qvtest::NobodyUser::kId) << level;
            EXPECT_EQ(st.st_mode & 07777, 0755u) << level;
        }
        // What the command server asks before it switches the download on.
        const lt::error_code refused =
            ElevatedWriteRefusal("Server::OnTaskDownload", *item->folder, item->GetFilePaths());
        EXPECT_FALSE(refused) << refused.message();
        manager_->SetDownloadEnabled(item, true);
        ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
        EXPECT_TRUE(ReachesSameContent("data", target));
        EXPECT_TRUE(CheckDCSFile(windowsTarget, t.name));
        struct stat st;
        ASSERT_EQ(::lstat((target + "/" + FirstFile(t)).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
        manager_->RemoveItem(item);
    }
}

// A root agent may cut a read-only file of the user's that the user's own
// agent could not: it cuts it back to its size and the file stays read-only,
// the user's, through the marker step's hand-over too.
TEST_F(TorrentManagerElevatedTest, CutFileKeepsItsMode)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const qvtest::SwarmFile& pack = *std::max_element(
        t.files.begin(), t.files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    CopyContent("data", Native("Game"));
    const std::string path = Native("Game/" + pack.path);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'x');
    GiveTree(Native("Game"), qvtest::NobodyUser::kId);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    TorrentManager::ItemPtr item = manager_->add(t.url, Windows("Game"), 3);
    ASSERT_TRUE(item) << manager_->GetLastError().message();
    ASSERT_TRUE(RunLoopUntil([&] { return receiver_->FinishedCount(item) > 0; }));
    EXPECT_TRUE(CheckDCSFile(Windows("Game"), t.name));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), pack.size);
    EXPECT_TRUE(SameContent("data", Native("Game")));
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_uid, qvtest::NobodyUser::kId);
}

// A system that gives the agent no private mount of the target (no right to
// make one): the elevated agent does not fall back to writing by name.
TEST_F(TorrentManagerElevatedTest, WithoutItsPrivateMountTheTargetIsNotWritten)
{
    class RefusedMounts : public platform::FolderMounts {
    public:
        uint32_t MountPrivately(int, platform::Descriptor&) override { return platform::kErrorPrivilegeNotHeld; }
    } refused;
    platform::ScopedSeam<platform::FolderMounts> mounts(refused);
    const qvtest::SwarmTorrent& t = Torrent("data");
    fs::create_directories(Native("Game"));
    ::chown(Native("Game").c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);

    EXPECT_FALSE(manager_->add(t.url, Windows("Game"), 3));
    EXPECT_EQ(manager_->GetLastError().value(), EPERM);
    EXPECT_TRUE(HasLogLineStartingWith("TorrentManager::add refused: the target cannot be held for the session: "));
    EXPECT_TRUE(manager_->GetItems().empty());
    EXPECT_TRUE(fs::is_empty(Native("Game")));
}

// ---------------------------------------------------------------------------

// Elevated for an ordinary account (1000) whose process keeps exchanging a
// name of the target's tree with a link to a folder of root's that holds the
// torrent's folder with other bytes, longer files and root's own modes.
// Checks and downloads run one after another meanwhile, with files longer
// than the torrent's (cut by the check), damaged (fetched again) and missing.
// Whatever each round ends in, root's folder keeps every entry as it was:
// sizes, bytes, owners, modes, and no new entry.
class TorrentManagerElevatedRaceTest : public TorrentManagerTest {
protected:
    static constexpr uid_t kUser = 1000;
    static constexpr int kRounds = 30;
    static constexpr int kAttempts = 20;

    static void SetUpTestSuite() { StartSwarm(); }
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "writing for another account needs root";
        TorrentManagerTest::SetUp();
        AgentFlags::isAdmin = true;
        // The account reaches its own folder below the test's.
        ::chmod(temp_.path().c_str(), 0755);
        fs::create_directories(Native("home"));
        ::chown(Native("home").c_str(), kUser, kUser);
    }
    void TearDown() override
    {
        swapper_.reset();
        TorrentManagerTest::TearDown();
        AgentFlags::Reset();
    }

    // Root's folder: the torrent's content under its name, every file longer
    // and of other bytes, private to root, and a file of root's alone beside.
    void MakeRootsFolder(const std::string& folder)
    {
        CopyContent("data", folder);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes = ReadAll(entry.path().string());
            for (char& b : bytes) b = static_cast<char>(b ^ 0x33);
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes << std::string(7000, 'r');
            ::chmod(entry.path().c_str(), 0600);
        }
        std::ofstream(folder + "/shadow") << "root's only";
        ::chmod((folder + "/shadow").c_str(), 0400);
    }

    // What the user's folder holds before a round: round by round a file
    // longer than the torrent's, a damaged one, a missing one.
    void DamageUsersCopy(const std::string& target, int round)
    {
        const qvtest::SwarmTorrent& t = Torrent("data");
        std::vector<const qvtest::SwarmFile*> files;
        for (const qvtest::SwarmFile& f : t.files)
            if (f.path.find("/.pad/") == std::string::npos && f.size > 0) files.push_back(&f);
        const std::string path = target + "/" + files[static_cast<size_t>(round) % files.size()]->path;
        switch (round % 3) {
        case 0: std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'u'); break;
        case 1: {
            std::error_code ec;
            const uintmax_t size = fs::file_size(path, ec);
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            if (ec || !f) break;  // missing since an earlier round
            f.seekp(static_cast<std::streamoff>(size / 2));
            f << "damaged";
            break;
        }
        default: {
            std::error_code ec;
            fs::remove(path, ec);
            break;
        }
        }
        GiveTree(target, kUser);
    }

    // One round: a check, then the download, until the torrent finished (its
    // marker step ran) or stopped with an error, or the agent refused it. A
    // round the race left with no end in sight (a torrent stopped in its
    // check) ends after seconds: nothing is asserted of a round's end.
    void RunRound(const std::string& windowsTarget, bool keepItem, int seconds)
    {
        const qvtest::SwarmTorrent& t = Torrent("data");
        // Asked again while refused, as a launcher asks again.
        TorrentManager::ItemPtr item;
        for (int attempt = 0; attempt < kAttempts && !item; ++attempt) item = manager_->add(t.url, windowsTarget, 3);
        if (!item) return;
        ++acted_;
        const size_t finishedBefore = receiver_->FinishedCount(item);
        if (!ElevatedWriteRefusal("Server::OnTaskDownload", *item->folder, item->GetFilePaths()))
            manager_->SetDownloadEnabled(item, true);
        RunLoopUntil([&] {
            const lt::torrent_status s = Status(item);
            return receiver_->FinishedCount(item) > finishedBefore || s.errc ||
                   (!item->IsDownloadEnabled() && CountLinesStartingWith("TORRENT_CHECKED_ALERT: ") > 0);
        }, seconds);
        qvtorrent::ClearLogLines();
        if (!keepItem) manager_->RemoveItem(item);
    }

    // Rounds with the swapper running; root's folder is compared after each.
    void RaceAndCompare(const std::string& target, const std::string& roots)
    {
        const std::map<std::string, qvtest::TreeEntry> before = qvtest::SnapshotTree(roots);
        ASSERT_FALSE(before.empty());
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            swapper_->Pause();
            DamageUsersCopy(target, round);
            swapper_->Resume();
            RunRound(platform::FromNative(target), round % 2 == 0, 5);
            swapper_->Pause();
            ASSERT_EQ(ChangedEntries(before, qvtest::SnapshotTree(roots)), std::vector<std::string>())
                << "after " << swapper_->Swaps() << " exchanges";
        }
        std::cout << "[ rounds ] " << kRounds << ", with an item: " << acted_ << ", exchanges: " << swapper_->Swaps()
                  << std::endl;
        EXPECT_GT(swapper_->Swaps(), static_cast<uint64_t>(kRounds)) << "the account's exchanges ran";
        // Without the swapper the target is served as ever.
        swapper_.reset();
        manager_->RemoveAll();
        RunRound(platform::FromNative(target), true, 120);
        ASSERT_FALSE(manager_->GetItems().empty());
        EXPECT_EQ(receiver_->FinishedCount(manager_->GetItems().front()), 1u);
        EXPECT_TRUE(ReachesSameContent("data", target));
        EXPECT_TRUE(CheckDCSFile(platform::FromNative(target), Torrent("data").name));
        EXPECT_EQ(ChangedEntries(before, qvtest::SnapshotTree(roots)), std::vector<std::string>());
    }

    qvtest::AccountUser user_{kUser};
    platform::ScopedSeam<platform::SessionUser> userSeam_{user_};
    std::unique_ptr<qvtorrent::NameSwapper> swapper_;
    int acted_ = 0;  // rounds in which the agent took the target
};

TEST_F(TorrentManagerElevatedRaceTest, TargetExchangedWithALinkToRootsFolder)
{
    const std::string target = Native("home/Game");
    const std::string roots = Native("roots");
    CopyContent("data", target);
    GiveTree(target, kUser);
    MakeRootsFolder(roots);
    fs::create_directory_symlink(roots, Native("home/Decoy"));
    ::lchown(Native("home/Decoy").c_str(), kUser, kUser);
    swapper_ = std::make_unique<qvtorrent::NameSwapper>(kUser, kUser, target, Native("home/Decoy"));
    RaceAndCompare(target, roots);
}

TEST_F(TorrentManagerElevatedRaceTest, FolderBelowTheTargetExchangedWithALinkToRootsFolder)
{
    const qvtest::SwarmTorrent& t = Torrent("data");
    const std::string target = Native("home/Game");
    const std::string roots = Native("roots");
    CopyContent("data", target);
    MakeRootsFolder(roots);
    fs::create_directory_symlink(roots + "/" + t.name, target + "/Decoy");
    GiveTree(target, kUser);
    swapper_ = std::make_unique<qvtorrent::NameSwapper>(kUser, kUser, target + "/" + t.name, target + "/Decoy");
    RaceAndCompare(target, roots);
}

}  // namespace
