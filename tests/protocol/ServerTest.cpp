// The agent's listening server over real sockets: whom it lets in, the ban of a
// flooding address, time-outs, bad input from one peer, turns across clients,
// its statistics lines and the connect-history dump.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AgentReceive.h"
#include "ProtocolFixture.h"
#include "core/protocol/AgentRecords.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDir.h"

using namespace protocol_test;

namespace {

constexpr int kLauncherFlags = 7;

std::vector<uint8_t> Message(int command, const std::function<void(BaseFile&)>& write)
{
    DataGram message(command, Agent::kDataGramCapacity);
    if (write) write(*message.GetBody());
    return BytesOf(*message.GetBody());
}

std::vector<uint8_t> GoodRequest()
{
    return Frame(Message(Agent::kCmdTaskDownload,
                         [](BaseFile& b) { Agent::WriteTaskDownload(b, Agent::cmdTaskDownload("u")); }),
                 kLauncherFlags);
}

}  // namespace

class ServerTest : public ProtocolFixture {
protected:
    // The agent's side of one pass: the next datagram, judged as the command
    // server judges it; a refused one ends its connection.
    void ServeAsTheAgent(std::vector<std::vector<uint8_t>>* accepted = nullptr)
    {
        NetClientPtr client;
        NetDatagramPtr datagram;
        while (server->PopReceived(client, datagram)) {
            if (AgentAcceptsDatagram(datagram)) {
                if (accepted) accepted->push_back(PayloadBytes(datagram));
            } else {
                server->Disconnect(client->GetId());
            }
        }
    }
};

TEST_F(ServerTest, RefusesEveryPeerButLocalhostBeforeReadingAnything)
{
    StartServer();
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "Server started. Listening port 12101"));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "ConnectTrust: ip: 127.0.0.1"));

    // The port is open on loopback alone: another address of this machine
    // (the namespace's lo answers for all of 127/8) finds nothing listening.
    RawPeer elsewhere;
    EXPECT_FALSE(elsewhere.Connect(Agent::kPort, "127.0.0.2"));

    RawPeer stranger("127.0.0.2");
    ASSERT_TRUE(stranger.Connect(Agent::kPort));
    ASSERT_TRUE(stranger.SendBytes(GoodRequest()));
    ASSERT_TRUE(Pump([&] { return log.Has(LOG_LEVEL_WARNING, "Untrusted connect rejected: 127.0.0.2"); }));
    EXPECT_TRUE(stranger.WaitClosed());
    EXPECT_TRUE(connected.empty());
    EXPECT_EQ(server->GetClientCount(), 0u);
    EXPECT_TRUE(PopAll().empty());

    // However often localhost comes, it is let in.
    std::vector<std::unique_ptr<RawPeer>> locals;
    for (size_t i = 0; i < 25; ++i) {
        locals.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(locals.back()->Connect(Agent::kPort));
        ASSERT_TRUE(Pump([&] { return server->GetClientCount() == i + 1; }));
    }
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "rejected"), 1);
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "SocketServer::AcceptConnection: Client connected: 127.0.0.1, total: 25"));
}

TEST_F(ServerTest, FloodingAddressIsBannedForFiveMinutesThenLetBack)
{
    StartServer(false);
    qvtest::TempDir folder{qvtest::kMixedCasePrefix};
    const std::string dump = (folder / "history.txt");
    std::vector<std::unique_ptr<RawPeer>> peers;
    // One attempt per millisecond of the test's clock, each seen by the server.
    auto attempt = [&] {
        peers.push_back(std::make_unique<RawPeer>("127.0.0.2"));
        EXPECT_TRUE(peers.back()->Connect(Agent::kPort));
        const size_t before = sockets.Accepts();
        EXPECT_TRUE(PumpUntil([&] { return sockets.Accepts() > before; }, &clock, 1));
    };

    attempt();
    EXPECT_EQ(server->GetClientCount(), 1u);
    // It stays through the minutes waited below (it never sends a datagram).
    server->FindClient(connected[0])->SetReceiveTimeout(0);
    for (int i = 2; i <= 20; ++i) attempt();
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "SocketServer::AcceptConnection: Repetitive connect rejected: 127.0.0.2"), 19);
    EXPECT_FALSE(log.Has(LOG_LEVEL_WARNING, "DoS: IP banned"));

    attempt();  // the 21st of the burst
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "DoS: IP banned: 127.0.0.2 for 5 min"));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Repetitive connect rejected"), 19);
    const uint32_t address = platform::InetAddr("127.0.0.2");
    EXPECT_GT(server->GetHistory().GetBanRemaining(address), 299000);

    // Banned: refused without a line, even after the burst has long stopped.
    clock.AdvanceMs(200000);
    attempt();
    EXPECT_TRUE(peers.back()->WaitClosed());
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Repetitive connect rejected"), 19);
    EXPECT_EQ(server->GetClientCount(), 1u);

    // The ban over and a second of quiet after it: the address is forgotten.
    clock.AdvanceMs(100000 + 1001);
    EXPECT_EQ(server->GetHistory().GetBanRemaining(address), 0);
    attempt();
    EXPECT_EQ(server->GetClientCount(), 2u);

    server->SetDump(platform::FromNative(dump), 1);
    Passes(1);
    char line[64];
    std::snprintf(line, sizeof(line), "%17s%10d%10d\n", "127.0.0.2", 23, 2);
    EXPECT_EQ(qvtest::ReadFile(dump),
              std::string("                 IP:      Try:   Active:\n") + line + "Total ip: 1, try: 23, active: 2");
}

// The time-out runs from the last datagram, or from the connection's start
// for a peer that never completed one: a silent connection cannot hold its
// descriptor for ever.
TEST_F(ServerTest, SilentPeersAreTimedOutWhetherTheySpokeOnceOrNever)
{
    StartServer();
    RawPeer talker;
    RawPeer mute;
    RawPeer halfADatagram;
    RawPeer keepsAlive;
    for (RawPeer* peer : {&talker, &mute, &halfADatagram, &keepsAlive}) {
        const size_t before = connected.size();
        ASSERT_TRUE(peer->Connect(Agent::kPort));
        ASSERT_TRUE(Pump([&] { return connected.size() == before + 1; }));
    }
    ASSERT_TRUE(talker.SendBytes(GoodRequest()));
    std::vector<uint8_t> half = GoodRequest();
    half.resize(half.size() / 2);
    ASSERT_TRUE(halfADatagram.SendBytes(half));
    ASSERT_TRUE(keepsAlive.SendBytes(Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive)));
    ASSERT_EQ(Receive(1).size(), 1u);
    ASSERT_TRUE(Pump([&] { return server->FindClient(connected[3])->GetLastReceive() != 0; }));

    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(10000);
        ASSERT_TRUE(keepsAlive.SendBytes(Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive)));
        const int32_t seen = server->FindClient(connected[3])->GetStatistics().datagramsReceived;
        ASSERT_TRUE(Pump([&] { return server->FindClient(connected[3])->GetStatistics().datagramsReceived > seen; }));
    }
    ASSERT_TRUE(Pump([&] { return WasDisconnected(connected[0]) && WasDisconnected(connected[1]) && WasDisconnected(connected[2]); }));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "NetClient::CheckAlive: disconnected by timeout. ID: 1, IP: 127.0.0.1"));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "NetClient::CheckAlive: disconnected by timeout. ID: 2, IP: 127.0.0.1"));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "NetClient::CheckAlive: disconnected by timeout. ID: 3, IP: 127.0.0.1"));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "* SocketServer: client disconnected. IP: 127.0.0.1, ID: 1"));
    for (RawPeer* peer : {&talker, &mute, &halfADatagram}) EXPECT_TRUE(peer->WaitClosed());
    EXPECT_FALSE(WasDisconnected(connected[3]));
    EXPECT_EQ(server->GetClientCount(), 1u);
}

// At the limit a newcomer takes the place of the oldest connection that has
// sent nothing whole; a client that spoke keeps its place. With nobody silent
// left the newcomer is turned away. The limit is logged once.
TEST_F(ServerTest, AtTheClientLimitSilentConnectionsMakeRoomForNewcomers)
{
    StartServer();
    server->SetClientLimit(3);
    std::vector<std::unique_ptr<RawPeer>> peers;
    auto connect = [&] {
        peers.push_back(std::make_unique<RawPeer>());
        EXPECT_TRUE(peers.back()->Connect(Agent::kPort));
        const size_t before = sockets.Accepts();
        EXPECT_TRUE(Pump([&] { return sockets.Accepts() > before; }));
    };
    connect();  // ID 1, silent
    connect();  // ID 2, speaks
    ASSERT_TRUE(peers[1]->SendBytes(Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive)));
    ASSERT_TRUE(Pump([&] { return server->FindClient(2)->GetLastReceive() != 0; }));
    connect();  // ID 3, silent
    EXPECT_EQ(server->GetClientCount(), 3u);

    connect();  // ID 4 takes the place of 1
    EXPECT_EQ(disconnected, std::vector<int64_t>{1});
    EXPECT_TRUE(peers[0]->WaitClosed());
    connect();  // ID 5 takes the place of 3
    EXPECT_EQ(disconnected, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(server->GetClientCount(), 3u);
    EXPECT_TRUE(server->FindClient(2));

    for (int id : {4, 5}) {
        ASSERT_TRUE(peers[static_cast<size_t>(id - 1)]->SendBytes(Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive)));
        ASSERT_TRUE(Pump([&] { return server->FindClient(id)->GetLastReceive() != 0; }));
    }
    connect();  // everyone speaks: turned away
    EXPECT_TRUE(peers.back()->WaitClosed());
    EXPECT_EQ(connected.size(), 5u);
    EXPECT_EQ(server->GetClientCount(), 3u);
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "SocketServer::AcceptConnection: client limit reached: 3"), 1);
}

// Without a free descriptor accept fails while the connection stays queued: the
// failure is logged once and the listener left alone for a second at a time,
// and the connection is taken once accept works again.
TEST_F(ServerTest, AFailingAcceptIsLoggedOnceAndWaitedOutNotSpunOn)
{
    StartServer();
    sockets.FailAcceptsWith(EMFILE);
    RawPeer waiting;
    ASSERT_TRUE(waiting.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return sockets.AcceptCalls() > 0; }));
    Passes(50);  // half a second of passes
    EXPECT_EQ(sockets.AcceptCalls(), 1u);
    clock.AdvanceMs(SocketServer::kAcceptRetryMs);
    ASSERT_TRUE(Pump([&] { return sockets.AcceptCalls() == 2; }));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "SocketServer::AcceptConnection: accept failed: winsock error #24"), 1);
    EXPECT_TRUE(connected.empty());

    sockets.FailAcceptsWith(0);
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "accept failed"), 1);
}

TEST_F(ServerTest, AQuietServerLooksAtAllItsSocketsInOneCallAPass)
{
    StartServer();
    RawPeer first;
    RawPeer second;
    ASSERT_TRUE(first.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    ASSERT_TRUE(second.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 2; }));
    ASSERT_TRUE(first.SendBytes(GoodRequest()));
    ASSERT_EQ(Receive(1).size(), 1u);

    // Nothing pending: no accept is tried, and the two quiet clients and the
    // listener are looked at together.
    const size_t accepts = sockets.AcceptCalls();
    const int polls = sockets.PollCalls();
    Passes(50);
    EXPECT_EQ(sockets.AcceptCalls(), accepts);
    EXPECT_EQ(sockets.PollCalls(), polls + 50);

    // What comes in is still taken in the pass that sees it, as are new peers.
    ASSERT_TRUE(second.SendBytes(GoodRequest()));
    ASSERT_EQ(Receive(1).size(), 1u);
    RawPeer third;
    ASSERT_TRUE(third.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 3; }));
    // Quiet clients still get their keep-alives.
    while (!first.ReadSome().empty()) {
    }
    clock.AdvanceMs(10001);
    std::vector<uint8_t> keepAlive;
    ASSERT_TRUE(Pump([&] {
        keepAlive = first.ReadSome();
        return !keepAlive.empty();
    }));
    const std::vector<NetDatagramHeader> headers = HeadersIn(keepAlive);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].flags, NetDatagram::kFlagKeepAlive);
}

struct BadPeerCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const BadPeerCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> CorruptChecksum()
{
    auto frame = GoodRequest();
    frame[frame.size() - 1] ^= 0x10;
    return frame;
}

std::vector<uint8_t> TrailingByte()
{
    auto message = Message(Agent::kCmdTaskCheck, [](BaseFile& b) {
        Agent::WriteTaskCheck(b, Agent::cmdTaskCheck{"u", "t"});
        b << static_cast<uint8_t>(0);
    });
    return Frame(message, kLauncherFlags);
}

std::vector<uint8_t> CutBlock()
{
    auto message = Message(Agent::kCmdWaitForInstance, [](BaseFile& b) { b << static_cast<int32_t>(50) << 'd' << 'e'; });
    return Frame(message, kLauncherFlags);
}

class BadPeerTest : public ServerTest, public ::testing::WithParamInterface<BadPeerCase> {};

TEST_P(BadPeerTest, ClosesThatConnectionAndServesTheOthers)
{
    StartServer();
    RawPeer good;
    RawPeer bad;
    ASSERT_TRUE(good.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    ASSERT_TRUE(bad.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 2; }));

    // A good request ahead of the bad bytes in the same read is still served.
    ASSERT_TRUE(bad.SendBytes(Join({GoodRequest(), GetParam().bytes})));
    std::vector<std::vector<uint8_t>> served;
    ASSERT_TRUE(Pump([&] {
        ServeAsTheAgent(&served);
        return WasDisconnected(connected[1]);
    }));
    EXPECT_TRUE(bad.WaitClosed());
    EXPECT_EQ(served.size(), 1u);

    ASSERT_TRUE(good.SendBytes(GoodRequest()));
    ASSERT_TRUE(Pump([&] {
        ServeAsTheAgent(&served);
        return served.size() == 2;
    }));
    EXPECT_FALSE(WasDisconnected(connected[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadPeerTest,
    ::testing::Values(
        BadPeerCase{"BadSign", Header(0x13, 1, 0, 0)}, BadPeerCase{"SizeOverTheLimit", Header(18, 1, 20001, 0)},
        BadPeerCase{"BadChecksum", CorruptChecksum()},
        BadPeerCase{"DoesNotInflate", Join({Header(18, 2, 64, 0), std::vector<uint8_t>(64, 0x55)})},
        BadPeerCase{"CutInTheBlockLength",
                    Frame(Message(Agent::kCmdTaskDownload, [](BaseFile& b) { b << static_cast<uint16_t>(3); }),
                          kLauncherFlags)},
        BadPeerCase{"CutRecord", CutBlock()}, BadPeerCase{"TrailingByte", TrailingByte()},
        BadPeerCase{"UnknownCommand", Frame(Message(8003, nullptr), kLauncherFlags)},
        BadPeerCase{"OneBytePayload", Frame(std::vector<uint8_t>{0x40}, kLauncherFlags)}));

TEST_F(ServerTest, ServesClientsInTurnOneDatagramAtATime)
{
    StartServer();
    RawPeer peers[3];
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(peers[i].Connect(Agent::kPort));
        ASSERT_TRUE(Pump([&] { return connected.size() == i + 1; }));
    }
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t tag = static_cast<uint8_t>(i);
        ASSERT_TRUE(peers[i].SendBytes(Join({Frame(std::vector<uint8_t>{tag, 1}, 3), Frame(std::vector<uint8_t>{tag, 2}, 3)})));
    }
    ASSERT_TRUE(Pump([&] {
        for (int64_t id : connected)
            if (server->FindClient(id)->GetQueueStats().queuedDatagrams < 2) return false;
        return true;
    }));

    NetClientPtr client;
    NetDatagramPtr datagram;
    for (int round = 1; round <= 2; ++round) {
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(server->PopReceived(client, datagram));
            EXPECT_EQ(client->GetId(), connected[i]);
            EXPECT_EQ(PayloadBytes(datagram), (std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(round)}));
        }
        // Past the last client: none, and the next call starts at the first.
        EXPECT_FALSE(server->PopReceived(client, datagram));
    }
}

TEST_F(ServerTest, SendsByIdAndWarnsOfUnknownOnes)
{
    StartServer();
    EXPECT_FALSE(server->start(Agent::kPort, false));
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    ASSERT_TRUE(server->SetDatagram(connected[0], DatagramOf(std::vector<uint8_t>(80, 3)), 3));
    std::vector<uint8_t> got;
    ASSERT_TRUE(Pump([&] {
        auto more = peer.ReadSome();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 8 && HeadersIn(got).back().flags == 3;
    }));

    ASSERT_TRUE(server->Disconnect(connected[0]));
    ASSERT_TRUE(Pump([&] { return WasDisconnected(connected[0]); }));
    EXPECT_FALSE(server->SetDatagram(connected[0], DatagramOf(std::vector<uint8_t>(1, 1)), 3));
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "SocketServer::SetDatagram: unknown id: 1"));
    EXPECT_FALSE(server->Disconnect(connected[0]));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "* SocketServer: client count: 0"));
}

TEST_F(ServerTest, StatisticsLineHourlyAndTrafficTotalsWhenItGoes)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    ASSERT_TRUE(peer.SendBytes(Join({GoodRequest(), GoodRequest()})));
    ASSERT_TRUE(Pump([&] { return server->FindClient(connected[0])->GetQueueStats().queuedDatagrams == 2; }));

    // An hour on, without the receive time-out ending the connection first.
    server->FindClient(connected[0])->SetReceiveTimeout(0);
    clock.AdvanceMs(3600000);
    Passes(1);
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "* SocketServer: clients: 1, queue: outcoming: 0K, incoming: 0K (2)"));
    Passes(1);
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "* SocketServer: clients: "), 1);

    const std::string traffic = server->FindClient(connected[0])->GetTrafficText();
    server.reset();
    EXPECT_TRUE(WasDisconnected(connected[0]));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "SocketServer::~SocketServer: " + traffic));
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "NetClient::~NetClient: ID: 1 " + traffic));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, StartsAgainOnItsPortRightAfterStopping)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    // The server closes first, so its side of the connection lingers.
    server.reset();
    ASSERT_TRUE(peer.WaitClosed());
    StartServer();
    EXPECT_TRUE(server->IsRunning());
}

TEST_F(ServerTest, ThreadedServerAcceptsAndRemovesOnItsOwnThreads)
{
    StartServer(true, true);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(peer.SendBytes(GoodRequest()));
    auto got = Receive(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(server->Disconnect(got[0].first));
    clock.AdvanceMs(1001);
    ASSERT_TRUE(Pump([&] { return server->GetClientCount() == 0; }));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, ATimeOutWinsOverKeepAlivesWaitingUnread)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    ASSERT_TRUE(peer.SendBytes(GoodRequest()));
    ASSERT_EQ(Receive(1).size(), 1u);
    NetClientPtr atAgent = server->FindClient(connected[0]);

    // The loop was held up past the time-out while the peer's keep-alive came in.
    clock.AdvanceMs(20001);
    ASSERT_TRUE(peer.SendBytes(Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive)));
    // Wait, without running the loop, until the keep-alive sits in the socket.
    int waiting = 0;
    for (int i = 0; i < 1000 && waiting == 0; ++i) {
        int error = 0;
        platform::GetSockets().BytesWaiting(atAgent->GetSocket(), waiting, error);
        if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(waiting, 0);
    Passes(1);
    EXPECT_EQ(atAgent->GetState(), NetClient::kStateClosed);
    EXPECT_EQ(atAgent->GetStatistics().datagramsReceived, 1);
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "NetClient::CheckAlive: disconnected by timeout. ID: 1"));
}

TEST_F(ServerTest, AFloodingPeerIsHeldBackByItsSocketNotQueuedWithoutBound)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    NetClientPtr atAgent = server->FindClient(connected[0]);

    // Far more datagrams than the agent takes out in a while, numbered.
    constexpr int kFlood = 20000;
    std::vector<uint8_t> flood;
    for (int i = 0; i < kFlood; ++i) {
        auto frame = Frame(std::vector<uint8_t>{static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)}, 3);
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    const size_t frameSize = flood.size() / kFlood;
    // The peer blocks in its send once the socket holds it back.
    std::thread sender([&] { EXPECT_TRUE(peer.SendBytes(flood)); });

    // Nothing is taken out: reading stops once the queue is full, so the
    // queue stays within the bound plus what the one read before it brought.
    const int64_t oneRead = SocketClient::kScratchCapacity;
    Passes(200);
    const NetClient::QueueStats queued = atAgent->GetQueueStats();
    EXPECT_LE(queued.queuedDatagrams, NetClient::kMaxQueuedDatagrams + oneRead / static_cast<int64_t>(frameSize));
    EXPECT_LT(atAgent->GetStatistics().bytesReceived,
              NetClient::kMaxQueuedDatagrams * static_cast<int64_t>(frameSize) + oneRead);

    // Taken out as fast as they come, every datagram arrives, in order, and
    // the connection stays.
    std::vector<NetDatagramPtr> got;
    Pump([&] {
        while (NetDatagramPtr datagram = atAgent->PopIncoming()) got.push_back(datagram);
        return got.size() >= static_cast<size_t>(kFlood);
    });
    sender.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(kFlood));
    for (int i = 0; i < kFlood; ++i)
        ASSERT_EQ(PayloadBytes(got[i]),
                  (std::vector<uint8_t>{static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)}))
            << i;
    EXPECT_EQ(atAgent->GetState(), NetClient::kStateOpen);
}

TEST_F(ServerTest, APeerThatReadsNothingIsGivenUpRatherThanBufferedForEver)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1 && !server->FindClient(connected[0])->HasOutgoingData(); }));

    // Incompressible payloads of 20000 bytes, queued while the socket takes nothing.
    std::vector<uint8_t> payload(20000);
    uint32_t seed = 12345;
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const int64_t wireSize = NetDatagram::kHeaderSize + static_cast<int64_t>(payload.size());
    int queued = 0;
    while (queued < 100 && server->SetDatagram(connected[0], DatagramOf(payload), 1)) ++queued;
    EXPECT_EQ(queued, NetClient::kMaxPendingSendBytes / wireSize);
    EXPECT_TRUE(log.Has(LOG_LEVEL_WARNING, "NetClient::Send: ID: 1, IP: 127.0.0.1 reads nothing, " +
                                               std::to_string(queued * wireSize / 1024) +
                                               "K unsent: connection will terminate."));
    ASSERT_TRUE(Pump([&] { return WasDisconnected(connected[0]); }));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, NothingMoreIsHandedOutFromAPeerTheOwnerDropped)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return connected.size() == 1; }));
    // A request the agent refuses, then one it would serve, in one read.
    ASSERT_TRUE(peer.SendBytes(Join({Frame(Message(8003, nullptr), kLauncherFlags), GoodRequest()})));
    ASSERT_TRUE(Pump([&] { return server->FindClient(connected[0])->GetQueueStats().queuedDatagrams == 2; }));

    std::vector<std::vector<uint8_t>> served;
    ServeAsTheAgent(&served);
    EXPECT_TRUE(served.empty());
    ASSERT_TRUE(Pump([&] {
        ServeAsTheAgent(&served);
        return WasDisconnected(connected[0]);
    }));
    EXPECT_TRUE(served.empty());
    EXPECT_TRUE(peer.WaitClosed());
}
