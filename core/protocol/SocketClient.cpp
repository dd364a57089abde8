/*
 * Moves bytes between a socket and its NetClient in passes. Each Poll checks the timers, asks what
 * the socket is ready for, lets Receive feed arrived bytes to the NetClient and Flush send what it
 * holds. The passes come from a core task, a thread of this object or, for accepted connections,
 * an outside caller. CheckSocketError stores and logs socket errors; after a real one its callers
 * move the NetClient to closed, where reading and sending stop.
 */
#include "core/protocol/SocketClient.h"

#include <chrono>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/protocol/NetClock.h"
#include "core/protocol/Winsock.h"

ClientTask::ClientTask(SocketClient* client, uint16_t port)
    : Task("SocketClient. Port: " + std::to_string(port)), client_(client)
{
}

void ClientTask::Update()
{
    // A zero wait keeps the core loop from standing still here.
    if (client_) client_->Poll(sockets_, 0);
}

SocketClient::SocketClient() = default;

SocketClient::SocketClient(const std::string& host, uint16_t port, bool threaded)
{
    // Only a successful start is ours to balance when we go.
    ownsWinsock_ = WinsockStartup();

    platform::Sockets& sockets = platform::GetSockets();
    int error = 0;
    platform::SocketHandle socket = sockets.OpenTcp(error);
    if (socket == platform::kInvalidSocket) {
        CheckSocketError(error);
        return;
    }
    platform::Ipv4Endpoint remote;
    remote.port = port;
    if (!sockets.ResolveHost(host, remote.address, error)) {
        CheckSocketError(error);
        // No NetClient owns the socket yet, so each failure path closes it itself.
        sockets.Close(socket);
        return;
    }
    if (!sockets.Connect(socket, remote, error)) {
        CheckSocketError(error);
        sockets.Close(socket);
        return;
    }
    // Only after Connect, which on a non-blocking socket would return before the connection
    // stands.
    if (!sockets.SetNonBlocking(socket, true, error)) {
        CheckSocketError(error);
        sockets.Close(socket);
        return;
    }
    client_ = std::make_shared<NetClient>(socket, remote, 0);
    scratch_ = new MemoryFile(kScratchCapacity);
    // Set before the thread starts, since ThreadProc leaves its loop on false.
    running_.exchange(true);
    if (threaded) {
        thread_ = std::thread(&SocketClient::ThreadProc, this);
    } else {
        task_ = new ClientTask(this, port);
        Singleton<Core>::Instance()->GetTaskList().Add(task_.get(), kTaskInterval);
    }
    LOG_INFO << "* Connection established: " << host << ":" << static_cast<int32_t>(port);
}

// The private constructor takes no hold on the socket library and starts neither task nor thread,
// so nothing moves until the caller runs Poll.
std::shared_ptr<SocketClient> SocketClient::FromAccepted(const NetClientPtr& client)
{
    std::shared_ptr<SocketClient> result(new SocketClient());
    result->client_ = client;
    result->scratch_ = new MemoryFile(kScratchCapacity);
    return result;
}

SocketClient::~SocketClient()
{
    running_.exchange(false);
    // The thread uses scratch_ and client_, so it has to end before they are released.
    if (thread_.joinable()) thread_.join();
    scratch_.reset();
    if (client_) {
        // Others may still hold the NetClient: the state tells them that it is over, and the
        // socket closes with the last holder.
        client_->SetState(NetClient::kStateClosed);
        client_.reset();
    }
    if (task_) {
        // The task has a bare pointer to this object; with that cleared first, a task the list
        // still holds does nothing in Update.
        task_->Detach();
        // After the core has gone at exit there is no list left to leave.
        if (!Singleton<Core>::IsDestroyed()) Singleton<Core>::Instance()->GetTaskList().Remove(task_.get());
        task_.reset();
    }
    // Comes last, so that a socket released above closes while the library still runs.
    if (ownsWinsock_) WinsockShutdown();
}

bool SocketClient::IsClosed() const { return !client_ || client_->GetState() == NetClient::kStateClosed; }

bool SocketClient::Poll(platform::SocketSet& sockets, int timeoutMs)
{
    if (!client_) return false;
    sockets.Clear();
    // Goes before the state is read: it may close the connection or queue a keep-alive that can
    // leave in this same pass.
    client_->CheckAlive();

    const platform::SocketHandle socket = client_->GetSocket();
    const int state = client_->GetState();
    // A full queue leaves the bytes in the socket until its owner catches up.
    if (state == NetClient::kStateOpen && !client_->IsIncomingFull()) sockets.AddRead(socket);
    // Writability is asked for only with data waiting, as an idle socket is nearly always writable
    // and would end a wait at once.
    if (state != NetClient::kStateClosed && client_->HasOutgoingData()) sockets.AddWrite(socket);

    bool worked = false;
    int error = 0;
    int ready = platform::PollSet(sockets, timeoutMs, error);
    if (ready < 0) {
        if (CheckSocketError(error)) client_->SetState(NetClient::kStateClosed);
    } else if (ready > 0) {
        if (sockets.IsReadable(socket) && Receive()) worked = true;
        // After bad data in Receive the state is closing, not closed, so Flush still sends here.
        if (sockets.IsWritable(socket) && Flush()) {
            client_->SetLastFlush(GetNetClockMs());
            worked = true;
        }
    }
    // A closing connection gets this one pass's flush for what it still holds.
    if (client_->GetState() == NetClient::kStateClosing) client_->SetState(NetClient::kStateClosed);
    return worked;
}

bool SocketClient::Receive()
{
    if (!scratch_ || IsClosed()) return false;
    platform::Sockets& sockets = platform::GetSockets();
    const platform::SocketHandle socket = client_->GetSocket();
    int error = 0;
    int waiting = 0;
    if (!sockets.BytesWaiting(socket, waiting, error)) {
        if (CheckSocketError(error)) client_->SetState(NetClient::kStateClosed);
        return false;
    }
    // A peer that closed its end in order leaves the socket readable with
    // nothing waiting; the connection ends at a later send's error instead.
    if (waiting <= 0) return false;

    // With 100000 bytes waiting this reads 65536; the other 34464 stay in the socket for a later
    // pass.
    const int32_t wanted = waiting < scratch_->GetCapacity() ? waiting : scratch_->GetCapacity();
    int64_t got = sockets.Receive(socket, scratch_->GetData(), static_cast<size_t>(wanted), error);
    if (got > 0) {
        client_->SetIncomingData(reinterpret_cast<const uint8_t*>(scratch_->GetData()), static_cast<int32_t>(got));
        return true;
    }
    if (got == 0) {
        client_->SetState(NetClient::kStateClosed);
        return false;
    }
    if (CheckSocketError(error)) client_->SetState(NetClient::kStateClosed);
    return false;
}

bool SocketClient::Flush()
{
    // Nothing more can go out on a closed connection, so what is still queued is taken and
    // dropped.
    if (IsClosed()) {
        if (client_)
            while (client_->TakeOutgoingData()) {
            }
        return false;
    }
    if (!client_->HasOutgoingData()) return false;
    IntrusivePtr<MemoryFile> data = client_->TakeOutgoingData();
    if (!data) return false;

    platform::Sockets& sockets = platform::GetSockets();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
    const int32_t total = data->GetSize();
    int32_t sent = 0;
    while (sent < total) {
        int error = 0;
        // One call may take only part: if 6000 of 10000 bytes go, the next starts at offset 6000
        // with 4000 left.
        int64_t n = sockets.Send(client_->GetSocket(), bytes + sent, static_cast<size_t>(total - sent), error);
        if (n > 0) {
            sent += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && CheckSocketError(error)) {
            client_->SetState(NetClient::kStateClosed);
            return false;
        }
        // The socket takes no more for now: what is left goes first at the
        // next writable pass, so the framing stays whole.
        client_->ReturnUnsentData(bytes + sent, total - sent);
        // True for a partial send too, so that Poll records the flush time.
        return sent > 0;
    }
    return true;
}

bool SocketClient::CheckSocketError(int error)
{
    // Stored before the test, so a would-block also replaces the last error.
    lastSocketError_ = error;
    if (platform::IsWouldBlock(error)) return false;
    if (client_) {
        const int64_t now = GetNetClockMs();
        NetClient::QueueStats queue = client_->GetQueueStats();
        LOG_WARNING << "ClientID: " << client_->GetId() << " (" << client_->GetIP() << ")"
                    << ": winsock error #" << static_cast<int32_t>(error) << " Awaiting: OUT: "
                    << queue.pendingSendBytes / 1024 << "K, last: " << (now - client_->GetLastFlush()) / 1000
                    << "(" << (now - client_->GetLastSend()) / 1000 << ") s. ago; "
                    << "IN: " << queue.queuedBytes / 1024 << "K (" << queue.queuedDatagrams
                    << "), last: " << (now - client_->GetLastReceive()) / 1000 << "s. ago; ";
    } else {
        LOG_WARNING << ": winsock error #" << static_cast<int32_t>(error);
    }
    return true;
}

void SocketClient::ThreadProc()
{
    platform::SocketSet sockets;
    while (running_.load() && client_) {
        Poll(sockets, 0);
        // Poll does not wait here, so without this sleep the loop would keep a processor core
        // busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
