#include "agent/SocketServer.h"

#include <chrono>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/protocol/NetClock.h"
#include "core/protocol/Winsock.h"

namespace {

void AddStatistics(NetClient::Statistics& total, const NetClient::Statistics& more)
{
    total.datagramsSent += more.datagramsSent;
    total.datagramsReceived += more.datagramsReceived;
    total.bytesSent += more.bytesSent;
    total.bytesReceived += more.bytesReceived;
}

}  // namespace

SocketServer::ServerTask::ServerTask(SocketServer* server, uint16_t port)
    : Task("SocketServer. Port: " + std::to_string(port)), server_(server)
{
}

void SocketServer::ServerTask::Update()
{
    server_->AcceptConnection();
    server_->DropDisconnected();
    server_->PollClients();
    server_->PrintStatistics();
}

SocketServer::SocketServer() = default;

bool SocketServer::start(uint16_t port, bool threaded)
{
    if (running_.load()) return false;
    if (!WinsockStartup()) return false;

    platform::Sockets& sockets = platform::GetSockets();
    int error = 0;
    platform::SocketHandle listener = sockets.OpenTcp(error);
    if (listener == platform::kInvalidSocket) {
        LOG_ERROR << "SocketServer::start: Error occurred while opening socket: " << static_cast<int32_t>(error);
        WinsockShutdown();
        return false;
    }
    platform::Ipv4Endpoint local;
    local.address = platform::kInetAddrAny;
    local.port = port;
    if (!sockets.SetNonBlocking(listener, true, error) || !sockets.Bind(listener, local, error)) {
        sockets.Close(listener);
        LOG_ERROR << "SocketServer::start: Error occurred while binding.";
        WinsockShutdown();
        return false;
    }
    if (!sockets.Listen(listener, kListenBacklog, error)) {
        sockets.Close(listener);
        LOG_ERROR << "SocketServer::start: Error occurred while listening.";
        WinsockShutdown();
        return false;
    }
    listener_ = listener;
    port_ = port;
    // The periodic steps count from the start, so the first statistics line
    // comes an hour after it.
    lastDump_ = lastRemovalCheck_ = lastStatistics_ = GetNetClockMs();
    running_.exchange(true);
    if (threaded) {
        acceptThread_ = std::thread(&SocketServer::AcceptThreadProc, this);
        processThread_ = std::thread(&SocketServer::ProcessThreadProc, this);
    } else {
        task_ = new ServerTask(this, port);
        Singleton<Core>::Instance()->GetTaskList().Add(task_.get(), 0);
    }
    LOG_INFO << "Server started. Listening port " << static_cast<int32_t>(port);
    ConnectTrust("127.0.0.1");
    return true;
}

void SocketServer::ConnectTrust(const std::string& address)
{
    trusted_.insert(platform::InetAddr(address));
    LOG_INFO << "ConnectTrust: ip: " << address;
}

void SocketServer::SetDump(const std::string& path, int intervalMs)
{
    platform::ScopedRecursiveLock lock(dumpLock_);
    dumpPath_ = path;
    dumpInterval_ = intervalMs;
}

bool SocketServer::AcceptConnection()
{
    if (!onConnect_) {
        LOG_ERROR << "SocketServer::AcceptConnection: OnConnect handler is not specified";
        return false;
    }
    platform::Sockets& sockets = platform::GetSockets();
    platform::Ipv4Endpoint peer;
    int error = 0;
    platform::SocketHandle socket = sockets.Accept(listener_, peer, error);
    if (socket == platform::kInvalidSocket) return false;
    const std::string text = platform::InetNtoa(peer.address);

    const bool trusted = trusted_.count(peer.address) != 0;
    if (trustedOnly_ && !trusted) {
        LOG_WARNING << "SocketServer::AcceptConnection: Untrusted connect rejected: " << text;
        sockets.Close(socket);
        return false;
    }
    if (!history_.CheckConnect(peer.address, trusted)) {
        // A banned peer is refused without a line, so a flood cannot fill the log.
        if (history_.GetBanRemaining(peer.address) == 0)
            LOG_WARNING << "SocketServer::AcceptConnection: Repetitive connect rejected: " << text;
        sockets.Close(socket);
        return false;
    }
    if (acceptCheck_ && !acceptCheck_(*this, socket, peer)) {
        LOG_WARNING << "SocketServer::AcceptConnection: Connection rejected: " << text;
        sockets.Close(socket);
        return false;
    }
    NetClientPtr client = onConnect_(*this, socket, peer);
    if (!client) {
        sockets.Close(socket);
        return false;
    }
    platform::ScopedRecursiveLock lock(clientsLock_);
    clients_[client->GetId()] = SocketClient::FromAccepted(client);
    if (logFlags_ & kLogAccepted)
        LOG_INFO << "SocketServer::AcceptConnection: Client connected: " << text
                 << ", total: " << static_cast<uint64_t>(clients_.size());
    return true;
}

void SocketServer::DropDisconnected() { DropDisconnected(false); }

void SocketServer::DropDisconnected(bool force)
{
    const int64_t now = GetNetClockMs();
    if (!force && now - lastRemovalCheck_ < kRemovalCheckMs) return;
    // A busy lock (the other thread of the thread mode) waits for a later pass.
    if (!clientsLock_.TryLock()) return;
    lastRemovalCheck_ = now;

    std::vector<int64_t> removed;
    for (auto& entry : clients_) {
        if (!entry.second->IsClosed()) continue;
        removed.push_back(entry.first);
        const NetClientPtr& client = entry.second->GetNetClient();
        if (!client) continue;
        AddStatistics(totals_, client->GetStatistics());
        if (logFlags_ & kLogRemoved)
            LOG_INFO << "* SocketServer: client disconnected. IP: " << client->GetIP() << ", ID: " << entry.first;
        if (onDisconnect_) onDisconnect_(*this, client);
    }
    for (int64_t id : removed) clients_.erase(id);
    if (!removed.empty() && (logFlags_ & kLogClientCount))
        LOG_INFO << "* SocketServer: client count: " << static_cast<uint64_t>(clients_.size());
    clientsLock_.Unlock();
}

void SocketServer::PollClients()
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    for (auto& entry : clients_)
        if (!entry.second->IsClosed()) entry.second->Poll(sockets_, 0);
}

void SocketServer::PrintStatistics()
{
    const int64_t now = GetNetClockMs();
    if (dumpLock_.TryLock()) {
        if (dumpInterval_ > 0 && now - lastDump_ >= dumpInterval_) {
            lastDump_ = now;
            std::map<uint32_t, int> active;
            {
                platform::ScopedRecursiveLock lock(clientsLock_);
                for (auto& entry : clients_)
                    if (!entry.second->IsClosed()) ++active[entry.second->GetNetClient()->GetAddress()];
            }
            history_.Dump(dumpPath_, active);
        }
        dumpLock_.Unlock();
    }

    if (now - lastStatistics_ < statisticsInterval_) return;
    if (!clientsLock_.TryLock()) return;
    lastStatistics_ = now;
    int64_t sendBytes = 0;
    int64_t incomingBytes = 0;
    int64_t datagrams = 0;
    for (auto& entry : clients_) {
        if (entry.second->IsClosed()) continue;
        NetClient::QueueStats queue = entry.second->GetNetClient()->GetQueueStats();
        sendBytes += queue.pendingSendBytes;
        incomingBytes += queue.queuedBytes;
        datagrams += queue.queuedDatagrams;
    }
    const uint64_t count = clients_.size();
    clientsLock_.Unlock();
    LOG_INFO << "* SocketServer: clients: " << count << ", queue: outcoming: " << sendBytes / 1024
             << "K, incoming: " << incomingBytes / 1024 << "K (" << datagrams << ")";
}

bool SocketServer::PopReceived(NetClientPtr& client, NetDatagramPtr& datagram)
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    if (clients_.empty()) return false;
    for (auto it = clients_.upper_bound(cursor_); it != clients_.end(); ++it) {
        cursor_ = it->first;
        client = it->second->GetNetClient();
        if (!client) continue;
        datagram = client->PopIncoming();
        if (datagram) return true;
    }
    cursor_ = 0;
    return false;
}

NetClientPtr SocketServer::FindClient(int64_t id)
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    auto it = clients_.find(id);
    return it == clients_.end() ? NetClientPtr() : it->second->GetNetClient();
}

bool SocketServer::SetDatagram(int64_t id, const NetDatagramPtr& datagram, int flags)
{
    NetClientPtr client = FindClient(id);
    if (!client) {
        LOG_WARNING << "SocketServer::SetDatagram: unknown id: " << id;
        return false;
    }
    return client->Send(datagram, flags);
}

bool SocketServer::Disconnect(int64_t id)
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    auto it = clients_.find(id);
    if (it == clients_.end() || !it->second->GetNetClient()) return false;
    SocketClient& socketClient = *it->second;
    NetClient& client = *socketClient.GetNetClient();
    // The owner has given this peer up: what it sent after the request that
    // ended it is never handed out (it could still register or ask for work
    // until the next removal check otherwise).
    while (client.PopIncoming()) {
    }
    if (client.GetState() == NetClient::kStateOpen) {
        client.SetState(NetClient::kStateClosing);
        platform::SocketSet sockets;
        for (int i = 0; i < kDisconnectFlushPasses && !socketClient.IsClosed() && client.HasOutgoingData(); ++i)
            socketClient.Poll(sockets, 0);
    }
    return true;
}

size_t SocketServer::GetClientCount()
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    return clients_.size();
}

void SocketServer::AcceptThreadProc()
{
    // The listener's readiness stands in for the accept event.
    std::vector<platform::PollEntry> entries(1);
    while (running_.load()) {
        entries[0].socket = listener_;
        entries[0].wantRead = true;
        int error = 0;
        if (platform::GetSockets().Poll(entries, 100, error) > 0 && entries[0].readable) AcceptConnection();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SocketServer::ProcessThreadProc()
{
    while (running_.load()) {
        DropDisconnected();
        PollClients();
        PrintStatistics();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SocketServer::~SocketServer()
{
    const bool wasRunning = running_.exchange(false);
    if (task_) {
        // After the core has gone at exit there is no list left to leave.
        if (!Singleton<Core>::IsDestroyed()) Singleton<Core>::Instance()->GetTaskList().Remove(task_.get());
        task_.reset();
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    if (processThread_.joinable()) processThread_.join();
    {
        platform::ScopedRecursiveLock lock(clientsLock_);
        for (auto& entry : clients_)
            if (entry.second->GetNetClient()) entry.second->GetNetClient()->SetState(NetClient::kStateClosed);
    }
    DropDisconnected(true);
    // Winsock's cleanup would close it on Windows; here it must be closed.
    if (listener_ != platform::kInvalidSocket) platform::GetSockets().Close(listener_);
    listener_ = platform::kInvalidSocket;
    if (wasRunning) {
        LOG_INFO << "SocketServer::~SocketServer: " << NetClient::TrafficText(totals_);
        WinsockShutdown();
    }
}
