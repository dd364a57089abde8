// What the agent takes from its peers and from its saved list, with and
// without administrator rights: elevated, only the update server's torrents;
// a saved download it may not do itself makes it restart elevated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <libtorrent/error_code.hpp>

#include "agent/SavedTask.h"
#include "agent/TorrentManager.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "tests/agent_server/ServerFixture.h"
#include "tests/support/LocalUpdateServer.h"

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

}  // namespace
}  // namespace servertest
