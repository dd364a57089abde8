#pragma once
// The agent's command server: the launchers' side of the agent command
// protocol on port 12101. It registers launchers, hands their check and
// download requests to the torrent manager, pushes each download's status
// once a second to the launcher that asked for it, watches for idleness,
// runs the hourly self-update check and turns restart requests into a
// shutdown. Its periodic work is the core task "CommandServer".
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "agent/Connector.h"
#include "agent/SocketServer.h"
#include "agent/TorrentManager.h"
#include "core/BaseFile.h"
#include "core/protocol/AgentProtocol.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/NetClient.h"
#include "core/sigslot.h"

class Server : public sigslot::has_slots {
public:
    static constexpr int kStartAttempts = 3;
    static constexpr uint32_t kStartPauseMs = 500;
    static constexpr int64_t kReceiveTimeoutMs = 20000;
    static constexpr int64_t kKeepAliveMs = kReceiveTimeoutMs / 2;
    static constexpr int64_t kSelfUpdateIntervalMs = 3600000;
    static constexpr int64_t kRateLineIntervalMs = 120000;
    static constexpr int64_t kBroadcastIntervalMs = 1000;
    static constexpr int64_t kIdleAfterMs = 30000;
    static constexpr int kLauncherKind = 4;

    // Starts listening (three attempts); a server that cannot start asks the
    // core to shut down.
    Server();
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool IsRunning() const { return socketServer_.IsRunning(); }

    // One pass of the periodic work.
    void Update();
    // False drops the client.
    bool ProcessData(const NetClientPtr& client, const IntrusivePtr<DataGram>& message);

    bool OnClientRegister(const NetClientPtr& client, MemoryFile& body);
    bool OnTaskCheck(const NetClientPtr& client, MemoryFile& body);
    bool OnTaskDownload(const NetClientPtr& client, MemoryFile& body);
    bool OnWaitForInstance(const NetClientPtr& client, MemoryFile& body);

    NetClientPtr OnConnect(SocketServer& server, platform::SocketHandle socket, const platform::Ipv4Endpoint& address);
    void OnDisconnect(SocketServer& server, const NetClientPtr& client);

    bool SendData(int64_t socketId, const DataGram& message, int flags);
    bool SendRequestResult(int64_t socketId, const Agent::cmdRequestResult& result);

    void CollectTaskStatus(std::list<Agent::TaskStatus>& statuses);
    bool BroadcastTaskStatus();
    bool IsIdle();

    // The torrent manager's signals: a torrent finished; the list must be saved.
    void OnItemChanged(TorrentManager::ItemPtr item);
    void save_items();
    // Start-up's part: re-adds the saved downloads.
    static void load_items();
    // Fetches and swaps in a newer agent; may ask for a restart.
    static void check_self_update();

    void DetachHandlers();

    Connector::Holder& GetConnectors() { return holder_; }
    const std::set<std::string>& GetInstanceNames() const { return instanceNames_; }
    SocketServer& GetSocketServer() { return socketServer_; }

private:
    bool ReadRecordChecked(const NetClientPtr& client, MemoryFile& body, const char* nameText);

    SocketServer socketServer_;
    Connector::Holder holder_;
    std::set<std::string> instanceNames_;

    bool firstPass_ = true;
    int64_t lastSelfUpdateCheck_ = 0;
    int64_t lastRateLine_ = 0;
    int64_t lastBroadcast_ = 0;
    int64_t idleSince_ = 0;
    TaskPtr task_;
};

// The URL lies on the update server: the build's base address, then a path.
bool IsUpdateServerUrl(const std::string& url);
// The registration's token is ours: made with the registration key in this or
// the previous minute.
bool CheckTrustingData(const Agent::cmdClientRegister& record);
// Switches a download on or off; switching on a torrent that lacks pieces (or
// is being checked) removes the folder's completion marker and, without
// administrator rights, asks for an elevated restart.
void EnableItemDownload(const TorrentManager::ItemPtr& item, bool enable);
