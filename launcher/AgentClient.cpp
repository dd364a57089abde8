/*
 * Finds or starts the update agent, holds the socket to it and passes messages both ways. A core
 * task calls Update on the singleton; each pass reports a lost connection, tries a new one when
 * the interval is over, reports a change and hands at most one incoming message to ExecuteData,
 * which raises the matching signal. Requests go out through Connect, SendRecord and Send. Connect
 * raises no signal itself: Update compares the state with the last one it reported.
 */
#include "launcher/AgentClient.h"

#include "core/Constants.h"
#include "core/Core.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/SingleInstanceGuard.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "core/protocol/NetDatagram.h"
#include "launcher/AgentLocation.h"
#include "platform/Sockets.h"
#include "platform/WindowFinder.h"

namespace {

// Process-wide, not per client: the first pass attempts at once.
int64_t g_lastAttempt = -100000;
// The state last given to ConnectionChanged; Update signals only when the present state differs
// from it.
bool g_lastConnected = false;

class AgentClientTask : public Task {
public:
    AgentClientTask() { SetName("AgentClient"); }
    void Update() override { Singleton<AgentClient>::Instance()->Update(); }
};

int64_t Now() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

}  // namespace

AgentClient::AgentClient()
{
    LOG_INFO << "AgentClient::AgentClient";
    // The sockets layer must outlive this singleton: made now, it is destroyed
    // after the client at exit.
    platform::GetSockets();
    task_ = new AgentClientTask();
    Singleton<Core>::Instance()->GetTaskList().Add(task_, 0);
}

AgentClient::~AgentClient()
{
    // At exit the core may be destroyed first, and its task list must not be touched then.
    if (task_ && !Singleton<Core>::IsDestroyed()) Singleton<Core>::Instance()->GetTaskList().Remove(task_);
    socket_.reset();
}

bool AgentClient::IsConnected() const { return socket_ && !socket_->IsClosed(); }

bool AgentClient::IsAgentRunning()
{
    {
        SingleInstanceGuard guard(Constants::kAgentTitle, SingleInstanceGuard::kLook);
        if (guard.IsAlreadyRunning()) return true;
    }
    return platform::FindWindow(Constants::kAgentTitle) != 0;
}

bool AgentClient::StartAgent()
{
    if (Launch(GetAgentPath(true), "", false, false)) return true;
    return Launch(GetAgentBesideLauncher(), "", false, false);
}

bool AgentClient::SendRecord(int command, const std::function<void(BaseFile&)>& write)
{
    IntrusivePtr<DataGram> message(new DataGram(command, Agent::kDataGramCapacity));
    write(*message->GetBody());
    return Send(message);
}

bool AgentClient::Connect()
{
    if (IsConnected()) return true;
    LOG_INFO << "AgentClient::Connect";
    // An agent started just now may not be listening yet; the socket then comes back closed and a
    // later pass of Update tries again.
    if (!IsAgentRunning() && !StartAgent()) return false;

    socket_ = std::make_shared<SocketClient>(Agent::kHost, Agent::kPort, false);
    if (socket_->IsClosed()) {
        LOG_ERROR << "AgentClient::Connect failed: unable to connect QuarvelAgent at localhost:"
                  << static_cast<int32_t>(Agent::kPort);
        socket_.reset();
        return false;
    }
    if (!SendRecord(Agent::kCmdClientRegister, [](BaseFile& body) {
            Agent::WriteClientRegister(body, Agent::cmdClientRegister(kGameId));
        }))
        return false;
    if (!SendRecord(Agent::kCmdWaitForInstance, [](BaseFile& body) {
            Agent::WriteWaitForInstance(body, Agent::cmdWaitForInstance(Constants::kGameTitle));
        }))
        return false;
    socket_->GetNetClient()->SetKeepAliveInterval(kKeepAliveMs);
    LOG_INFO << "* Connected to QuarvelAgent.";
    return true;
}

bool AgentClient::Send(const IntrusivePtr<DataGram>& message)
{
    if (!IsConnected() || !message) return false;
    auto datagram = std::make_shared<NetDatagram>(CopyDataGramPayload(*message));
    return socket_->GetNetClient()->Send(datagram, Agent::kLauncherSendFlags);
}

bool AgentClient::DoUpdateCheck(const std::string& url, const std::string& targetpath)
{
    // Connects at once if need be, without waiting for the interval that Update keeps.
    if (!Connect()) return false;
    LOG_INFO << "[AgentClient::DoUpdateCheck()] " << url << " -> " << targetpath;
    return SendRecord(Agent::kCmdTaskCheck, [&](BaseFile& body) {
        Agent::cmdTaskCheck record;
        record.url = url;
        record.targetpath = targetpath;
        Agent::WriteTaskCheck(body, record);
    });
}

void AgentClient::DoUpdateDownload(const std::string& url)
{
    if (!Connect()) return;
    LOG_INFO << "[AgentClient::DoUpdateDownload()] " << url;
    // Set after Connect, which gives a new connection the longer interval. The short one then
    // stays for later requests too, as Connect returns early on a live connection.
    socket_->GetNetClient()->SetKeepAliveInterval(kDownloadKeepAliveMs);
    SendRecord(Agent::kCmdTaskDownload,
               [&](BaseFile& body) { Agent::WriteTaskDownload(body, Agent::cmdTaskDownload(url)); });
}

bool AgentClient::ExecuteData(const IntrusivePtr<DataGram>& message)
{
    if (!message) return false;
    switch (message->GetCommand()) {
    case Agent::kCmdTaskStatus: return OnTaskStatus(*message->GetBody());
    case Agent::kCmdRequestResult: return OnRequestResult(*message->GetBody());
    default:
        LOG_WARNING << "AgentClient::ExecuteData: unprocessed command: " << static_cast<int32_t>(message->GetCommand());
        return false;
    }
}

bool AgentClient::OnTaskStatus(MemoryFile& body)
{
    LOG_INFO << "[AgentClient::OnTaskStatus()] ";
    Agent::TaskStatus status("", "", 0);
    Agent::ReadTaskStatus(body, status);
    // The record lives only as long as this call; a listener that needs it later must copy it.
    TaskStatusReceived(status);
    return true;
}

bool AgentClient::OnRequestResult(MemoryFile& body)
{
    LOG_INFO << "[AgentClient::OnRequestResult()] ";
    Agent::cmdRequestResult result;
    Agent::ReadRequestResult(body, result);
    RequestResultReceived(result);
    return true;
}

void AgentClient::Update()
{
    const int64_t now = Now();
    // A connection that ended is reported before the next attempt: when that
    // attempt succeeds in the same pass, the listeners still learn that the
    // agent they spoke to is gone and that they must ask again.
    if (!IsConnected() && g_lastConnected) {
        // Set before the signal: if a listener reconnects from within it, the comparison further
        // down sees the change and reports true in the same pass.
        g_lastConnected = false;
        ConnectionChanged(false);
    }
    if (!IsConnected() && now - g_lastAttempt > kAttemptIntervalMs) {
        // Noted before the attempt, so a failed one has to wait as well: after an attempt at 10000
        // the next comes at 14001 or later.
        g_lastAttempt = now;
        Connect();
        // Runs after failed attempts too, and before the listeners hear of a new connection.
        if (attemptHook_) attemptHook_();
    }
    const bool connected = IsConnected();
    if (connected != g_lastConnected) {
        g_lastConnected = connected;
        ConnectionChanged(connected);
    }
    if (!connected) return;
    // One message a pass; further ones wait for the next passes.
    NetDatagramPtr datagram = socket_->GetNetClient()->PopIncoming();
    if (datagram) ExecuteData(MakeDataGram(datagram->payload));
}
