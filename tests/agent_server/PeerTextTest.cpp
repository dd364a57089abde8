// What a peer or a server sent reaches the log bounded and escaped: a field of
// half a megabyte full of line breaks and terminal escapes adds a few short
// lines to log.txt, never a line of its own making.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "agent/SavedTask.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "core/ServerEndpoints.h"
#include "tests/agent_server/ServerFixture.h"

namespace servertest {
namespace {

// Each piece would start a line that looks like the agent's own.
const std::string kForgery = "\r\n99/12/31 23:59:59: <1K> Error: forged line\x1b[1A\\x0a";
constexpr size_t kHalfMegabyte = 512 * 1024;
// The saved list holds a text of at most this length.
constexpr size_t kSavedTextLimit = 0xFFFF;
// Nowhere near a line per forged piece: a few bounded lines.
constexpr int64_t kMostGrowth = 8 * 1024;

std::string Forged(const std::string& start, size_t size)
{
    std::string text = start;
    while (text.size() < size) text += kForgery;
    text.resize(size);
    return text;
}

// A closed port on loopback: the downloads a check starts fail at once.
const std::string kClosedServer = "http://127.0.0.1:9/static/build/";

// The real log file beside the recorder, in the agent's storage folder.
class PeerTextTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        file_ = std::make_shared<LogTargetFile>(platform::FromNative(LogPath()), true);
        LogHolder::Lock();
        LogHolder::GetLog().AddTarget(file_);
        LogHolder::Unlock();
    }
    void TearDown() override
    {
        LogHolder::Lock();
        LogHolder::GetLog().RemoveTarget(file_);
        LogHolder::Unlock();
        file_.reset();
        ServerFixture::TearDown();
    }

    std::string LogPath() const { return storage.path() + "/log.txt"; }
    std::string LogText() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void SaveList(const std::string& url)
    {
        std::ofstream(storage.path() + "/" + Constants::kTaskListFileName, std::ios::binary)
            << TaskListFile::Encode({SavedTask(url, platform::FromNative(storage.path()), 3, false)});
    }

    std::shared_ptr<LogTargetFile> file_;
};

TEST_F(PeerTextTest, EveryReceivedFieldIsLoggedOnOneBoundedLine)
{
    const std::string target = platform::FromNative(storage.path());
    const std::string hugeUrl = Forged(kClosedServer + "agv2data.torrent?", kHalfMegabyte);
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    const auto answered = [&](const std::vector<uint8_t>& payload) {
        return [&, payload] {
            peer.Send(payload);
            std::vector<Message> messages;
            return PumpUntilMessage(peer, Agent::kCmdRequestResult, messages);
        };
    };
    const struct {
        const char* name;
        bool elevated;
        std::function<bool()> send;
        const char* line;  // the line that shows the field, cut; none when it is not logged
    } cases[] = {
        {"8000 token", false,
         [&] {
             LauncherPeer stranger;
             stranger.Send(RegisterPayload(Forged("0123456789abcdef", kHalfMegabyte)));
             return PumpUntilClosed(stranger);
         },
         "FastExpireHash::IsValid: Comparing: [0123456789abcdef"},
        {"8002 url", false, answered(CheckPayload(hugeUrl, target)), "TorrentManager::add: http://127.0.0.1:9/"},
        {"8002 url, elevated", true, answered(CheckPayload(hugeUrl, target)),
         "Server::OnTaskCheck refused: not a torrent of the update server: http://127.0.0.1:9/"},
        {"8002 target path", false,
         answered(CheckPayload(kClosedServer + "agv2data.torrent", Forged(target + "\\", kHalfMegabyte))), nullptr},
        {"8002 target path, elevated", true,
         answered(CheckPayload(ServerEndpoints::kGameDataTorrent, Forged(target + "\\", kHalfMegabyte))), nullptr},
        {"8004 url", false, answered(DownloadPayload(hugeUrl)), nullptr},
        {"8005 app instance id", false, answered(WaitPayload(Forged("Ashgrove 2", kHalfMegabyte))),
         "* AppInstanceID Registered: Ashgrove 2"},
        {"saved-list url", false,
         [&] {
             SaveList(Forged(kClosedServer + "agv2data.torrent?", kSavedTextLimit));
             Server::load_items();
             return true;
         },
         "TorrentManager::add: http://127.0.0.1:9/"},
        {"saved-list url, elevated", true,
         [&] {
             SaveList(Forged(kClosedServer + "agv2data.torrent?", kSavedTextLimit));
             Server::load_items();
             return true;
         },
         "Server::load_items: not a torrent of the update server: http://127.0.0.1:9/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentFlags::isAdmin = c.elevated;
        const size_t before = LogText().size();
        ASSERT_TRUE(c.send());
        AgentFlags::isAdmin = false;

        const std::string added = LogText().substr(before);
        EXPECT_LE(static_cast<int64_t>(added.size()), kMostGrowth);
        EXPECT_EQ(added.find("\n99/12/31"), std::string::npos);
        EXPECT_EQ(added.find_first_of("\r\x1b"), std::string::npos);
        if (c.line) {
            const size_t at = added.find(c.line);
            ASSERT_NE(at, std::string::npos) << added;
            const std::string line = added.substr(at, added.find('\n', at) - at);
            EXPECT_NE(line.find("\\x0d\\x0a99/12/31"), std::string::npos) << line;
            EXPECT_NE(line.find(" bytes)"), std::string::npos) << line;
        }
    }
    EXPECT_FALSE(peer.IsClosed());
}

}  // namespace
}  // namespace servertest
