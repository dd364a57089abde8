// The command server's handlers, idleness and periodic work, in-process.
#include <gtest/gtest.h>

#include <filesystem>

#include <libtorrent/session.hpp>

#include "agent/TorrentManager.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "core/SingleInstanceGuard.h"
#include "tests/agent_server/ServerFixture.h"
#include "tests/support/LocalSwarm.h"

namespace servertest {
namespace {

using Bytes = std::vector<uint8_t>;

Agent::cmdRequestResult ResultOf(const Message& m)
{
    Agent::cmdRequestResult result;
    Agent::ReadRequestResult(*m.body, result);
    return result;
}

Bytes WithTrailing(Bytes payload, const std::string& extra)
{
    payload.insert(payload.end(), extra.begin(), extra.end());
    return payload;
}

// A body whose block claims more bytes than it carries.
Bytes CutRecord(int command)
{
    MemoryFile body(0);
    body.Open();
    body << static_cast<uint16_t>(command) << static_cast<int32_t>(1000) << 'd' << 'e';
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(body.GetData());
    return Bytes(bytes, bytes + body.GetSize());
}

struct RefusalCase {
    const char* name;
    bool registerFirst;
    std::function<Bytes()> payload;
    const char* warning;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ServerRefusal : public ServerFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServerRefusal, ClosesOnlyThatConnection)
{
    const RefusalCase& c = GetParam();
    LauncherPeer bystander;
    bystander.Send(RegisterPayload(5));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));

    LauncherPeer peer;
    if (c.registerFirst) {
        peer.Send(RegisterPayload(3));
        ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 2; }));
    }
    peer.Send(c.payload());
    ASSERT_TRUE(PumpUntilClosed(peer)) << c.name;
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, c.warning), 1) << c.name;

    // The other launcher is still served.
    bystander.Send(WaitPayload("bystander"));
    std::vector<Message> messages;
    ASSERT_TRUE(PumpUntilMessage(bystander, Agent::kCmdRequestResult, messages));
    EXPECT_FALSE(bystander.IsClosed());
    EXPECT_EQ(server->GetConnectors().GetCount(), 1u);
}

const std::string kUrl = "http://127.0.0.1:12180/static/build/agv2launcher.torrent";

INSTANTIATE_TEST_SUITE_P(
    Requests, ServerRefusal,
    ::testing::Values(
        RefusalCase{"CheckBeforeRegister", false, [] { return CheckPayload(kUrl, "z:\\x"); },
                    "Server::OnTaskCheck ignored: socket is untrustworthy: 127.0.0.1"},
        RefusalCase{"DownloadBeforeRegister", false, [] { return DownloadPayload(kUrl); },
                    "Server::OnTaskDownload ignored: socket is untrustworthy: 127.0.0.1"},
        RefusalCase{"WaitBeforeRegister", false, [] { return WaitPayload("game"); },
                    "Server::OnWaitForInstance ignored: socket is untrustworthy: 127.0.0.1"},
        RefusalCase{"InvalidToken", false, [] { return RegisterPayload(std::string(32, '0')); },
                    "Server::OnClientRegister: TrustingData is invalid! Ignored..."},
        RefusalCase{"TokenOfTwoMinutesAgo", false,
                    [] {
                        return RegisterPayload(FastExpireHash::Get(Constants::kRegistrationKey,
                                                                   FastExpireHash::GetMinuteNumber() - 2));
                    },
                    "Server::OnClientRegister: TrustingData is invalid! Ignored..."},
        RefusalCase{"CutRecord", false, [] { return CutRecord(Agent::kCmdClientRegister); },
                    "Server::Update: ProcessData failed: dropping client..."},
        RefusalCase{"TrailingBytesOnRegister", false, [] { return WithTrailing(RegisterPayload(3), "xyz"); },
                    "Server::OnClientRegister [127.0.0.1]:  ---->>>  Stream has unprocessed data: 3"},
        RefusalCase{"TrailingBytesOnWait", true, [] { return WithTrailing(WaitPayload("game"), "!!"); },
                    "Server::OnWaitForInstance [127.0.0.1]:  ---->>>  Stream has unprocessed data: 2"},
        RefusalCase{"CutRecordOnCheck", true, [] { return CutRecord(Agent::kCmdTaskCheck); },
                    "Server::Update: ProcessData failed: dropping client..."},
        RefusalCase{"UnknownCommand", true, [] { return Bytes{0x0F, 0x27, 0, 0, 0, 0}; },
                    "Unknown command recieved: 9999"},
        RefusalCase{"StatusSentToTheAgent", true, [] { return Bytes{0x43, 0x1F, 0, 0, 0, 0}; },
                    "Unknown command recieved: 8003"},
        RefusalCase{"OneBytePayload", true, [] { return Bytes{0x40}; },
                    "Server::Update: ProcessData failed: dropping client..."}));

TEST_F(ServerFixture, TokenOfThePreviousMinuteIsAccepted)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(
        FastExpireHash::Get(Constants::kRegistrationKey, FastExpireHash::GetMinuteNumber() - 1)));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "* Connector register: GameLauncher: : Host: :0 (id: 0, version: 0)"));
    EXPECT_FALSE(peer.IsClosed());
}

TEST_F(ServerFixture, RegistrationGetsNoAnswerAndAnnouncementsAreKeptOnce)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    peer.Send(WaitPayload("Ashgrove 2"));
    peer.Send(WaitPayload("Ashgrove 2"));
    std::vector<Message> messages;
    ASSERT_TRUE(Pump([&] {
        for (Message& m : peer.TakeMessages()) messages.push_back(m);
        return messages.size() >= 2;
    }));
    Passes(20);
    for (Message& m : peer.TakeMessages()) messages.push_back(m);
    ASSERT_EQ(messages.size(), 2u);
    for (const Message& m : messages) {
        ASSERT_EQ(m.command, Agent::kCmdRequestResult);
        Agent::cmdRequestResult result = ResultOf(m);
        EXPECT_EQ(result.command, Agent::kCmdWaitForInstance);
        EXPECT_EQ(result.err_code, 0);
        EXPECT_EQ(result.err_message, "");
    }
    EXPECT_EQ(server->GetInstanceNames(), std::set<std::string>{"Ashgrove 2"});
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "* AppInstanceID Registered: Ashgrove 2"), 2);
}

TEST_F(ServerFixture, SecondLauncherOfTheSameGameTakesOver)
{
    LauncherPeer first;
    first.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    LauncherPeer second;
    second.Send(RegisterPayload(3));
    ASSERT_TRUE(PumpUntilClosed(first));
    EXPECT_FALSE(second.IsClosed());
    ASSERT_EQ(server->GetConnectors().GetCount(), 1u);
    EXPECT_NE(server->GetConnectors().FindSocketByGameId(3), 0);

    second.Send(WaitPayload("game"));
    std::vector<Message> messages;
    EXPECT_TRUE(PumpUntilMessage(second, Agent::kCmdRequestResult, messages));
}

TEST_F(ServerFixture, UnregisterEndsTheTrust)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    peer.Send(Bytes{0x41, 0x1F, 0, 0, 0, 0});  // 8001 with an empty block
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 0; }));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "* Connector unregistered: GameLauncher"));
    peer.Send(WaitPayload("game"));
    EXPECT_TRUE(PumpUntilClosed(peer));
}

TEST_F(ServerFixture, DownloadOfAnUnknownTorrentAnswersError8)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    peer.Send(DownloadPayload("http://127.0.0.1:12180/never-checked.torrent"));
    std::vector<Message> messages;
    ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
    Agent::cmdRequestResult result = ResultOf(messages.back());
    EXPECT_EQ(result.command, Agent::kCmdTaskDownload);
    EXPECT_EQ(result.err_code, 8);
    EXPECT_EQ(result.err_message, "invalid 'name' of torrent (possible exploit attempt)");
    EXPECT_FALSE(peer.IsClosed());
}

TEST_F(ServerFixture, CheckWithoutAServerAnswersTheTorrentErrorAndKeepsTheConnection)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    peer.Send(CheckPayload("http://127.0.0.1:1/none.torrent", platform::FromNative(storage.path())));
    std::vector<Message> messages;
    ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
    Agent::cmdRequestResult result = ResultOf(messages.back());
    EXPECT_EQ(result.command, Agent::kCmdTaskCheck);
    EXPECT_NE(result.err_code, 0);
    EXPECT_FALSE(result.err_message.empty());
    EXPECT_FALSE(peer.IsClosed());
}

// Idleness: 30 s without a launcher and without a running announced game.
TEST_F(ServerFixture, WithoutLauncherAnOrdinaryAgentShutsDownAfterThirtySeconds)
{
    Passes(1);  // the first pass starts the idle time
    Passes(1, 29990);
    EXPECT_EQ(shutdownRequests, 0);
    Passes(1, 20);
    EXPECT_EQ(shutdownRequests, 1);
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "Server::Update: need shutdown..."));
}

TEST_F(ServerFixture, RegisteredLauncherKeepsTheAgentAlive)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    for (int i = 0; i < 4; ++i) {
        Passes(1, 9000);
        peer.Send(WaitPayload("keep-alive"));  // traffic within the receive time-out
        Passes(5);
    }
    EXPECT_EQ(shutdownRequests, 0);
}

TEST_F(ServerFixture, HeldGameGuardKeepsTheAgentAliveUntilTheGameEnds)
{
    const std::string game = "Ashgrove 2 test instance";
    auto gameGuard = std::make_unique<SingleInstanceGuard>(game);
    {
        LauncherPeer peer;
        peer.Send(RegisterPayload(3));
        peer.Send(WaitPayload(game));
        std::vector<Message> messages;
        ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
    }
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 0; }));
    Passes(1, 40000);
    Passes(3);
    EXPECT_EQ(shutdownRequests, 0);
    gameGuard.reset();  // the game ended
    Passes(1, 10);
    Passes(1, 30010);
    EXPECT_GE(shutdownRequests, 1);
}

TEST_F(ServerFixture, AdministratorWithNoDownloadsPausesInsteadOfShuttingDown)
{
    AgentFlags::isAdmin = true;
    Passes(1);
    Passes(1, 30010);
    Passes(2);
    EXPECT_EQ(shutdownRequests, 0);
    EXPECT_TRUE(Singleton<TorrentManager>::Instance()->GetSession()->is_paused());

    // A launcher registering resumes the session.
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    EXPECT_FALSE(Singleton<TorrentManager>::Instance()->GetSession()->is_paused());
}

TEST_F(ServerFixture, SelfUpdateCheckComesOnceAnHourAfterTheFirstPass)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    Passes(1, 3599000);
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "Server::check_self_update"), 0);
    Passes(1, 2000);
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "Server::check_self_update"), 1);
    // No server answers here: nothing changes and the agent keeps running.
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "Self-Update failed: unable to download settings"));
    EXPECT_EQ(shutdownRequests, 0);
}

struct RestartCase {
    const char* name;
    bool wasCopied;
    bool relaunchRequested;
    bool isAdmin;
    bool canElevate;
    bool restarts;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class ServerRestart : public ServerFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ServerRestart, TurnsRestartRequestsIntoAShutdown)
{
    const RestartCase& c = GetParam();
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 1; }));
    AgentFlags::wasCopied = c.wasCopied;
    AgentFlags::relaunchRequested = c.relaunchRequested;
    AgentFlags::isAdmin = c.isAdmin;
    AgentFlags::canElevate = c.canElevate;
    Passes(2);
    EXPECT_EQ(shutdownRequests > 0, c.restarts);
    EXPECT_EQ(log.Has(LOG_LEVEL_INFO, " * need_restart action..."), c.restarts);
}

INSTANTIATE_TEST_SUITE_P(Flags, ServerRestart,
                         ::testing::Values(RestartCase{"FreshCopy", true, true, false, false, true},
                                           RestartCase{"ElevationWanted", false, true, false, true, true},
                                           RestartCase{"NoWayToElevate", false, true, false, false, false},
                                           RestartCase{"AlreadyAdministrator", false, true, true, true, false},
                                           RestartCase{"NothingAsked", false, false, false, true, false}));

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// An announced name only ever names a guard, and a guard's name is escaped:
// no name reaches outside the guards' folder.
TEST_F(ServerFixture, AnnouncedInstanceNameCannotNameAPath)
{
    LauncherPeer peer;
    peer.Send(RegisterPayload(3));
    peer.Send(WaitPayload("../../../escaped"));
    std::vector<Message> messages;
    ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
    peer.Send(Bytes{0x41, 0x1F, 0, 0, 0, 0});  // unregister: now the guard is looked at
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 0; }));
    Passes(3);

    const std::string guards = home.path() + "/run/quarvel-guards";
    EXPECT_TRUE(std::filesystem::exists(guards + "/x9Ytrt_..%2F..%2F..%2Fescaped"));
    for (const std::string& outside : {guards + "/../../../escaped", guards + "/../../escaped", guards + "/../escaped"})
        EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
}

}  // namespace
}  // namespace servertest


namespace servertest {
namespace {

// As administrator an idle agent only pauses while every torrent has peers to
// serve; a torrent without peers means nobody needs it: the agent ends.
TEST_F(ServerFixture, AdministratorWithATorrentWithoutPeersShutsDown)
{
    qvtest::LocalSwarm::Options options;
    options.serverPort = 12180;
    options.startSeeder = false;
    qvtest::LocalSwarm swarm(options);
    AgentFlags::isAdmin = true;
    {
        LauncherPeer peer;
        peer.Send(RegisterPayload(3));
        peer.Send(CheckPayload(swarm.Torrent("launcher").url, platform::FromNative(storage.path())));
        std::vector<Message> messages;
        ASSERT_TRUE(PumpUntilMessage(peer, Agent::kCmdRequestResult, messages));
        EXPECT_EQ(ResultOf(messages.back()).err_code, 0) << ResultOf(messages.back()).err_message;
    }
    ASSERT_TRUE(Pump([&] { return server->GetConnectors().GetCount() == 0; }));
    std::list<Agent::TaskStatus> statuses;
    server->CollectTaskStatus(statuses);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.front().num_peers, 0);
    Passes(1, 30010);
    Passes(2);
    EXPECT_GE(shutdownRequests, 1);
    EXPECT_FALSE(Singleton<TorrentManager>::Instance()->GetSession()->is_paused());
}

}  // namespace
}  // namespace servertest
