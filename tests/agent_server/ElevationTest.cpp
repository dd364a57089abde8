// What the agent takes from its peers and from its saved list, with and
// without administrator rights: elevated, only the update server's torrents,
// and only into folders no other account can redirect; a saved download it
// may not do itself makes it restart elevated.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include <libtorrent/error_code.hpp>

#include "agent/SavedTask.h"
#include "agent/TorrentManager.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "platform/FileSystem.h"
#include "tests/agent_server/ServerFixture.h"
#include "tests/support/LocalSwarm.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/SessionUsers.h"
#include "tests/support/TreeSnapshot.h"

namespace servertest {
namespace {

const std::string kLauncherPath = "/static/build/agv2launcher.torrent";
const std::string kDataPath = "/static/build/agv2data.torrent";

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Two update servers that have no torrents: the build's own, and another one.
// Each records what was asked of it.
class ElevationTest : public ServerFixture {
protected:
    bool Asked(const qvtest::LocalUpdateServer& server, const std::string& path)
    {
        return !server.RequestsTo(path + ".hash").empty();
    }

    qvtest::TempDir www{"qv-elevation-www"};
    qvtest::LocalUpdateServer own{www.path(), 12180};
    qvtest::LocalUpdateServer other{www.path()};
};

TEST_F(ElevationTest, ElevatedAgentChecksOnlyTheUpdateServersTorrents)
{
    ASSERT_EQ(own.BaseUrl(), Constants::kServerBase);
    const std::string otherPort = other.BaseUrl().substr(other.BaseUrl().rfind(':') + 1);
    const struct {
        const char* name;
        std::string url;
        bool elevated;
        bool refused;
    } cases[] = {
        {"UpdateServer", own.BaseUrl() + kLauncherPath, true, false},
        {"UpperCaseScheme", "HTTP://127.0.0.1:12180" + kLauncherPath, true, false},
        {"OtherServer", other.BaseUrl() + kLauncherPath, true, true},
        {"OtherServerAsUserOfTheBase", own.BaseUrl() + "@127.0.0.1:" + otherPort + kLauncherPath, true, true},
        {"LongerPort", own.BaseUrl() + "0" + kLauncherPath, true, true},
        {"OtherServerWithoutRights", other.BaseUrl() + kLauncherPath, false, false},
    };
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        own.ClearRequests();
        other.ClearRequests();
        log.Clear();
        AgentFlags::isAdmin = c.elevated;
        peer.Send(CheckPayload(c.url, platform::FromNative(storage.path())));
        std::vector<Message> messages;
        ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
        Agent::cmdRequestResult result;
        Agent::ReadRequestResult(*messages.back().body, result);
        EXPECT_EQ(result.command, Agent::kCmdTaskCheck);
        // Neither server has the torrent: what is not refused fails as a missing file.
        EXPECT_EQ(result.err_code, lt::errors::url_parse_error);
        EXPECT_EQ(log.Has(LOG_LEVEL_WARNING, "Server::OnTaskCheck refused: not a torrent of the update server: "),
                  c.refused);
        EXPECT_EQ(Asked(own, kLauncherPath) || Asked(other, kLauncherPath), !c.refused);
        EXPECT_FALSE(peer.IsClosed());
    }
}

// Server::load_items at start-up, for each kind of saved list.
TEST_F(ElevationTest, SavedListIsReAddedOrLeftForTheElevatedAgent)
{
    const struct {
        const char* name;
        int32_t version;
        bool downloadEnabled;
        bool elevated;
        bool canElevate;
        bool relaunch;
        bool ownAsked;
        bool otherAsked;
    } cases[] = {
        {"DownloadWantedWithoutRights", 1, true, false, true, true, false, false},
        {"DownloadWantedNoWayToElevate", 1, true, false, false, false, true, true},
        {"NothingToDownload", 1, false, false, true, false, true, true},
        {"Elevated", 1, true, true, true, false, true, false},
        {"OtherVersion", 2, true, false, true, false, false, false},
    };
    const std::string file = storage.path() + "/.tasks";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        own.ClearRequests();
        other.ClearRequests();
        log.Clear();
        AgentFlags::Reset();
        AgentFlags::isAdmin = c.elevated;
        AgentFlags::canElevate = c.canElevate;
        const std::string target = platform::FromNative(storage.path());
        std::string bytes = TaskListFile::Encode({SavedTask(own.BaseUrl() + kLauncherPath, target, 3, c.downloadEnabled),
                                                  SavedTask(other.BaseUrl() + kDataPath, target, 3, c.downloadEnabled)});
        bytes[0] = static_cast<char>(c.version);
        std::ofstream(file, std::ios::binary) << bytes;

        Server::load_items();
        EXPECT_EQ(AgentFlags::relaunchRequested, c.relaunch);
        EXPECT_EQ(log.Has(LOG_LEVEL_INFO, "Server::load_items: download required, so need to relaunch as admin..."),
                  c.relaunch);
        EXPECT_EQ(Asked(own, kLauncherPath), c.ownAsked);
        EXPECT_EQ(Asked(other, kDataPath), c.otherAsked);
        EXPECT_EQ(log.Has(LOG_LEVEL_WARNING, "Server::load_items: not a torrent of the update server: "),
                  c.ownAsked && !c.otherAsked);
        // Kept for the elevated agent, else the list as it now stands: no
        // torrent could be added, so none.
        EXPECT_EQ(ReadAll(file), c.relaunch ? bytes : TaskListFile::Encode({}));
        EXPECT_TRUE(Singleton<TorrentManager>::Instance()->GetItems().empty());
    }
}

// Elevated, with "nobody" as the session user, against the update server with
// the build's base address and its torrents (no seeder: nothing is fetched).
class ElevatedTargetTest : public ServerFixture {
protected:
    static void SetUpTestSuite()
    {
        qvtest::LocalSwarm::Options options;
        options.serverPort = 12180;
        options.startSeeder = false;
        swarm_ = std::make_unique<qvtest::LocalSwarm>(options);
    }
    static void TearDownTestSuite() { swarm_.reset(); }
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "writing for another account needs root";
        ServerFixture::SetUp();
        AgentFlags::isAdmin = true;
        std::ofstream(Native("secret")) << "root's only";
        ::chmod(Native("secret").c_str(), 0600);
    }
    void TearDown() override
    {
        ServerFixture::TearDown();
        if (::geteuid() != 0) return;
        EXPECT_EQ(ReadAll(Native("secret")), "root's only");
        struct stat st;
        ASSERT_EQ(::lstat(Native("secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }

    std::string Native(const std::string& relative) const { return storage.path() + "/" + relative; }
    std::string Windows(const std::string& relative) const { return platform::FromNative(Native(relative)); }
    // The first file of the data torrent with bytes, below its target: the
    // session makes the empty ones (following a link) when the torrent is added.
    static std::string DataFile()
    {
        for (const qvtest::SwarmFile& f : swarm_->Torrent("data").files)
            if (f.path.find("/.pad/") == std::string::npos && f.size > 0) return f.path;
        return "";
    }
    Agent::cmdRequestResult Ask(LauncherPeer& peer, const std::vector<uint8_t>& payload)
    {
        peer.Send(payload);
        std::vector<Message> messages;
        Agent::cmdRequestResult result;
        EXPECT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
        // Status records of the checked download come in between.
        for (const Message& m : messages)
            if (m.command == Agent::kCmdRequestResult) Agent::ReadRequestResult(*m.body, result);
        return result;
    }

    static constexpr uid_t kAnother = 65533;
    // Enough passes for a recheck of the data torrent on a busy machine.
    static constexpr int kManyPasses = 100000;

    qvtest::NobodyUser nobody_;
    platform::ScopedSeam<platform::SessionUser> user_{nobody_};
    static inline std::unique_ptr<qvtest::LocalSwarm> swarm_;
};

TEST_F(ElevatedTargetTest, RefusalsAnswerAsTheUrlRefusalDoes)
{
    const std::string url = swarm_->Torrent("data").url;
    ASSERT_FALSE(DataFile().empty());
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));

    // A target another account can write: the check is refused.
    std::filesystem::create_directories(Native("Open"));
    ::chmod(Native("Open").c_str(), 0777);
    Agent::cmdRequestResult result = Ask(peer, CheckPayload(url, Windows("Open")));
    EXPECT_EQ(result.command, Agent::kCmdTaskCheck);
    EXPECT_EQ(result.err_code, EACCES);
    EXPECT_EQ(result.err_message, std::generic_category().message(EACCES));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "TorrentManager::add refused: not written elevated: "));
    EXPECT_TRUE(Singleton<TorrentManager>::Instance()->GetItems().empty());

    // The user's target is checked; a link planted before the switch-on is refused there.
    std::filesystem::create_directories(Native("Game"));
    ::chown(Native("Game").c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);
    result = Ask(peer, CheckPayload(url, Windows("Game")));
    ASSERT_EQ(result.err_code, 0) << result.err_message;
    std::filesystem::create_directories(std::filesystem::path(Native("Game/" + DataFile())).parent_path());
    std::filesystem::remove(Native("Game/" + DataFile()));
    std::filesystem::create_symlink(Native("secret"), Native("Game/" + DataFile()));
    log.Clear();
    result = Ask(peer, DownloadPayload(url));
    EXPECT_EQ(result.command, Agent::kCmdTaskDownload);
    EXPECT_EQ(result.err_code, ELOOP);
    EXPECT_EQ(result.err_message, std::generic_category().message(ELOOP));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Server::OnTaskDownload refused: not written elevated: "));
    TorrentManager::ItemPtr item = Singleton<TorrentManager>::Instance()->FindByUrl(url);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->IsDownloadEnabled());
    EXPECT_FALSE(peer.IsClosed());
}

// No 8004 comes for a saved download: the re-add itself is refused.
TEST_F(ElevatedTargetTest, SavedListEntryIntoALinkedFolderIsNotReAdded)
{
    std::filesystem::create_directories(Native("Game"));
    ::chown(Native("Game").c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId);
    std::filesystem::create_directories(Native("elsewhere"));
    std::filesystem::create_directory_symlink(Native("elsewhere"), Native("Game/" + swarm_->Torrent("data").name));
    const std::string file = Native(".tasks");
    std::ofstream(file, std::ios::binary)
        << TaskListFile::Encode({SavedTask(swarm_->Torrent("data").url, Windows("Game"), 3, true)});

    Server::load_items();
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "TorrentManager::add refused: not written elevated: "));
    EXPECT_TRUE(Singleton<TorrentManager>::Instance()->GetItems().empty());
    EXPECT_TRUE(std::filesystem::is_empty(Native("elsewhere")));
    EXPECT_EQ(ReadAll(file), TaskListFile::Encode({}));
}


// Another account's folder that the target's name, in another case, would
// resolve to: away whenever a check of a target begins, back as soon as the
// check ends, so that any step that resolves the name again lands in it.
class FlippingFolder : public platform::FileSystemPassThrough {
public:
    FlippingFolder(std::string shown, std::string hidden) : shown_(std::move(shown)), hidden_(std::move(hidden)) {}
    uint32_t CheckPrivateFolder(const std::string& folder) override
    {
        if (flipping) ::rename(shown_.c_str(), hidden_.c_str());
        return real().CheckPrivateFolder(folder);
    }
    // The last check of a target that passes.
    uint32_t CheckUsersOwnFolder(const std::string& folder) override
    {
        const uint32_t error = real().CheckUsersOwnFolder(folder);
        if (flipping && ::rename(hidden_.c_str(), shown_.c_str()) == 0) backAfter.insert(step);
        return error;
    }

    bool flipping = true;
    std::string step;                 // what the test is waiting for
    std::set<std::string> backAfter;  // the steps after whose checks it came back

private:
    std::string shown_;
    std::string hidden_;
};

// The user's "foo", holding the data torrent complete, in a shared folder with
// the sticky bit; another account names "FOO" there while it moves its own
// "FOO" in and out, with a link to root's file at one of the torrent's paths.
// The target is the folder its checks judged at every step after them: the
// session's save path, the marker step and the marker's removal, a check that
// reuses the item; nothing in "FOO" is written or handed over.
TEST_F(ElevatedTargetTest, TargetStaysTheFolderItsChecksJudged)
{
    namespace fs = std::filesystem;
    const qvtest::SwarmTorrent& data = swarm_->Torrent("data");
    fs::create_directories(Native("sticky"));
    ::chmod(Native("sticky").c_str(), 01777);
    const std::string users = Native("sticky/foo");
    fs::create_directory(users);
    fs::copy(data.seedSavePath + "/" + data.name, users + "/" + data.name, fs::copy_options::recursive);
    ASSERT_EQ(::chown(users.c_str(), qvtest::NobodyUser::kId, qvtest::NobodyUser::kId), 0);
    const std::string marker = users + "/" + data.name + "/complete.sign";

    const std::string theirs = Native("sticky/FOO");
    const std::string away = Native("away");
    fs::create_directories(fs::path(away + "/" + DataFile()).parent_path());
    fs::create_symlink(Native("secret"), away + "/" + DataFile());
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(away))
        ASSERT_EQ(::lchown(e.path().c_str(), kAnother, kAnother), 0);
    ASSERT_EQ(::chown(away.c_str(), kAnother, kAnother), 0);
    const std::map<std::string, qvtest::TreeEntry> before = qvtest::SnapshotTree(away);
    FlippingFolder flipping(theirs, away);
    platform::ScopedSeam<platform::FileSystem> seam(flipping);

    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    flipping.step = "check";
    Agent::cmdRequestResult result = Ask(peer, CheckPayload(data.url, Windows("sticky/FOO")));
    ASSERT_EQ(result.err_code, 0) << result.err_message;
    TorrentManager::ItemPtr item = Singleton<TorrentManager>::Instance()->FindByUrl(data.url);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->savePath, users);
    EXPECT_EQ(item->targetPath, Windows("sticky/FOO")) << "kept as the peer asked";

    flipping.step = "marker";  // the recheck finds the user's copy complete
    ASSERT_TRUE(Pump([&] { return fs::exists(marker); }, 0, kManyPasses));
    flipping.step = "download";
    // Switched on while a recheck runs (a whole torrent keeps its marker):
    // the torrent may lack pieces, and its marker goes.
    item->StartCheck();
    result = Ask(peer, DownloadPayload(data.url));
    EXPECT_EQ(result.err_code, 0) << result.err_message;
    EXPECT_FALSE(fs::exists(marker)) << "the switch-on removes the user's folder's marker";
    // That recheck finds it whole again; the next marker must be the next check's.
    ASSERT_TRUE(Pump([&] { return fs::exists(marker); }, 0, kManyPasses));
    fs::remove(marker);

    // Asked again while "FOO" stands there: the item stays, judged by its own
    // folder, and its recheck's marker step goes there too.
    flipping.flipping = false;
    ASSERT_TRUE(fs::exists(theirs));
    result = Ask(peer, CheckPayload(data.url, Windows("sticky/FOO")));
    EXPECT_EQ(result.err_code, 0) << result.err_message;
    EXPECT_EQ(Singleton<TorrentManager>::Instance()->FindByUrl(data.url), item);
    ASSERT_TRUE(Pump([&] { return fs::exists(marker); }, 0, kManyPasses));

    EXPECT_EQ(flipping.backAfter, (std::set<std::string>{"check", "marker", "download"}));
    EXPECT_EQ(qvtest::SnapshotTree(theirs), before);
}

}  // namespace
}  // namespace servertest
