#pragma once
// A stand-in for the update agent on its real port: the agent's own socket
// server and datagram framing, driven by the core's loop, with the test
// deciding every status and result it sends. It holds the agent's
// single-instance guard so that a client never tries to start one. Users link
// qv_agent.
#include <memory>
#include <string>
#include <vector>

#include "agent/SocketServer.h"
#include "core/Constants.h"
#include "core/SingleInstanceGuard.h"
#include "core/TextUtils.h"
#include "core/protocol/AgentProtocol.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"

namespace qvtest {

// One request the client sent.
struct AgentRequest {
    int command = 0;
    std::string url;         // 8002, 8004
    std::string targetpath;  // 8002
};

class ScriptedAgent {
public:
    ~ScriptedAgent() { Stop(); }

    bool Start()
    {
        guard_ = std::make_unique<SingleInstanceGuard>(Constants::kAgentTitle);
        server_ = std::make_unique<SocketServer>();
        server_->SetConnectHandler(
            [this](SocketServer&, platform::SocketHandle socket, const platform::Ipv4Endpoint& address) {
                auto client = std::make_shared<NetClient>(socket, address, ++lastId_);
                clients_.push_back(client);
                // What a client asks is answered on its own connection.
                unansweredChecks_ = 0;
                answeredChecks_ = 0;
                return client;
            });
        server_->SetDisconnectHandler([this](SocketServer&, const NetClientPtr& gone) {
            for (auto it = clients_.begin(); it != clients_.end(); ++it)
                if (*it == gone) {
                    clients_.erase(it);
                    break;
                }
        });
        return server_->start(Agent::kPort, false);
    }
    // The agent goes away without a word (its guard too).
    void Stop()
    {
        unansweredChecks_ = 0;
        answeredChecks_ = 0;
        clients_.clear();
        server_.reset();
        guard_.reset();
    }
    bool IsRunning() const { return server_ != nullptr; }
    size_t ClientCount() const { return clients_.size(); }

    // Takes in what arrived so far (every client's requests, in one list).
    const std::vector<AgentRequest>& Requests()
    {
        NetClientPtr client;
        NetDatagramPtr datagram;
        // Each call looks at the clients after the last one served: a miss ends one round.
        for (int misses = 0; server_ && misses < 2;) {
            if (!server_->PopReceived(client, datagram)) {
                ++misses;
                continue;
            }
            misses = 0;
            IntrusivePtr<DataGram> message = MakeDataGram(datagram->payload);
            if (!message) continue;
            AgentRequest request;
            request.command = message->GetCommand();
            if (request.command == Agent::kCmdTaskCheck) {
                Agent::cmdTaskCheck check;
                Agent::ReadTaskCheck(*message->GetBody(), check);
                request.url = check.url;
                request.targetpath = check.targetpath;
                ++unansweredChecks_;
            } else if (request.command == Agent::kCmdTaskDownload) {
                Agent::cmdTaskDownload download;
                Agent::ReadTaskDownload(*message->GetBody(), download);
                request.url = download.url;
            }
            requests_.push_back(request);
        }
        return requests_;
    }
    int Count(int command)
    {
        int n = 0;
        for (const AgentRequest& r : Requests()) n += r.command == command ? 1 : 0;
        return n;
    }
    void ClearRequests()
    {
        Requests();
        requests_.clear();
    }
    // The folder the latest check of url named ("" before one came): the
    // agent reports a task in the folder it was checked into.
    std::string CheckedFolder(const std::string& url)
    {
        const std::vector<AgentRequest>& requests = Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->command == Agent::kCmdTaskCheck && ToLower(it->url) == ToLower(url)) return it->targetpath;
        return std::string();
    }

    void SendStatus(const Agent::TaskStatus& status)
    {
        DataGram message(Agent::kCmdTaskStatus, Agent::kDataGramCapacity);
        Agent::WriteTaskStatus(*message.GetBody(), status);
        SendToAll(message);
    }
    // Takes every check that arrived and is not answered yet, as the agent
    // does (8006 with 0); how many it answered.
    int AnswerChecks()
    {
        Requests();
        const int answered = unansweredChecks_;
        for (; unansweredChecks_ > 0; --unansweredChecks_) SendResult(Agent::kCmdTaskCheck, 0, "");
        answeredChecks_ += answered;
        return answered;
    }
    // The checks answered on the latest connection.
    int AnsweredChecks() const { return answeredChecks_; }
    void SendResult(int command, int code, const std::string& text)
    {
        DataGram message(Agent::kCmdRequestResult, Agent::kDataGramCapacity);
        Agent::WriteRequestResult(*message.GetBody(), Agent::cmdRequestResult(command, code, text));
        SendToAll(message);
    }

private:
    void SendToAll(const DataGram& message)
    {
        for (const NetClientPtr& client : clients_)
            client->Send(std::make_shared<NetDatagram>(CopyDataGramPayload(message)), Agent::kAgentSendFlags);
    }

    std::unique_ptr<SingleInstanceGuard> guard_;
    std::unique_ptr<SocketServer> server_;
    std::vector<NetClientPtr> clients_;
    std::vector<AgentRequest> requests_;
    // The latest connection's checks: taken in without an answer yet, and answered.
    int unansweredChecks_ = 0;
    int answeredChecks_ = 0;
    int64_t lastId_ = 0;
};

}  // namespace qvtest
