#pragma once
// Shared pieces of the protocol tests: the log capture, a socket layer that
// records what goes on the wire, raw peers, and a pump that runs the core loop
// until a condition holds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/Log.h"
#include "core/protocol/AgentProtocol.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/LogCapture.h"

namespace protocol_test {

// The log lines of a test, as every suite collects them.
using LogRecorder = qvtest::LogCapture;

// The real sockets, with every byte sent recorded per socket.
class RecordingSockets : public platform::Sockets {
public:
    int Startup() override;
    void Cleanup() override;
    platform::SocketHandle OpenTcp(int& error) override { return real().OpenTcp(error); }
    bool SetNonBlocking(platform::SocketHandle s, bool on, int& error) override
    {
        return real().SetNonBlocking(s, on, error);
    }
    bool Bind(platform::SocketHandle s, const platform::Ipv4Endpoint& e, int& error) override
    {
        return real().Bind(s, e, error);
    }
    bool Listen(platform::SocketHandle s, int backlog, int& error) override { return real().Listen(s, backlog, error); }
    platform::SocketHandle Accept(platform::SocketHandle l, platform::Ipv4Endpoint& peer, int& error) override
    {
        ++acceptCalls_;
        if (int failure = acceptFailure_.load()) {
            error = failure;
            return platform::kInvalidSocket;
        }
        platform::SocketHandle s = real().Accept(l, peer, error);
        if (s != platform::kInvalidSocket) ++accepts_;
        return s;
    }
    bool Connect(platform::SocketHandle s, const platform::Ipv4Endpoint& e, int& error) override
    {
        return real().Connect(s, e, error);
    }
    bool ResolveHost(const std::string& host, uint32_t& address, int& error) override
    {
        return real().ResolveHost(host, address, error);
    }
    int64_t Send(platform::SocketHandle s, const void* data, size_t size, int& error) override;
    int64_t Receive(platform::SocketHandle s, void* data, size_t size, int& error) override;
    bool BytesWaiting(platform::SocketHandle s, int& count, int& error) override
    {
        return real().BytesWaiting(s, count, error);
    }
    int Poll(std::vector<platform::PollEntry>& entries, int timeoutMs, int& error) override
    {
        ++pollCalls_;
        return real().Poll(entries, timeoutMs, error);
    }
    void Close(platform::SocketHandle s) override { real().Close(s); }

    std::vector<uint8_t> SentOn(platform::SocketHandle s) const;
    // Connections taken from the listener so far.
    size_t Accepts() const { return accepts_.load(); }
    // Calls of accept, failed ones included.
    size_t AcceptCalls() const { return acceptCalls_.load(); }
    // From now on accept fails with this error, as without free descriptors
    // (0: accept works again).
    void FailAcceptsWith(int error) { acceptFailure_ = error; }
    int PollCalls() const { return pollCalls_.load(); }
    int ReceiveCalls() const { return receiveCalls_.load(); }
    int Startups() const { return startups_.load(); }
    int Cleanups() const { return cleanups_.load(); }
    // From now on a send takes at most this many bytes and the send after it
    // would block, as a socket whose buffer is full (0: no limit).
    void LimitSendsTo(size_t bytes) { sendLimit_ = bytes; }
    int WouldBlocks() const { return wouldBlocks_.load(); }

private:
    static platform::Sockets& real() { return platform::Seam<platform::Sockets>::Default(); }
    mutable std::mutex mutex_;
    std::map<platform::SocketHandle, std::vector<uint8_t>> sent_;
    std::atomic<int> receiveCalls_{0};
    std::atomic<size_t> accepts_{0};
    std::atomic<size_t> acceptCalls_{0};
    std::atomic<int> acceptFailure_{0};
    std::atomic<int> pollCalls_{0};
    std::atomic<int> startups_{0};
    std::atomic<int> cleanups_{0};
    std::atomic<size_t> sendLimit_{0};
    std::atomic<bool> blockNext_{false};
    std::atomic<int> wouldBlocks_{0};
};

// A plain blocking TCP peer for raw bytes, optionally bound to a source address.
class RawPeer {
public:
    explicit RawPeer(const std::string& source = std::string());
    ~RawPeer();
    bool Connect(uint16_t port, const std::string& destination = "127.0.0.1");
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // Waits until the other side closed the connection (or reset it).
    bool WaitClosed();
    // Reads what is there within a bounded wait; empty when nothing came.
    std::vector<uint8_t> ReadSome();
    int Handle() const { return socket_; }
    void Close();

private:
    int socket_ = -1;
};

// Runs passes of the core loop (and waits a little for the network between
// them) until the condition holds; false if it never did. With a clock, each
// pass first moves it by stepMs, so that tasks with intervals come due.
bool PumpUntil(const std::function<bool()>& condition, qvtest::FakePerformanceClock* clock = nullptr, int64_t stepMs = 10,
               int maxPasses = 3000);
// A number of passes, for the things that must not happen.
void PumpPasses(int passes, qvtest::FakePerformanceClock* clock = nullptr, int64_t stepMs = 10);

// The framed bytes of one datagram as the given sender would put them out.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, int flags);
std::vector<uint8_t> Frame(const std::string& payload, int flags);
// A datagram header alone, with whatever values a case needs.
std::vector<uint8_t> Header(uint8_t sign, uint8_t flags, int32_t size, uint16_t checksum);
// The pieces one after the other.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);

// The bytes of a memory file, and a rewound memory file of bytes.
std::vector<uint8_t> BytesOf(const MemoryFile& file);
IntrusivePtr<MemoryFile> FileOf(const std::vector<uint8_t>& bytes);

}  // namespace protocol_test
