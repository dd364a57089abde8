// A launcher-flavoured client against an agent-flavoured server over real
// sockets on 127.0.0.1: records both ways, keep-alives, stream cutting, time-outs,
// a peer that has gone, and the socket library's start and stop.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "ProtocolFixture.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/SocketClient.h"

using namespace protocol_test;

namespace {

// The flags are bits: 1 asks for a checksum, 2 for deflating, 4 for scrambling. So 7 is all three
// and 3 leaves out the scrambling.
constexpr int kLauncherFlags = 7;
constexpr int kAgentFlags = 3;

// One of each record, as its writer puts it into a message.
std::vector<IntrusivePtr<DataGram>> EveryRecord()
{
    std::vector<IntrusivePtr<DataGram>> all;
    // Hands back the body of the message just added. The vector holds a counted pointer to that
    // message, so the body stays valid when the vector grows.
    auto add = [&](int command) {
        all.push_back(IntrusivePtr<DataGram>(new DataGram(command, Agent::kDataGramCapacity)));
        return all.back()->GetBody();
    };
    Agent::WriteClientRegister(*add(Agent::kCmdClientRegister), Agent::cmdClientRegister(3));
    // This command has no record, so nothing is written to its body.
    add(Agent::kCmdClientUnregister);
    Agent::WriteTaskCheck(*add(Agent::kCmdTaskCheck),
                          Agent::cmdTaskCheck{"http://127.0.0.1:12180/static/build/agv2data.torrent", "C:\\Games\\Data"});
    Agent::TaskStatus status("http://127.0.0.1:12180/static/build/agv2data.torrent", "C:\\Games\\Data", 3);
    status.status = 1;
    // One half is exact in binary, so the value has no rounding that could blur the byte
    // comparison.
    status.progress = 0.5f;
    status.bytes_done = 123;
    status.bytes_total = 456;
    Agent::WriteTaskStatus(*add(Agent::kCmdTaskStatus), status);
    Agent::WriteTaskDownload(*add(Agent::kCmdTaskDownload), Agent::cmdTaskDownload("short"));
    Agent::WriteWaitForInstance(*add(Agent::kCmdWaitForInstance), Agent::cmdWaitForInstance("Ashgrove 2"));
    Agent::WriteRequestResult(*add(Agent::kCmdRequestResult), Agent::cmdRequestResult(8004, 0, ""));
    return all;
}

std::vector<uint8_t> BodyBytes(const DataGram& message) { return BytesOf(*message.GetBody()); }

// One record through its reader and back through its writer.
template <class Record>
void Again(BaseFile& in, BaseFile& out, Record record, bool (*read)(BaseFile&, Record&),
           void (*write)(BaseFile&, const Record&))
{
    // The record passed in only supplies an object of the right type; the reader fills it before
    // the writer sees it. The reader's result is not used, since a failed read shows up as
    // different bytes.
    read(in, record);
    write(out, record);
}

// Reads the record of a received message with the reader of its command and
// writes it again: the same bytes mean every field came through.
std::vector<uint8_t> ReadAndWriteAgain(const NetDatagramPtr& datagram)
{
    IntrusivePtr<DataGram> message = MakeDataGram(datagram->payload);
    if (!message) return {};
    // Built afresh with the same command and capacity, so its body holds only what the writer puts
    // there.
    DataGram again(message->GetCommand(), Agent::kDataGramCapacity);
    BaseFile& in = *message->GetBody();
    BaseFile& out = *again.GetBody();
    using namespace Agent;
    switch (message->GetCommand()) {
    case kCmdClientRegister: Again(in, out, cmdClientRegister(), ReadClientRegister, WriteClientRegister); break;
    case kCmdClientUnregister: break;
    case kCmdTaskCheck: Again(in, out, cmdTaskCheck(), ReadTaskCheck, WriteTaskCheck); break;
    case kCmdTaskStatus: Again(in, out, TaskStatus("", "", 0), ReadTaskStatus, WriteTaskStatus); break;
    case kCmdTaskDownload: Again(in, out, cmdTaskDownload(), ReadTaskDownload, WriteTaskDownload); break;
    case kCmdWaitForInstance: Again(in, out, cmdWaitForInstance(), ReadWaitForInstance, WriteWaitForInstance); break;
    case kCmdRequestResult: Again(in, out, cmdRequestResult(), ReadRequestResult, WriteRequestResult); break;
    default: return {};
    }
    // Bytes the reader left over turn the result into an empty one, so a reader that stops short
    // of the end of its record fails the caller's comparison.
    if (in.GetPosition() != in.GetSize()) return {};
    return BodyBytes(again);
}

std::vector<NetDatagramHeader> WithoutKeepAlives(const std::vector<NetDatagramHeader>& headers)
{
    // Compares the whole flags value, not a single bit, because a keep-alive carries its flag
    // alone.
    std::vector<NetDatagramHeader> result;
    for (const auto& header : headers)
        if (header.flags != NetDatagram::kFlagKeepAlive) result.push_back(header);
    return result;
}

}  // namespace

class ConnectionTest : public ProtocolFixture {
protected:
    std::unique_ptr<SocketClient> client;

    void TearDown() override
    {
        // The client goes before the base class takes down its part, so its connection closes
        // while the fixture's set-up is still in place.
        client.reset();
        ProtocolFixture::TearDown();
    }

    // Returns once the server has counted the client, which is what lets the tests use
    // connected[0] straight afterwards. The client runs without a thread of its own, so its
    // traffic moves only while the test pumps. A failed assertion here ends only this helper, not
    // the test that called it.
    void Connect()
    {
        StartServer();
        client = std::make_unique<SocketClient>("127.0.0.1", Agent::kPort, false);
        ASSERT_FALSE(client->IsClosed());
        ASSERT_TRUE(Pump([&] { return server->GetClientCount() == 1; }));
    }

    // Pumps until at least n datagrams have been taken from the client's queue. The result of Pump
    // is not looked at: when it gives up, the list is simply shorter than n, so callers check its
    // size before indexing. It can also be longer, since each pass empties the queue.
    std::vector<NetDatagramPtr> ClientReceives(size_t n)
    {
        std::vector<NetDatagramPtr> all;
        Pump([&] {
            while (NetDatagramPtr d = client->GetNetClient()->PopIncoming()) all.push_back(d);
            return all.size() >= n;
        });
        return all;
    }
};

// Sends one message of each kind in both directions over a single connection, then compares three
// things per message: the raw payload, the payload after a read and a rewrite, and the flags on
// the wire. The same index is used on both sides, so the order of arrival is checked along with
// the content.
TEST_F(ConnectionTest, EveryRecordTravelsBothWays)
{
    Connect();
    const auto records = EveryRecord();
    for (const auto& message : records) ASSERT_TRUE(client->GetNetClient()->Send(DatagramOf(*message), kLauncherFlags));
    for (const auto& message : records) ASSERT_TRUE(server->SetDatagram(connected[0], DatagramOf(*message), kAgentFlags));

    // Sizes are asserted before the loop, because it indexes both lists by the number of records
    // sent.
    auto atAgent = Receive(records.size());
    auto atLauncher = ClientReceives(records.size());
    ASSERT_EQ(atAgent.size(), records.size());
    ASSERT_EQ(atLauncher.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i]->GetCommand());
        EXPECT_EQ(atAgent[i].first, connected[0]);
        EXPECT_EQ(PayloadBytes(atAgent[i].second), BodyBytes(*records[i]));
        EXPECT_EQ(ReadAndWriteAgain(atAgent[i].second), BodyBytes(*records[i]));
        EXPECT_EQ(PayloadBytes(atLauncher[i]), BodyBytes(*records[i]));
        EXPECT_EQ(ReadAndWriteAgain(atLauncher[i]), BodyBytes(*records[i]));
    }

    // On the wire: the launcher checksums, scrambles and deflates from 60
    // bytes on; the agent does not scramble. (A fresh connection has never
    // sent, so its first pass may put a keep-alive in between.)
    auto launcherHeaders = WithoutKeepAlives(HeadersIn(sockets.SentOn(client->GetNetClient()->GetSocket())));
    auto agentHeaders = WithoutKeepAlives(HeadersIn(sockets.SentOn(server->FindClient(connected[0])->GetSocket())));
    ASSERT_EQ(launcherHeaders.size(), records.size());
    ASSERT_EQ(agentHeaders.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // The flags on the wire say what was done, not what was asked for. A 59-byte body loses
        // the deflate bit, so 7 becomes 5 and 3 becomes 1; from 60 bytes on both values stay
        // whole.
        const bool big = records[i]->GetBody()->GetSize() >= 60;
        EXPECT_EQ(launcherHeaders[i].flags, big ? 7 : 5) << records[i]->GetCommand();
        EXPECT_EQ(agentHeaders[i].flags, big ? 3 : 1) << records[i]->GetCommand();
    }
}

// Looks at both ends, since one socket comes from connecting and the other from accepting.
// Close-on-exec is a descriptor flag and non-blocking a status flag, hence the two different fcntl
// queries.
TEST_F(ConnectionTest, SocketsAreNonBlockingAndNotInheritedByChildPrograms)
{
    Connect();
    for (platform::SocketHandle socket :
         {client->GetNetClient()->GetSocket(), server->FindClient(connected[0])->GetSocket()}) {
        EXPECT_TRUE(fcntl(socket, F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(fcntl(socket, F_GETFL) & O_NONBLOCK);
    }
}

TEST_F(ConnectionTest, PayloadsEitherSideOfTheDeflateThresholdArriveWhole)
{
    Connect();
    for (size_t size : {59u, 60u}) {
        std::vector<uint8_t> payload(size);
        // Neighbouring bytes differ, so a lost or shifted byte changes the comparison; values
        // above 255 wrap in the cast.
        for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_TRUE(client->GetNetClient()->Send(DatagramOf(payload), kLauncherFlags));
        // Each payload is received before the next is sent, so a failure points to one size.
        auto got = Receive(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(PayloadBytes(got[0].second), payload);
    }
    auto headers = HeadersIn(sockets.SentOn(client->GetNetClient()->GetSocket()));
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].flags, 5);
    EXPECT_EQ(headers[0].size, 59);
    // The size of the second datagram is left out: its header holds the deflated length, which
    // depends on zlib.
    EXPECT_EQ(headers[1].flags, 7);
}

TEST_F(ConnectionTest, KeepAlivesAreCountedButNeverHandedOut)
{
    Connect();
    client->GetNetClient()->SetKeepAliveInterval(10000);
    // Holding the connection itself keeps its statistics readable throughout the pumping below.
    NetClientPtr atAgent = server->FindClient(connected[0]);
    clock.AdvanceMs(10001);
    ASSERT_TRUE(Pump([&] {
        // Keep-alives show in the received count while both queues stay empty. Waiting for the
        // counters is therefore the only way to know that they have arrived.
        return atAgent->GetStatistics().datagramsReceived >= 1 &&
               client->GetNetClient()->GetStatistics().datagramsReceived >= 1;
    }));
    EXPECT_TRUE(PopAll().empty());
    EXPECT_FALSE(client->GetNetClient()->HasIncoming());
    auto headers = HeadersIn(sockets.SentOn(client->GetNetClient()->GetSocket()));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].flags, 0x80);
    // A size of zero means that nothing follows the eight header bytes.
    EXPECT_EQ(headers[0].size, 0);
}

TEST_F(ConnectionTest, KeepAliveGoesOutOnceTheIntervalHasPassed)
{
    Connect();
    NetClient& launcher = *client->GetNetClient();
    launcher.SetKeepAliveInterval(10000);
    ASSERT_TRUE(launcher.Send(DatagramOf(std::vector<uint8_t>{1, 2, 3}), kLauncherFlags));
    // The datagram has to be out before the clock is moved, because the interval is measured from
    // the last send.
    ASSERT_TRUE(Pump([&] { return !launcher.HasOutgoingData(); }));
    // Exactly the interval after the last send: not yet; one millisecond more: once.
    clock.AdvanceMs(launcher.GetLastSend() + 10000 - clock.NowMs());
    // With a last send at 5000 ms the clock now stands at 15000, and the count is still 1, the
    // datagram from above. At 15001 a keep-alive is due.
    launcher.CheckAlive();
    EXPECT_EQ(launcher.GetStatistics().datagramsSent, 1);
    clock.AdvanceMs(1);
    launcher.CheckAlive();
    // The second call in the same millisecond must add nothing: the total of 2 is the first
    // datagram and one keep-alive.
    launcher.CheckAlive();
    EXPECT_EQ(launcher.GetStatistics().datagramsSent, 2);
}

// Writing to a socket whose peer has gone raises SIGPIPE by default, which would end the whole
// test program. Reaching the assertions after the failed send is therefore part of what is tested.
TEST_F(ConnectionTest, ThePeersClosingIsNoticedAtAFailingKeepAliveWithoutASignal)
{
    Connect();
    NetClient& launcher = *client->GetNetClient();
    launcher.SetKeepAliveInterval(10000);
    ASSERT_TRUE(server->Disconnect(connected[0]));
    // Both conditions matter: the disconnect has been reported and the server no longer counts the
    // client, so the client is the only side left.
    ASSERT_TRUE(Pump([&] { return WasDisconnected(connected[0]) && server->GetClientCount() == 0; }));

    // An orderly close alone leaves the connection open.
    Passes(20);
    EXPECT_FALSE(client->IsClosed());

    // Moving the clock past the interval on each pass makes a keep-alive due each time. More than
    // one may be needed: the first write after the peer's close can still succeed, and the reset
    // it provokes makes a later one fail.
    ASSERT_TRUE(PumpUntil([&] { return client->IsClosed(); }, &clock, 10001 /* a keep-alive each pass */));
    // The system's own error number (a reset or a broken pipe), then what waited.
    const std::regex line(R"(ClientID: 0 \(127\.0\.0\.1\): winsock error #(32|104) Awaiting: OUT: \d+K, last: \d+\(\d+\) s\. ago; IN: 0K \(0\), last: \d+s\. ago; )");
    bool found = false;
    // The whole text has to match. Error 32 is a broken pipe and 104 a connection reset on Linux;
    // which one comes depends on timing, so both are accepted.
    for (const std::string& text : log.Texts()) found = found || std::regex_match(text, line);
    EXPECT_TRUE(found);
    EXPECT_FALSE(launcher.Send(DatagramOf(std::vector<uint8_t>{1}), kLauncherFlags));
}

// TCP keeps the order of bytes but not the borders between sends. The first half of the test puts
// three datagrams into one read, the second spreads one datagram over three reads, and both must
// give whole payloads.
TEST_F(ConnectionTest, SeveralDatagramsInOneReadAndOneAcrossSeveralReads)
{
    StartServer();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Agent::kPort));
    ASSERT_TRUE(Pump([&] { return server->GetClientCount() == 1; }));

    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i) {
        // Each payload is filled with its own index, so the order can be read from the content. At
        // 10 bytes none is deflated, and each frame is 18 bytes long, 54 together.
        auto frame = Frame(std::vector<uint8_t>(10, static_cast<uint8_t>(i)), kLauncherFlags);
        three.insert(three.end(), frame.begin(), frame.end());
    }
    // Taken before sending, so that the difference afterwards covers just the reads for these
    // bytes.
    const int readsBefore = sockets.ReceiveCalls();
    ASSERT_TRUE(peer.SendBytes(three));
    auto got = Receive(3);
    ASSERT_EQ(got.size(), 3u);
    // One receive call for three datagrams shows that they were cut from a single read rather than
    // read one by one.
    EXPECT_EQ(sockets.ReceiveCalls() - readsBefore, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PayloadBytes(got[i].second), std::vector<uint8_t>(10, static_cast<uint8_t>(i)));

    std::vector<uint8_t> big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
    auto frame = Frame(big, kLauncherFlags);
    NetClientPtr atAgent = server->FindClient(connected[0]);
    // The cuts fall at chosen places: 5 bytes end inside the eight-byte header, 3 more complete it
    // without any payload, and the last piece brings the rest.
    const size_t pieces[] = {5, 3, frame.size() - 8};
    size_t offset = 0;
    for (size_t piece : pieces) {
        const int64_t before = atAgent->GetStatistics().bytesReceived;
        ASSERT_TRUE(peer.SendBytes(std::vector<uint8_t>(frame.begin() + offset, frame.begin() + offset + piece)));
        offset += piece;
        // Waiting until the server has counted this piece keeps the pieces in separate reads; sent
        // back to back they could arrive as one.
        ASSERT_TRUE(Pump([&] { return atAgent->GetStatistics().bytesReceived == before + static_cast<int64_t>(piece); }));
        // Until the last piece is in, the datagram is incomplete and must not be handed out.
        if (offset < frame.size()) {
            EXPECT_TRUE(PopAll().empty());
        }
    }
    got = Receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(PayloadBytes(got[0].second), big);
}

// When a socket takes only part of a buffer, the rest has to go out first on the next pass, before
// any later datagram. A remainder that was dropped, repeated or overtaken would shift the stream
// and break the cutting at the other end.
TEST_F(ConnectionTest, ASendThatWouldBlockKeepsItsRemainderInOrder)
{
    Connect();
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < 5; ++i) {
        // Lengths from 40 to 44 and different starting values tell the payloads apart. All stay
        // under 60 bytes, so the frames are 48 to 52 bytes long, 250 together, which takes at
        // least 36 sends of 7 bytes.
        std::vector<uint8_t> payload(40 + i);
        for (size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<uint8_t>(i * 13 + j);
        payloads.push_back(payload);
    }
    // The socket takes 7 bytes, then would block, at every writable pass.
    sockets.LimitSendsTo(7);
    for (const auto& payload : payloads) ASSERT_TRUE(client->GetNetClient()->Send(DatagramOf(payload), kLauncherFlags));
    auto got = Receive(payloads.size());
    // Lifted before the assertions, since a failing one leaves the test at once.
    sockets.LimitSendsTo(0);
    ASSERT_EQ(got.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(PayloadBytes(got[i].second), payloads[i]);
    EXPECT_FALSE(client->IsClosed());
    // Guards the test itself: without a single blocked send the checks above would prove nothing
    // about remainders.
    EXPECT_GT(sockets.WouldBlocks(), 0);
}

// Refusal has to leave no trace: the return value, the outgoing queue and both send counters are
// checked, because a datagram queued on a closed connection could never leave.
TEST_F(ConnectionTest, SendOnAClosedConnectionQueuesNothing)
{
    NetClient closed(platform::kInvalidSocket, platform::Ipv4Endpoint{}, 9);
    closed.SetState(NetClient::kStateClosed);
    EXPECT_FALSE(closed.Send(DatagramOf(std::vector<uint8_t>{1, 2}), kAgentFlags));
    EXPECT_FALSE(closed.HasOutgoingData());
    EXPECT_EQ(closed.GetStatistics().datagramsSent, 0);
    EXPECT_EQ(closed.GetStatistics().bytesSent, 0);
    // An empty pointer is refused as well, here on a connection that has not been closed.
    EXPECT_FALSE(NetClient(platform::kInvalidSocket, platform::Ipv4Endpoint{}, 1).Send(NetDatagramPtr(), 3));
}

TEST_F(ConnectionTest, TrafficTextAndDestructorLine)
{
    {
        NetClient connection(platform::kInvalidSocket, platform::Ipv4Endpoint{}, 42);
        // Each datagram counts when it is queued, as there is no socket to write to. Flag 1 only
        // adds a checksum, so nothing shrinks: three times 1000 bytes plus headers is a little
        // over 3000, which cut down to whole units of 1024 gives 2K.
        for (int i = 0; i < 3; ++i) connection.Send(DatagramOf(std::vector<uint8_t>(1000, 1)), 1);
        EXPECT_EQ(connection.GetTrafficText(), "in: 0K (x0), out: 2K (x3)");
    }
    // Checked after the inner block, because the line is written by the destructor at its end.
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "NetClient::~NetClient: ID: 42 in: 0K (x0), out: 2K (x3)"));
}

// The library is started by its first user and stopped by its last. The test counts starts and
// stops in three situations: a client alone, clients beside a running server, and the server as
// the last one left.
TEST_F(ConnectionTest, ConnectingClientsShareOneStartOfTheSocketLibrary)
{
    StartServer();
    server.reset();  // its own hold is gone; nothing listens now
    const int startups = sockets.Startups();
    const int cleanups = sockets.Cleanups();
    {
        SocketClient failed("127.0.0.1", Agent::kPort, false);
        EXPECT_TRUE(failed.IsClosed());
        // With no server holding the library, the client has to start it itself, even though its
        // connection then fails.
        EXPECT_EQ(sockets.Startups(), startups + 1);
    }
    EXPECT_EQ(sockets.Cleanups(), cleanups + 1);

    StartServer();
    const int startupsWithServer = sockets.Startups();
    const int cleanupsWithServer = sockets.Cleanups();
    {
        auto first = std::make_unique<SocketClient>("127.0.0.1", Agent::kPort, false);
        auto second = std::make_unique<SocketClient>("127.0.0.1", Agent::kPort, false);
        // The server already holds the library, so two more users add no start, and their going
        // adds no stop while it remains.
        EXPECT_EQ(sockets.Startups(), startupsWithServer);
        first.reset();
        second.reset();
        EXPECT_EQ(sockets.Cleanups(), cleanupsWithServer);
    }
    server.reset();
    // The server was the last user, so this is where the one stop belongs.
    EXPECT_EQ(sockets.Cleanups(), cleanupsWithServer + 1);
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "Winsock shutdown"));
}

TEST_F(ConnectionTest, ThreadedClientAndServerExchange)
{
    StartServer(true, true);
    SocketClient threaded("127.0.0.1", Agent::kPort, true);
    ASSERT_FALSE(threaded.IsClosed());
    ASSERT_TRUE(Pump([&] { return server->GetClientCount() == 1; }));
    // Both payloads here, 100 and 70 bytes, are over the deflate threshold, so the threads also
    // pack and unpack.
    ASSERT_TRUE(threaded.GetNetClient()->Send(DatagramOf(std::vector<uint8_t>(100, 9)), kLauncherFlags));
    auto got = Receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(PayloadBytes(got[0].second), std::vector<uint8_t>(100, 9));
    // The answer goes to the client id that came with the received datagram, not to a remembered
    // one.
    ASSERT_TRUE(server->SetDatagram(got[0].first, DatagramOf(std::vector<uint8_t>(70, 4)), kAgentFlags));
    NetDatagramPtr back;
    // The predicate stores what it pops, because a datagram leaves the queue when it is taken and
    // could not be fetched a second time.
    ASSERT_TRUE(Pump([&] { return (back = threaded.GetNetClient()->PopIncoming()) != nullptr; }));
    EXPECT_EQ(PayloadBytes(back), std::vector<uint8_t>(70, 4));
}

namespace {

// A socket library that will not start.
class UnstartableSockets : public RecordingSockets {
public:
    int Startup() override
    {
        // The base class still runs, so the call goes through the usual recording; only its result
        // is replaced by an error.
        RecordingSockets::Startup();
        return EPROTONOSUPPORT;
    }
};

}  // namespace

TEST(SocketLibraryTest, AFailedStartIsLoggedAndNeverBalancedByAStop)
{
    UnstartableSockets sockets;
    // Declared after the sockets it installs, so it is destroyed first and the replacement never
    // outlives its object.
    platform::ScopedSeam<platform::Sockets> seam(sockets);
    LogRecorder log;
    {
        // The inner block destroys both users before the stops are counted, which gives their
        // destructors the chance to make a wrong one.
        SocketServer server;
        EXPECT_FALSE(server.start(Agent::kPort, false));
        EXPECT_FALSE(server.IsRunning());
        SocketClient client("127.0.0.1", Agent::kPort, false);
        EXPECT_TRUE(client.IsClosed());
    }
    // One line from the server and one from the client: a failed start leaves no hold behind, so
    // the second user tries again.
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Error occurred while executing WSAStartup()."), 2);
    EXPECT_EQ(sockets.Cleanups(), 0);
}
