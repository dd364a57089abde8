#pragma once
// The agent's listening server: takes connections on one port, filters the
// peers (a trusted set and a connect history with a temporary ban), wraps each
// accepted socket in a NetClient and a SocketClient, polls them all from one
// core task (or two threads of its own), hands received datagrams to its owner
// one at a time in turn across the clients, and keeps traffic totals.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/ConnectHistory.h"
#include "core/Task.h"
#include "core/protocol/NetClient.h"
#include "core/protocol/SocketClient.h"
#include "platform/RecursiveLock.h"
#include "platform/Sockets.h"

class SocketServer {
public:
    using ConnectHandler =
        std::function<NetClientPtr(SocketServer&, platform::SocketHandle, const platform::Ipv4Endpoint&)>;
    using AcceptCheck = std::function<bool(SocketServer&, platform::SocketHandle, const platform::Ipv4Endpoint&)>;
    using DisconnectHandler = std::function<void(SocketServer&, const NetClientPtr&)>;

    enum LogFlag : uint16_t {
        kLogAccepted = 1,
        kLogRemoved = 2,
        kLogClientCount = 4,
    };

    static constexpr int kListenBacklog = 20;
    static constexpr const char* kListenAddress = "127.0.0.1";
    static constexpr int64_t kRemovalCheckMs = 1000;
    static constexpr int64_t kStatisticsMs = 3600000;
    static constexpr int kDisconnectFlushPasses = 10;
    // Connections held at most, and never more than a quarter of the process's
    // descriptors (the rest stay for the torrents, the log and the downloads).
    // At the limit the oldest connection that has not sent a whole datagram
    // makes room for the newcomer (a launcher registers as soon as it
    // connects), so idle connections can neither crowd a launcher out nor use
    // up the descriptors.
    static constexpr size_t kMaxClients = 256;
    static constexpr size_t kDescriptorShare = 4;
    // After a failing accept (no descriptor left) the listener is left alone
    // this long: the connection stays queued, and retrying at once would spin.
    static constexpr int64_t kAcceptRetryMs = 1000;

    class ServerTask : public Task {
    public:
        ServerTask(SocketServer* server, uint16_t port);
        void Update() override;

    private:
        SocketServer* server_;
    };

    SocketServer();
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    bool start(uint16_t port, bool threaded);
    bool IsRunning() const { return running_.load(); }
    void ConnectTrust(const std::string& address);

    bool AcceptConnection();
    void DropDisconnected();
    void PollClients();
    void PrintStatistics();
    bool PopReceived(NetClientPtr& client, NetDatagramPtr& datagram);
    NetClientPtr FindClient(int64_t id);
    bool SetDatagram(int64_t id, const NetDatagramPtr& datagram, int flags);
    bool Disconnect(int64_t id);

    void SetConnectHandler(ConnectHandler handler) { onConnect_ = std::move(handler); }
    void SetAcceptCheck(AcceptCheck check) { acceptCheck_ = std::move(check); }
    void SetDisconnectHandler(DisconnectHandler handler) { onDisconnect_ = std::move(handler); }
    void SetLogFlags(uint16_t flags) { logFlags_ = flags; }
    void SetTrustedOnly(bool trustedOnly) { trustedOnly_ = trustedOnly; }
    void SetClientLimit(size_t limit) { clientLimit_ = limit; }
    // The connect history is written to path every intervalMs (0: never).
    void SetDump(const std::string& path, int intervalMs);

    uint16_t GetPort() const { return port_; }
    ConnectHistory& GetHistory() { return history_; }
    NetClient::Statistics GetTotals() const { return totals_; }
    size_t GetClientCount();

private:
    // What one poll of all the sockets found, kept between passes so that a
    // pass allocates nothing. all: the poll itself failed, so every client is
    // polled.
    struct Readiness {
        enum Mark : uint8_t { kUnwatched = 0, kQuiet = 1, kReady = 2 };
        bool listener = false;
        bool all = false;
        std::vector<uint8_t> marks;  // by socket handle
        Mark Of(platform::SocketHandle socket) const;
    };
    const Readiness& WatchSockets(int timeoutMs, bool withListener);
    // A pass over the clients that leaves the quiet ones to their keep-alive
    // and time-out check.
    void PollClients(const Readiness& ready);
    void DropDisconnected(bool force);
    // False when the limit is reached and every client has spoken.
    bool MakeRoomForClient();
    // A removed client's totals, log line and disconnect handler.
    void ForgetClient(int64_t id, SocketClient& client);
    void AcceptThreadProc();
    void ProcessThreadProc();

    ConnectHandler onConnect_;
    AcceptCheck acceptCheck_;
    DisconnectHandler onDisconnect_;
    uint16_t logFlags_ = kLogAccepted | kLogRemoved | kLogClientCount;
    uint16_t port_ = 0;
    bool trustedOnly_ = false;
    size_t clientLimit_ = kMaxClients;
    bool limitReported_ = false;
    bool acceptFailing_ = false;
    int64_t acceptRetryAt_ = 0;
    ConnectHistory history_;
    std::set<uint32_t> trusted_;
    NetClient::Statistics totals_;
    int64_t statisticsInterval_ = kStatisticsMs;
    std::map<int64_t, SocketClientPtr> clients_;
    int64_t cursor_ = 0;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::string dumpPath_;
    int dumpInterval_ = 0;
    int64_t lastDump_ = 0;
    int64_t lastRemovalCheck_ = 0;
    int64_t lastStatistics_ = 0;
    platform::SocketSet sockets_;
    std::vector<platform::PollEntry> watched_;
    Readiness ready_;
    platform::RecursiveLock clientsLock_;
    platform::RecursiveLock dumpLock_;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;
    std::thread processThread_;
    IntrusivePtr<ServerTask> task_;
};
