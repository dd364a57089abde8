#pragma once
// The state of one protocol connection, on either side: socket, peer, the
// framed bytes waiting to go out, the bytes received and not yet cut into
// datagrams, the received datagrams, keep-alive, receive time-out and traffic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/Mutex.h"
#include "core/protocol/NetDatagram.h"
#include "platform/Sockets.h"

class NetClient {
public:
    enum State : int {
        kStateOpen = 0,
        kStateClosed = 2,
        kStateClosing = 3,  // after bad data: closed once nothing is left to send
    };

    struct Statistics {
        int32_t datagramsSent = 0;
        int32_t datagramsReceived = 0;
        int64_t bytesSent = 0;
        int64_t bytesReceived = 0;
    };

    struct QueueStats {
        int64_t pendingSendBytes = 0;
        int32_t queuedDatagrams = 0;
        int64_t queuedBytes = 0;
    };

    static constexpr int32_t kBufferCapacity = 32 * 1024;
    // A peer may send faster than its owner takes datagrams out (the agent
    // takes one per loop pass): past these the socket is not read until the
    // queue has drained, so TCP holds the peer back instead of our memory
    // growing. No request pattern of ours comes near them.
    static constexpr int32_t kMaxQueuedDatagrams = 256;
    static constexpr int64_t kMaxQueuedBytes = 1 << 20;
    // A peer that reads nothing would make the send buffer grow for ever;
    // past this much waiting the connection is given up as a failed one.
    static constexpr int64_t kMaxPendingSendBytes = 1 << 20;

    NetClient(platform::SocketHandle socket, const platform::Ipv4Endpoint& address, int64_t id);
    ~NetClient();
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    bool Send(const NetDatagramPtr& datagram, int flags);
    IntrusivePtr<MemoryFile> TakeOutgoingData();
    // Puts bytes the socket did not take back in front of what was queued
    // since, so that they go first at the next writable pass.
    void ReturnUnsentData(const uint8_t* data, int32_t count);
    bool HasOutgoingData();
    bool HasIncoming();
    // The queue holds as much as its owner should have waiting.
    bool IsIncomingFull();
    NetDatagramPtr PopIncoming();
    bool SetIncomingData(const uint8_t* data, int32_t length);
    void CheckAlive();

    int GetState() const { return state_.load(); }
    void SetState(int state) { state_.store(state); }
    platform::SocketHandle GetSocket() const { return socket_; }
    int64_t GetId() const { return id_; }
    std::string GetIP() const;
    uint16_t GetPort() const { return address_.port; }
    uint32_t GetAddress() const { return address_.address; }

    void SetReceiveTimeout(int64_t ms) { receiveTimeout_.store(ms); }
    void SetKeepAliveInterval(int64_t ms) { keepAliveInterval_.store(ms); }
    int64_t GetReceiveTimeout() const { return receiveTimeout_.load(); }
    int64_t GetKeepAliveInterval() const { return keepAliveInterval_.load(); }

    int64_t GetLastReceive() const { return lastReceive_.load(); }
    int64_t GetLastFlush() const { return lastFlush_.load(); }
    int64_t GetLastSend() const { return lastSend_.load(); }
    void SetLastFlush(int64_t ms) { lastFlush_.store(ms); }

    QueueStats GetQueueStats();
    Statistics GetStatistics();
    std::string GetTrafficText();
    void ResetStatistics();

    static std::string TrafficText(const Statistics& statistics);

private:
    platform::SocketHandle socket_;
    platform::Ipv4Endpoint address_;
    std::atomic<int> state_{kStateOpen};
    int64_t id_;
    std::atomic<int64_t> receiveTimeout_{0};
    std::atomic<int64_t> keepAliveInterval_{0};
    Statistics statistics_;
    std::atomic<int64_t> lastReceive_{0};
    std::atomic<int64_t> lastFlush_{0};
    std::atomic<int64_t> lastSend_{0};
    IntrusivePtr<MemoryFile> sendBuffer_;
    IntrusivePtr<MemoryFile> receiveBuffer_;
    NetDatagramQueue incoming_;
    int64_t incomingBytes_ = 0;  // NetDatagram::size summed over the queue
    Mutex sendLock_;
    Mutex receiveLock_;
};

using NetClientPtr = std::shared_ptr<NetClient>;
