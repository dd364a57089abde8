#pragma once
// Drives one NetClient over a non-blocking socket: connects (the launcher) or
// wraps a socket the agent's server accepted, reads what arrives, flushes what
// is queued and watches the socket for errors. A connecting client is polled
// by its own core task every 10 ms, or by a thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/Task.h"
#include "core/protocol/NetClient.h"
#include "platform/Sockets.h"

class SocketClient;

// Polls its SocketClient from the core task loop.
class ClientTask : public Task {
public:
    ClientTask(SocketClient* client, uint16_t port);
    void Update() override;
    // The client is going: the task, dropped at the next pass, polls nothing more.
    void Detach() { client_ = nullptr; }

private:
    SocketClient* client_;
    platform::SocketSet sockets_;
};

class SocketClient {
public:
    static constexpr int32_t kScratchCapacity = 64 * 1024;
    static constexpr int64_t kTaskInterval = 10;

    // Connects to host:port, blocking until connected. On failure the object
    // exists without a NetClient and counts as closed.
    SocketClient(const std::string& host, uint16_t port, bool threaded);
    // An accepted connection, polled by its server.
    static std::shared_ptr<SocketClient> FromAccepted(const NetClientPtr& client);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // One pass: keep-alive and time-out, then read what arrived and flush
    // what is queued. True when something was read or flushed.
    bool Poll(platform::SocketSet& sockets, int timeoutMs);
    bool Receive();
    bool Flush();
    // Stores and logs the error; false for a would-block, which is no error.
    bool CheckSocketError(int error);
    bool IsClosed() const;

    const NetClientPtr& GetNetClient() const { return client_; }
    int GetLastSocketError() const { return lastSocketError_; }

private:
    SocketClient();
    void ThreadProc();

    int lastSocketError_ = 0;
    NetClientPtr client_;
    std::atomic<bool> running_{false};
    bool ownsWinsock_ = false;
    IntrusivePtr<MemoryFile> scratch_;
    IntrusivePtr<ClientTask> task_;
    std::thread thread_;
};

using SocketClientPtr = std::shared_ptr<SocketClient>;
