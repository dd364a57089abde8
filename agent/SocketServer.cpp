/*
 * Runs the agent's loopback listener and the connections taken from it, each kept in clients_
 * under its client's id until a removal check finds it closed. A pass looks at the sockets,
 * accepts, drops closed clients, polls the rest and prints statistics; it runs either as a core
 * task or split over two threads. Received datagrams wait in their clients until the owner takes
 * them with PopReceived, and replies go out through SetDatagram. clientsLock_ guards the map and
 * is recursive, because the disconnect handler is called with it held. The connect handler must be
 * set before a connection can be accepted.
 */
#include "agent/SocketServer.h"

#include <algorithm>
#include <chrono>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/protocol/NetClock.h"
#include "core/protocol/Winsock.h"

namespace {

// Asks for readability alone. Pending output is found by asking the client itself, in PollClients,
// so a writable socket never ends a wait early.
platform::PollEntry ReadEntry(platform::SocketHandle socket)
{
    platform::PollEntry entry;
    entry.socket = socket;
    entry.wantRead = true;
    return entry;
}

void AddStatistics(NetClient::Statistics& total, const NetClient::Statistics& more)
{
    total.datagramsSent += more.datagramsSent;
    total.datagramsReceived += more.datagramsReceived;
    total.bytesSent += more.bytesSent;
    total.bytesReceived += more.bytesReceived;
}

}  // namespace

// The server pointer is borrowed: the server's destructor takes the task off the core's list
// before its own members go.
SocketServer::ServerTask::ServerTask(SocketServer* server, uint16_t port)
    : Task("SocketServer. Port: " + std::to_string(port)), server_(server)
{
}

void SocketServer::ServerTask::Update()
{
    // One look at every socket instead of a call per socket each pass: a
    // failing accept costs the kernel a socket it makes and frees again.
    const Readiness& ready = server_->WatchSockets(0, true);
    // At most one connection is taken per pass. Since the look came before it, the new client's
    // socket has no mark, and PollClients polls it in this same pass.
    if (ready.listener) server_->AcceptConnection();
    server_->DropDisconnected();
    server_->PollClients(ready);
    server_->PrintStatistics();
}

SocketServer::SocketServer() = default;

// Opens, binds and listens, then picks the driver: two threads or a core task. Each failure after
// WinsockStartup undoes it with WinsockShutdown, and the member listener_ is set only once
// listening works, so a failed start leaves the object ready for another attempt. Returns false if
// the server is already running.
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
    // Every peer served is on this machine (the trusted set holds 127.0.0.1
    // alone): listening on loopback keeps the port closed to the network, so no
    // remote peer ever reaches the accept step.
    platform::Ipv4Endpoint local;
    local.address = platform::InetAddr(kListenAddress);
    local.port = port;
    // Non-blocking comes first because the accept step runs inside the core task, where waiting
    // for a peer would hold up the pass.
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
    // Must precede the threads: both loops test running_ and would end at once if it were still
    // false.
    running_.exchange(true);
    if (threaded) {
        acceptThread_ = std::thread(&SocketServer::AcceptThreadProc, this);
        processThread_ = std::thread(&SocketServer::ProcessThreadProc, this);
    } else {
        // task_ keeps a reference so that the destructor can find the task again and remove it.
        task_ = new ServerTask(this, port);
        Singleton<Core>::Instance()->GetTaskList().Add(task_.get(), 0);
    }
    LOG_INFO << "Server started. Listening port " << static_cast<int32_t>(port);
    ConnectTrust("127.0.0.1");
    return true;
}

// Membership matters in two places: with trustedOnly_ set, other peers are refused, and the
// connect history is told whether the peer is trusted.
void SocketServer::ConnectTrust(const std::string& address)
{
    trusted_.insert(platform::InetAddr(address));
    LOG_INFO << "ConnectTrust: ip: " << address;
}

// The lock keeps path and interval together, as PrintStatistics may be reading them on another
// thread.
void SocketServer::SetDump(const std::string& path, int intervalMs)
{
    platform::ScopedRecursiveLock lock(dumpLock_);
    dumpPath_ = path;
    dumpInterval_ = intervalMs;
}

// Takes one connection through the filters in turn: trust, connect history, the owner's check,
// room, and last the connect handler. Every refusal after the accept closes the socket here, so
// neither the check nor a handler that returns null may close it itself. Returns true only when a
// client was added.
bool SocketServer::AcceptConnection()
{
    // Tested before the accept, so without a handler the connection stays in the listener's queue.
    if (!onConnect_) {
        LOG_ERROR << "SocketServer::AcceptConnection: OnConnect handler is not specified";
        return false;
    }
    const int64_t now = GetNetClockMs();
    // After a failure at 5000 ms, passes up to 5999 return here and the one at 6000 tries again.
    if (acceptFailing_ && now < acceptRetryAt_) return false;
    platform::Sockets& sockets = platform::GetSockets();
    platform::Ipv4Endpoint peer;
    int error = 0;
    platform::SocketHandle socket = sockets.Accept(listener_, peer, error);
    if (socket == platform::kInvalidSocket) {
        // Would-block only means that no one is waiting, so it starts no pause. It does not clear
        // acceptFailing_ either: only a successful accept does, so a run of failures gives a
        // single warning.
        if (!platform::IsWouldBlock(error)) {
            if (!acceptFailing_)
                LOG_WARNING << "SocketServer::AcceptConnection: accept failed: winsock error #"
                            << static_cast<int32_t>(error) << ", next attempt in " << kAcceptRetryMs << " ms";
            acceptFailing_ = true;
            acceptRetryAt_ = now + kAcceptRetryMs;
        }
        return false;
    }
    acceptFailing_ = false;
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
    // Comes after the filters because making room can evict a client, and a peer that is refused
    // anyway must not cost another its place.
    if (!MakeRoomForClient()) {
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

// Removes closed clients at most once per kRemovalCheckMs: after a check at 5000 ms, a pass at
// 5999 does nothing and one at 6000 checks. force skips the interval but not the lock attempt, so
// the destructor calls it only after joining the threads.
void SocketServer::DropDisconnected(bool force)
{
    const int64_t now = GetNetClockMs();
    if (!force && now - lastRemovalCheck_ < kRemovalCheckMs) return;
    // A busy lock (the other thread of the thread mode) waits for a later pass.
    if (!clientsLock_.TryLock()) return;
    // Set only once the lock is held, so a pass that found it busy does not use up the interval.
    lastRemovalCheck_ = now;

    std::vector<int64_t> removed;
    for (auto& entry : clients_) {
        if (!entry.second->IsClosed()) continue;
        // Erasing waits until the loop is over, which keeps the iteration valid and lets the
        // disconnect handler still find the client by its id.
        removed.push_back(entry.first);
        ForgetClient(entry.first, *entry.second);
    }
    for (int64_t id : removed) clients_.erase(id);
    if (!removed.empty() && (logFlags_ & kLogClientCount))
        LOG_INFO << "* SocketServer: client count: " << static_cast<uint64_t>(clients_.size());
    clientsLock_.Unlock();
}

void SocketServer::ForgetClient(int64_t id, SocketClient& socketClient)
{
    const NetClientPtr& client = socketClient.GetNetClient();
    if (!client) return;
    // Counters are added only as a client leaves, so totals_ does not include connections that are
    // still held.
    AddStatistics(totals_, client->GetStatistics());
    if (logFlags_ & kLogRemoved)
        LOG_INFO << "* SocketServer: client disconnected. IP: " << client->GetIP() << ", ID: " << id;
    if (onDisconnect_) onDisconnect_(*this, client);
}

// True if the newcomer fits, evicting at most one client when the limit is reached. Eviction goes
// through ForgetClient, so the totals and the disconnect handler see it like any other removal.
bool SocketServer::MakeRoomForClient()
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    // The smaller bound wins: with clientLimit_ at 256, a process allowed 1024 handles gets 256
    // clients, one allowed 512 gets 128.
    const size_t limit = std::min(clientLimit_, platform::OpenHandleLimit() / kDescriptorShare);
    if (clients_.size() < limit) {
        // Rearms the warning, so each new spell at the limit is logged once instead of at every
        // connection.
        limitReported_ = false;
        return true;
    }
    if (!limitReported_) {
        LOG_WARNING << "SocketServer::AcceptConnection: client limit reached: " << static_cast<uint64_t>(limit)
                    << ", silent clients make room";
        limitReported_ = true;
    }
    // The oldest first; one that is closed already goes as well. It leaves at
    // once, so its descriptor is free before the next one is taken.
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        const NetClientPtr& client = it->second->GetNetClient();
        // Passes over an open client that has received something; a last-receive time of 0 marks
        // one that has not.
        if (client && !it->second->IsClosed() && client->GetLastReceive() != 0) continue;
        if (client) client->SetState(NetClient::kStateClosed);
        ForgetClient(it->first, *it->second);
        clients_.erase(it);
        return true;
    }
    return false;
}

// Polls every open client without a look first, so it depends on no earlier WatchSockets call.
void SocketServer::PollClients()
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    for (auto& entry : clients_)
        if (!entry.second->IsClosed()) entry.second->Poll(sockets_, 0);
}

SocketServer::Readiness::Mark SocketServer::Readiness::Of(platform::SocketHandle socket) const
{
    // A handle outside the table counts as unwatched, which PollClients treats as a reason to
    // poll, not to skip.
    if (socket < 0 || static_cast<size_t>(socket) >= marks.size()) return kUnwatched;
    return static_cast<Mark>(marks[static_cast<size_t>(socket)]);
}

// Polls the open clients' sockets, and the listener on request, in one call and records the result
// by handle. The reference returned is to ready_, which the next call overwrites. A timeout of 0
// only looks; a positive one also paces the caller's loop.
const SocketServer::Readiness& SocketServer::WatchSockets(int timeoutMs, bool withListener)
{
    Readiness& ready = ready_;
    // Old marks must go: a handle number can be reused by a later connection, which would
    // otherwise inherit its predecessor's state.
    std::fill(ready.marks.begin(), ready.marks.end(), Readiness::kUnwatched);
    ready.listener = ready.all = false;
    std::vector<platform::PollEntry>& entries = watched_;
    entries.clear();
    withListener = withListener && listener_ != platform::kInvalidSocket;
    if (withListener) entries.push_back(ReadEntry(listener_));
    {
        // The lock covers only the gathering of handles, so other threads can use the clients
        // while the poll below waits.
        platform::ScopedRecursiveLock lock(clientsLock_);
        for (auto& entry : clients_) {
            if (entry.second->IsClosed()) continue;
            const platform::SocketHandle socket = entry.second->GetNetClient()->GetSocket();
            if (socket < 0) continue;
            // The table is indexed by handle, so handle 7 needs 8 entries. Growing it leaves
            // existing marks alone.
            if (static_cast<size_t>(socket) >= ready.marks.size()) ready.marks.resize(socket + 1, Readiness::kUnwatched);
            ready.marks[static_cast<size_t>(socket)] = Readiness::kQuiet;
            entries.push_back(ReadEntry(socket));
        }
    }
    int error = 0;
    if (entries.empty()) {
        // With nothing to poll the wait still has to happen, or the process thread would spin
        // while no client is connected.
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return ready;
    }
    // A failed look (no descriptors left, say) leaves every socket to its own call.
    if (platform::GetSockets().Poll(entries, timeoutMs, error) < 0) {
        ready.all = true;
        ready.listener = withListener;
        return ready;
    }
    for (const platform::PollEntry& entry : entries) {
        if (!entry.readable) continue;
        if (withListener && entry.socket == listener_)
            ready.listener = true;
        else
            ready.marks[static_cast<size_t>(entry.socket)] = Readiness::kReady;
    }
    return ready;
}

void SocketServer::PollClients(const Readiness& ready)
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    for (auto& entry : clients_) {
        SocketClient& socketClient = *entry.second;
        if (socketClient.IsClosed()) continue;
        NetClient& client = *socketClient.GetNetClient();
        // A client accepted since the look is polled as it always was.
        const bool quiet = !ready.all && ready.Of(client.GetSocket()) == Readiness::kQuiet;
        // Skipping the full poll needs all three: no input seen, an open state and nothing to
        // send. A client that is closing or has output queued is polled even when its socket is
        // quiet.
        if (quiet && client.GetState() == NetClient::kStateOpen && !client.HasOutgoingData()) {
            // Nothing to read or send: only the keep-alive and the time-out
            // are due, which the poll's own first step would do.
            client.CheckAlive();
            // Asked again because the check may have queued a keep-alive or changed the state;
            // either one needs the poll below in this same pass.
            if (client.GetState() == NetClient::kStateOpen && !client.HasOutgoingData()) continue;
        }
        socketClient.Poll(sockets_, 0);
    }
}

// Two independent jobs with their own clocks: the connect history dump and the queue summary. Each
// only tries its first lock, and sets its time after getting it, so a busy lock postpones the job
// to the next pass.
void SocketServer::PrintStatistics()
{
    const int64_t now = GetNetClockMs();
    if (dumpLock_.TryLock()) {
        if (dumpInterval_ > 0 && now - lastDump_ >= dumpInterval_) {
            lastDump_ = now;
            // Open connections per peer address, so two from the same address count as 2.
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
    // Whole kilobytes, rounded down: 1023 bytes show as 0K and 2047 as 1K.
    LOG_INFO << "* SocketServer: clients: " << count << ", queue: outcoming: " << sendBytes / 1024
             << "K, incoming: " << incomingBytes / 1024 << "K (" << datagrams << ")";
}

// Hands out one datagram per call, moving on to the next client each time so that a busy one
// cannot starve the others. With clients 3, 5 and 9 each holding two, calls return one from 3, 5
// and 9, then false; the next call starts over at 3. False therefore ends a round and does not
// prove that the queues are empty.
bool SocketServer::PopReceived(NetClientPtr& client, NetDatagramPtr& datagram)
{
    platform::ScopedRecursiveLock lock(clientsLock_);
    if (clients_.empty()) return false;
    for (auto it = clients_.upper_bound(cursor_); it != clients_.end(); ++it) {
        // Advanced even past a client with nothing queued. Searching by id with upper_bound also
        // keeps the turn valid if the client at the cursor has been removed meanwhile.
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

// False for an unknown id, otherwise whatever the client's Send returns. The map lock is no longer
// held during the send.
bool SocketServer::SetDatagram(int64_t id, const NetDatagramPtr& datagram, int flags)
{
    NetClientPtr client = FindClient(id);
    if (!client) {
        LOG_WARNING << "SocketServer::SetDatagram: unknown id: " << id;
        return false;
    }
    return client->Send(datagram, flags);
}

// Begins an orderly close and gives queued output a short chance to leave. The entry stays in
// clients_ until a removal check finds it closed, so the disconnect handler is not called from
// here. Returns true for a known client even if it was no longer open.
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
        // Bounded at kDisconnectFlushPasses polls with no waiting, so a peer that does not read
        // cannot hold the caller here.
        for (int i = 0; i < kDisconnectFlushPasses && !socketClient.IsClosed() && client.HasOutgoingData(); ++i)
            socketClient.Poll(sockets, 0);
    }
    return true;
}

// Includes closed clients that the next removal check has yet to erase.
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
        // The 100 ms limit lets the loop notice a cleared running_ soon, since the destructor
        // joins this thread.
        if (platform::GetSockets().Poll(entries, 100, error) > 0 && entries[0].readable) AcceptConnection();
        // While accepts are paused after a failure the listener can stay readable and the poll
        // returns at once; this pause keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SocketServer::ProcessThreadProc()
{
    // Waits on the clients' sockets for the millisecond between passes, so
    // what arrives is taken at once and a quiet server costs one call a pass.
    Readiness first;
    // No look has been taken before the first pass, so it polls every open client.
    first.all = true;
    const Readiness* ready = &first;
    while (running_.load()) {
        DropDisconnected();
        PollClients(*ready);
        PrintStatistics();
        // The listener is left out because the accept thread watches it.
        ready = &WatchSockets(1, false);
    }
}

// The order matters: passes are stopped first, by removing the task or joining the threads, and
// only then are clients closed and the listener released, so no pass works on a closed socket. A
// disconnect handler that is still set runs from here for the remaining clients.
SocketServer::~SocketServer()
{
    // The old value tells whether start succeeded; a server that never ran has no WinsockStartup
    // left to balance.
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
