#pragma once
// An agent-flavoured server on the agent's port (as the command server sets
// it up: a receive time-out of 20 s, keep-alives every 10 s, 127.0.0.1 only)
// with the clock and the socket layer in the test's hands.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProtocolSupport.h"
#include "agent/SocketServer.h"
#include "core/protocol/DataGram.h"
#include "platform/Seam.h"

namespace protocol_test {

class ProtocolFixture : public ::testing::Test {
protected:
    qvtest::FakePerformanceClock& clock = qvtest::FakePerformanceClock::Shared();
    platform::ScopedSeam<platform::PerformanceClock> clockSeam{clock};
    RecordingSockets sockets;
    platform::ScopedSeam<platform::Sockets> socketSeam{sockets};
    LogRecorder log;
    std::unique_ptr<SocketServer> server;
    int64_t lastId = 0;
    std::vector<int64_t> connected;
    std::vector<int64_t> disconnected;

    void TearDown() override { server.reset(); }

    void StartServer(bool trustedOnly = true, bool threaded = false)
    {
        server = std::make_unique<SocketServer>();
        server->SetConnectHandler(
            [this](SocketServer&, platform::SocketHandle socket, const platform::Ipv4Endpoint& address) {
                auto client = std::make_shared<NetClient>(socket, address, ++lastId);
                client->SetReceiveTimeout(20000);
                client->SetKeepAliveInterval(10000);
                connected.push_back(lastId);
                return client;
            });
        server->SetDisconnectHandler(
            [this](SocketServer&, const NetClientPtr& client) { disconnected.push_back(client->GetId()); });
        server->SetTrustedOnly(trustedOnly);
        ASSERT_TRUE(server->start(Agent::kPort, threaded));
    }

    bool WasDisconnected(int64_t id) const
    {
        for (int64_t d : disconnected)
            if (d == id) return true;
        return false;
    }

    // Every datagram the server hands out, until none is left.
    std::vector<std::pair<int64_t, NetDatagramPtr>> PopAll()
    {
        std::vector<std::pair<int64_t, NetDatagramPtr>> all;
        NetClientPtr client;
        NetDatagramPtr datagram;
        for (int misses = 0; misses < 2;) {
            if (server->PopReceived(client, datagram))
                all.emplace_back(client->GetId(), datagram);
            else
                ++misses;
        }
        return all;
    }

    // Pumps until the server has handed out n datagrams, collecting them.
    std::vector<std::pair<int64_t, NetDatagramPtr>> Receive(size_t n)
    {
        std::vector<std::pair<int64_t, NetDatagramPtr>> all;
        Pump([&] {
            auto more = PopAll();
            all.insert(all.end(), more.begin(), more.end());
            return all.size() >= n;
        });
        return all;
    }

    // Runs the loop, 10 ms of the test's clock a pass, until the condition holds.
    bool Pump(const std::function<bool()>& condition) { return PumpUntil(condition, &clock, 10); }
    void Passes(int n) { PumpPasses(n, &clock, 10); }
};

// The payload bytes of a datagram.
inline std::vector<uint8_t> PayloadBytes(const NetDatagramPtr& datagram) { return BytesOf(*datagram->payload); }

inline NetDatagramPtr DatagramOf(const std::vector<uint8_t>& bytes) { return std::make_shared<NetDatagram>(FileOf(bytes)); }

inline NetDatagramPtr DatagramOf(const DataGram& message)
{
    return std::make_shared<NetDatagram>(CopyDataGramPayload(message));
}

// The headers of the framed datagrams in a byte stream.
inline std::vector<NetDatagramHeader> HeadersIn(const std::vector<uint8_t>& wire)
{
    std::vector<NetDatagramHeader> headers;
    IntrusivePtr<MemoryFile> file = FileOf(wire);
    while (file->GetSize() - file->GetPosition() >= NetDatagram::kHeaderSize) {
        NetDatagramHeader header;
        ReadDatagramHeader(*file, header);
        headers.push_back(header);
        file->Seek(header.size, BaseFile::kFromCurrent);
    }
    return headers;
}

}  // namespace protocol_test
