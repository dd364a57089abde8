#pragma once
// The launcher's side of the agent command protocol: makes sure an update
// agent runs (starting it when none is found), keeps one connection to its
// command server on 127.0.0.1:12101, registers there, sends the check and
// download requests and turns the agent's messages into signals. Driven by the
// core task "AgentClient" on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "core/Counted.h"
#include "core/Task.h"
#include "core/protocol/AgentProtocol.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/SocketClient.h"
#include "core/sigslot.h"

class AgentClient : public sigslot::has_slots {
public:
    static constexpr int64_t kAttemptIntervalMs = 4000;
    static constexpr int64_t kKeepAliveMs = 10000;
    static constexpr int64_t kDownloadKeepAliveMs = 1000;
    static constexpr int kGameId = 3;

    // Called after every connection attempt of the periodic pass; the main
    // screen puts its button time-out here once it exists.
    using AttemptHook = std::function<void()>;

    AgentClient();
    ~AgentClient() override;
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    bool IsConnected() const;
    bool Connect();
    bool Send(const IntrusivePtr<DataGram>& message);
    bool DoUpdateCheck(const std::string& url, const std::string& targetpath);
    void DoUpdateDownload(const std::string& url);
    bool ExecuteData(const IntrusivePtr<DataGram>& message);
    bool OnTaskStatus(MemoryFile& body);
    bool OnRequestResult(MemoryFile& body);
    void Update();

    void SetAttemptHook(AttemptHook hook) { attemptHook_ = std::move(hook); }
    const SocketClientPtr& GetSocket() const { return socket_; }

    sigslot::signal1<bool> ConnectionChanged;
    sigslot::signal1<const Agent::cmdRequestResult&> RequestResultReceived;
    sigslot::signal1<const Agent::TaskStatus&> TaskStatusReceived;

private:
    // Is an agent there: its guard is held or its window exists.
    static bool IsAgentRunning();
    static bool StartAgent();
    bool SendRecord(int command, const std::function<void(BaseFile&)>& write);

    SocketClientPtr socket_;
    TaskPtr task_;
    AttemptHook attemptHook_;
};
