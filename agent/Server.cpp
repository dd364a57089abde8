/*
 * Runs the agent's command server: launchers connect, register with a hash, then ask for torrents
 * to be added or downloaded. A core task calls Update, and one pass goes through self-update,
 * restart flags, one received datagram, idleness and the status broadcast, in that order. Handlers
 * answer through SendRequestResult, and a handler's false makes Update drop the connection. The
 * holder ties socket ids to game ids, so a command finds its launcher and a torrent's status finds
 * its socket. Once nobody has needed the agent for a while, it shuts down or pauses its torrents.
 */
#include "agent/Server.h"

#include <atomic>

#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_status.hpp>

#include "agent/AgentFlags.h"
#include "agent/CompletionMarkers.h"
#include "agent/ElevatedWrites.h"
#include "core/Clock.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/SingleInstanceGuard.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/protocol/FastExpireHash.h"

namespace {

// Numbers the accepted connections for the whole process; the first is 1.
std::atomic<int64_t> g_connectionCounter{0};

// Lets the core's task list drive the server. It holds a bare pointer and does not own the server,
// so the server's destructor has to kill the task.
class CommandServerTask : public Task {
public:
    explicit CommandServerTask(Server* server) : Task("CommandServer"), server_(server) {}
    void Update() override { server_->Update(); }

private:
    Server* server_;
};

// The one clock behind the intervals in Update and the idle time in IsIdle; the times they compare
// must come from here.
int64_t Now() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

}  // namespace

bool IsUpdateServerUrl(const std::string& url)
{
    const std::string base = ToLower(Constants::kServerBase) + "/";
    return ToLower(url).compare(0, base.size(), base) == 0;
}

// A false here makes OnClientRegister refuse the record, which costs the client its connection.
bool CheckTrustingData(const Agent::cmdClientRegister& record)
{
    return FastExpireHash::IsValid(Constants::kRegistrationKey, record.hash);
}

// Switches a torrent's download on or off, through the manager while it lives and on the item
// itself otherwise. Switching on a torrent that still lacks pieces also removes its completion
// marker and may ask for an elevated restart. A null item is ignored.
void EnableItemDownload(const TorrentManager::ItemPtr& item, bool enable)
{
    if (!item) return;
    if (TorrentManager::IsAlive())
        Singleton<TorrentManager>::Instance()->SetDownloadEnabled(item, enable);
    else
        item->SetDownloadEnabled(enable);
    // A torrent that has every piece has nothing to fetch: its marker and its
    // finish stand, and no elevated restart is needed for it.
    if (!enable || item->HasEveryPiece()) return;
    // The folder is about to change and is not complete, so a marker left from an earlier finish
    // must not go on saying that it is.
    RemoveDCSFile(*item->folder, item->GetName());
    // Protected folders need the rights: the elevated agent does the download.
    if (!AgentFlags::isAdmin && AgentFlags::canElevate) AgentFlags::relaunchRequested = true;
}

Server::Server()
{
    // Each attempt pauses before it starts the socket server, which gives a port still held by an
    // agent that is just ending time to come free. The loop ends at the first success.
    for (int attempt = 0; attempt < kStartAttempts && !socketServer_.IsRunning(); ++attempt) {
        SleepMs(kStartPauseMs);
        socketServer_.start(Agent::kPort, false);
    }
    if (!socketServer_.IsRunning()) {
        LOG_ERROR << "Unable to start CommandServer at port " << static_cast<int32_t>(Agent::kPort);
        // Without its port the agent can't be reached, so it ends. The return leaves task_ unset,
        // which is why the destructor tests it.
        Singleton<Core>::Instance()->Shutdown(0);
        return;
    }
    socketServer_.SetConnectHandler(
        [this](SocketServer& server, platform::SocketHandle socket, const platform::Ipv4Endpoint& address) {
            return OnConnect(server, socket, address);
        });
    socketServer_.SetDisconnectHandler(
        [this](SocketServer& server, const NetClientPtr& client) { OnDisconnect(server, client); });
    socketServer_.SetLogFlags(SocketServer::kLogAccepted);
    socketServer_.SetTrustedOnly(true);

    TorrentManager* manager = Singleton<TorrentManager>::Instance();
    manager->itemChanged.connect(this, &Server::OnItemChanged);
    manager->itemsChanged.connect(this, &Server::save_items);

    // Added last, once the handlers and the manager's signals are connected, so that Update does
    // not run on a half-prepared server.
    task_ = new CommandServerTask(this);
    Singleton<Core>::Instance()->GetTaskList().Add(task_, 0);
    LOG_INFO << "CommandServer started";
}

// The task points at this server and the socket handlers capture it, so both are let go before the
// members are destroyed.
Server::~Server()
{
    if (task_) task_->Kill();
    DetachHandlers();
}

void Server::DetachHandlers()
{
    socketServer_.SetConnectHandler(nullptr);
    socketServer_.SetDisconnectHandler(nullptr);
}

NetClientPtr Server::OnConnect(SocketServer&, platform::SocketHandle socket, const platform::Ipv4Endpoint& address)
{
    // Counting up before use makes the first id 1, which leaves 0 free to mean "no socket" in the
    // lookups by game id. The same id names the connection in the socket server and in the holder.
    int64_t id = ++g_connectionCounter;
    auto client = std::make_shared<NetClient>(socket, address, id);
    client->SetReceiveTimeout(kReceiveTimeoutMs);
    client->SetKeepAliveInterval(kKeepAliveMs);
    return client;
}

void Server::OnDisconnect(SocketServer&, const NetClientPtr& client)
{
    // Forgetting the launcher here is what lets IsIdle see that the last one has gone, even when
    // it left without an unregister command.
    if (client) holder_.Unregister(client->GetId());
}

void Server::Update()
{
    const int64_t now = Now();
    // The first pass only starts the clock, so the first check made from here comes a full
    // interval after the start.
    if (firstPass_) {
        firstPass_ = false;
        lastSelfUpdateCheck_ = now;
    }
    if (now - lastSelfUpdateCheck_ > kSelfUpdateIntervalMs) {
        lastSelfUpdateCheck_ = now;
        // The check runs inside this pass: commands and broadcasts wait until it returns. Its
        // downloads are held to the time in SelfUpdateLimits.
        check_self_update();
    }
    // Replaced files call for a restart whatever the agent's rights. A relaunch request alone
    // counts only while the agent is not elevated and can be, or an elevated agent would shut down
    // for rights it already has.
    if (AgentFlags::wasCopied ||
        (AgentFlags::relaunchRequested && !AgentFlags::isAdmin && AgentFlags::canElevate)) {
        LOG_INFO << " * need_restart action...";
        Singleton<Core>::Instance()->Shutdown(0);
        return;
    }
    if (now - lastRateLine_ > kRateLineIntervalMs) {
        lastRateLine_ = now;
        if (TorrentManager::IsAlive()) {
            for (const TorrentManager::ItemPtr& item : Singleton<TorrentManager>::Instance()->GetItems()) {
                // An item may have no torrent in the session yet, and libtorrent throws when asked
                // for the status of an invalid handle.
                if (!item->handle.is_valid()) continue;
                lt::torrent_status status = item->handle.status();
                // Rates are bytes per second divided as integers, so 2047 is logged as 1K/s and
                // anything below 1024 as 0K/s.
                LOG_INFO << "* " << LoggedText(item->url, kLoggedUrlBound) << " upload: "
                         << static_cast<int32_t>(status.upload_rate / 1024) << "K/s" << ", download: "
                         << static_cast<int32_t>(status.download_rate / 1024) << "K/s";
            }
        }
    }

    NetClientPtr client;
    NetDatagramPtr datagram;
    // At most one datagram is taken in a pass, so a busy client can't keep the restart, idle and
    // broadcast steps from their turn.
    if (socketServer_.PopReceived(client, datagram) && datagram) {
        IntrusivePtr<DataGram> message = MakeDataGram(datagram->payload);
        if (!ProcessData(client, message)) {
            LOG_WARNING << "Server::Update: ProcessData failed: dropping client...";
            if (client) socketServer_.Disconnect(client->GetId());
        }
    }

    // IsIdle also keeps the idle clock, so this call matters on passes where it returns false.
    if (IsIdle()) {
        if (!AgentFlags::isAdmin) {
            LOG_INFO << "Server::Update: need shutdown...";
            Singleton<Core>::Instance()->Shutdown(0);
            return;
        }
        std::list<Agent::TaskStatus> statuses;
        CollectTaskStatus(statuses);
        for (const Agent::TaskStatus& status : statuses) {
            // A single torrent without peers is enough to end the elevated agent, even if others
            // still have some.
            if (status.num_peers == 0) {
                LOG_INFO << "Server::Update: need shutdown...";
                Singleton<Core>::Instance()->Shutdown(0);
                return;
            }
        }
        // Every torrent has peers to serve (or there are none): keep seeding
        // later, but use nothing while nobody needs the agent.
        if (TorrentManager::IsAlive()) Singleton<TorrentManager>::Instance()->SetPaused(true);
        return;
    }
    // Reached only while the agent is not idle; the idle branch returns before it.
    if (now - lastBroadcast_ > kBroadcastIntervalMs) {
        lastBroadcast_ = now;
        BroadcastTaskStatus();
    }
}

// Hands the body to the handler of its command. False means the connection is to be dropped; a
// request refused with a result sent to the launcher still returns true and keeps it.
bool Server::ProcessData(const NetClientPtr& client, const IntrusivePtr<DataGram>& message)
{
    if (!client || !message) return false;
    MemoryFile& body = *message->GetBody();
    switch (message->GetCommand()) {
    case Agent::kCmdClientRegister: return OnClientRegister(client, body);
    case Agent::kCmdClientUnregister: return holder_.Unregister(client->GetId());
    case Agent::kCmdTaskCheck: return OnTaskCheck(client, body);
    case Agent::kCmdTaskDownload: return OnTaskDownload(client, body);
    case Agent::kCmdWaitForInstance: return OnWaitForInstance(client, body);
    default:
        LOG_WARNING << "Unknown command recieved: " << static_cast<int32_t>(message->GetCommand());
        return false;
    }
}

namespace {

// The steps every handler starts with: the entry line and, except for the
// registration, the check that the socket belongs to a registered launcher.
bool Enter(const NetClientPtr& client, const Connector::Holder& holder, const char* entryText,
           const char* refusalText)
{
    LOG_INFO << "<-Socket #" << client->GetId() << entryText;
    // A null refusalText marks the registration, the one command that must be accepted from a
    // socket the holder does not know yet.
    if (refusalText && !holder.FindBySocket(client->GetId())) {
        LOG_WARNING << refusalText << client->GetIP();
        return false;
    }
    return true;
}

}  // namespace

// A cut or undecodable record, or bytes behind it, end the connection: a
// launcher never sends either.
bool Server::ReadRecordChecked(const NetClientPtr& client, MemoryFile& body, const char* nameText)
{
    // The error flag and the read position are those left by the record's decoder, so this must be
    // called after it. If a body of 40 bytes was decoded up to position 36, the 4 left over refuse
    // it.
    if (body.HasReadError()) return false;
    int32_t left = body.GetSize() - body.GetPosition();
    if (left > 0) {
        LOG_WARNING << nameText << client->GetIP() << "]: " << " ---->>>  Stream has unprocessed data: " << left;
        return false;
    }
    return true;
}

bool Server::OnClientRegister(const NetClientPtr& client, MemoryFile& body)
{
    if (!Enter(client, holder_, ": [Server::OnClientRegister()] ", nullptr)) return false;
    Agent::cmdClientRegister record;
    bool decoded = Agent::ReadClientRegister(body, record);
    if (!ReadRecordChecked(client, body, "Server::OnClientRegister [") || !decoded) return false;
    if (!CheckTrustingData(record)) {
        LOG_WARNING << "Server::OnClientRegister: TrustingData is invalid! Ignored...";
        return false;
    }
    // One game has one launcher connection. A newer socket for the same game takes over, and the
    // old one is unregistered at once so that the game id no longer leads to it. Registering again
    // on the same socket disconnects nothing.
    int64_t previous = holder_.FindSocketByGameId(record.gameid);
    if (previous != 0 && previous != client->GetId()) {
        socketServer_.Disconnect(previous);
        holder_.Unregister(previous);
    }
    // Undoes the pause that Update sets when an elevated agent is idle.
    if (TorrentManager::IsAlive()) Singleton<TorrentManager>::Instance()->SetPaused(false);
    Connector::Item item;
    item.type = kLauncherKind;
    item.gameId = record.gameid;
    holder_.Register(client->GetId(), item);
    return true;
}

bool Server::OnTaskCheck(const NetClientPtr& client, MemoryFile& body)
{
    if (!Enter(client, holder_, ": [Server::OnTaskCheck()] ",
               "Server::OnTaskCheck ignored: socket is untrustworthy: "))
        return false;
    Agent::cmdTaskCheck record;
    bool decoded = Agent::ReadTaskCheck(body, record);
    if (!ReadRecordChecked(client, body, "Server::OnTaskCheck [") || !decoded) return false;
    // Elevated, the download writes as administrator wherever its torrent
    // says: only the update server's own torrents are taken then.
    if (AgentFlags::isAdmin && !IsUpdateServerUrl(record.url)) {
        LOG_WARNING << "Server::OnTaskCheck refused: not a torrent of the update server: "
                    << LoggedText(record.url, kLoggedUrlBound);
        // The refusal goes back as an ordinary result with libtorrent's own error, so the launcher
        // learns the cause and stays connected.
        const lt::error_code refused = lt::errors::url_parse_error;
        return SendRequestResult(client->GetId(),
                                 Agent::cmdRequestResult(Agent::kCmdTaskCheck, refused.value(), refused.message()));
    }
    std::optional<Connector::Item> item = holder_.FindBySocket(client->GetId());
    TorrentManager* manager = Singleton<TorrentManager>::Instance();
    // The game id goes in with the torrent. BroadcastTaskStatus later looks up a status's id as a
    // game id to find the launcher to tell.
    manager->add(record.url, record.targetpath, item ? item->gameId : 0);
    // The outcome of the add is read from the manager's last error, so no other manager call may
    // come between the two. No error gives an empty message.
    const lt::error_code& error = manager->GetLastError();
    return SendRequestResult(client->GetId(),
                             Agent::cmdRequestResult(Agent::kCmdTaskCheck, error.value(), error ? error.message() : ""));
}

bool Server::OnTaskDownload(const NetClientPtr& client, MemoryFile& body)
{
    if (!Enter(client, holder_, ": [Server::OnTaskDownload()] ",
               "Server::OnTaskDownload ignored: socket is untrustworthy: "))
        return false;
    Agent::cmdTaskDownload record;
    bool decoded = Agent::ReadTaskDownload(body, record);
    if (!ReadRecordChecked(client, body, "Server::OnTaskDownload [") || !decoded) return false;
    TorrentManager* manager = Singleton<TorrentManager>::Instance();
    // Only a torrent the manager already holds can be started; the url must be one added by an
    // earlier check or otherwise known to it.
    TorrentManager::ItemPtr item = manager->FindByUrl(record.url);
    if (!item) {
        return SendRequestResult(client->GetId(),
                                 Agent::cmdRequestResult(Agent::kCmdTaskDownload, 8,
                                                         "invalid 'name' of torrent (possible exploit attempt)"));
    }
    // The tree may have changed since the check: it is looked at again.
    const lt::error_code refused =
        ElevatedWriteRefusal("Server::OnTaskDownload", *item->folder, item->GetFilePaths());
    if (refused) {
        return SendRequestResult(client->GetId(),
                                 Agent::cmdRequestResult(Agent::kCmdTaskDownload, refused.value(), refused.message()));
    }
    // This may set relaunchRequested. Update looks at that flag before it takes a datagram, so the
    // restart comes on a later pass, after the reply below has been handed to the socket server.
    EnableItemDownload(item, true);
    const lt::error_code& error = manager->GetLastError();
    return SendRequestResult(client->GetId(), Agent::cmdRequestResult(Agent::kCmdTaskDownload, error.value(),
                                                                      error ? error.message() : ""));
}

bool Server::OnWaitForInstance(const NetClientPtr& client, MemoryFile& body)
{
    if (!Enter(client, holder_, ": [Server::OnWaitForInstance()] ",
               "Server::OnWaitForInstance ignored: socket is untrustworthy: "))
        return false;
    Agent::cmdWaitForInstance record;
    bool decoded = Agent::ReadWaitForInstance(body, record);
    if (!ReadRecordChecked(client, body, "Server::OnWaitForInstance [") || !decoded) return false;
    // The name only ever becomes a guard's record name, which the guard
    // escapes, so no announced name can reach outside the guards' folder.
    instanceNames_.insert(record.app_instance_id);
    LOG_INFO << "* AppInstanceID Registered: " << LoggedText(record.app_instance_id, kLoggedNameBound);
    return SendRequestResult(client->GetId(), Agent::cmdRequestResult(Agent::kCmdWaitForInstance, 0, ""));
}

// False only when the socket id is unknown; true does not mean that the data has arrived.
bool Server::SendData(int64_t socketId, const DataGram& message, int flags)
{
    if (!socketServer_.FindClient(socketId)) {
        LOG_WARNING << "Server::SendData: unknown socket : " << socketId;
        return false;
    }
    // The payload is copied, because the callers build their message on the stack and it is gone
    // once they return.
    auto datagram = std::make_shared<NetDatagram>(CopyDataGramPayload(message));
    // A connection that is already closing takes nothing; the removal check
    // drops it soon, so the send still counts as done.
    socketServer_.SetDatagram(socketId, datagram, flags);
    return true;
}

bool Server::SendRequestResult(int64_t socketId, const Agent::cmdRequestResult& result)
{
    // The result carries the command it answers, so a launcher can match it to its request.
    DataGram message(Agent::kCmdRequestResult, Agent::kDataGramCapacity);
    Agent::WriteRequestResult(*message.GetBody(), result);
    return SendData(socketId, message, Agent::kAgentSendFlags);
}

void Server::CollectTaskStatus(std::list<Agent::TaskStatus>& statuses)
{
    if (!TorrentManager::IsAlive()) return;
    for (const TorrentManager::ItemPtr& item : Singleton<TorrentManager>::Instance()->GetItems()) {
        Agent::TaskStatus status;
        // An item that can't give a status is left out, so the list may be shorter than the
        // manager's.
        if (item->MakeStatus(status)) statuses.push_back(status);
    }
}

bool Server::BroadcastTaskStatus()
{
    if (!TorrentManager::IsAlive()) return false;
    std::list<Agent::TaskStatus> statuses;
    CollectTaskStatus(statuses);
    for (const Agent::TaskStatus& status : statuses) {
        // A status goes only to the launcher registered for its game. Torrents whose launcher is
        // not connected are skipped, and a failed send does not stop the rest.
        int64_t socketId = holder_.FindSocketByGameId(static_cast<int>(status.id));
        if (socketId == 0) continue;
        DataGram message(Agent::kCmdTaskStatus, Agent::kDataGramCapacity);
        Agent::WriteTaskStatus(*message.GetBody(), status);
        SendData(socketId, message, Agent::kAgentSendFlags);
    }
    return true;
}

// True once nothing has needed the agent for longer than kIdleAfterMs. A registered launcher or a
// running instance under an announced name counts as need; the names are looked at only when no
// launcher is registered, and the search stops at the first one running.
bool Server::IsIdle()
{
    bool busy = !holder_.IsEmpty();
    for (auto it = instanceNames_.begin(); !busy && it != instanceNames_.end(); ++it) {
        SingleInstanceGuard guard(*it, SingleInstanceGuard::kLook);
        busy = guard.IsAlreadyRunning();
    }
    if (busy) {
        // Zero means the clock is not running. The next quiet stretch is then timed from its own
        // start, not from an earlier one.
        idleSince_ = 0;
        return false;
    }
    const int64_t now = Now();
    // The first quiet call starts the clock and so measures 0. If it came at 5000, the result
    // turns true only when the time is past 5000 plus kIdleAfterMs.
    if (idleSince_ == 0) idleSince_ = now;
    return now - idleSince_ > kIdleAfterMs;
}
