// The launcher's agent client against the real agent: it starts an agent when
// none runs and, after the agent was killed, starts one again and registers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "launcher/AgentClient.h"
#include "tests/agent_e2e/AgentSandbox.h"

using agenttest::AgentSandbox;
using agenttest::RunLoopUntil;

namespace {

struct Receiver : public sigslot::has_slots {
    void OnConnection(bool connected) { changes.push_back(connected); }
    void OnResult(const Agent::cmdRequestResult& result) { results.push_back(result); }
    std::vector<bool> changes;
    std::vector<Agent::cmdRequestResult> results;
};

}  // namespace

TEST(AgentClientEndToEnd, StartsTheAgentAndAfterItWasKilledStartsItAgainAndRegisters)
{
    AgentSandbox sandbox;
    sandbox.InstallAgent();
    ASSERT_TRUE(sandbox.InstalledAgents().empty());

    Receiver receiver;
    AgentClient* client = Singleton<AgentClient>::Instance();
    client->ConnectionChanged.connect(&receiver, &Receiver::OnConnection);
    client->RequestResultReceived.connect(&receiver, &Receiver::OnResult);

    ASSERT_TRUE(RunLoopUntil([&] { return !receiver.results.empty(); })) << sandbox.ReadLog();
    EXPECT_EQ(receiver.results[0].command, Agent::kCmdWaitForInstance);
    EXPECT_EQ(receiver.changes, std::vector<bool>{true});
    const std::vector<pid_t> first = sandbox.InstalledAgents();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(sandbox.CountInLog("* Connector register: "), 1);

    kill(first[0], SIGKILL);
    ASSERT_TRUE(agenttest::WaitFor([&] { return sandbox.InstalledAgents().empty(); }));
    ASSERT_TRUE(RunLoopUntil([&] { return receiver.results.size() >= 2; })) << sandbox.ReadLog();
    EXPECT_EQ(receiver.changes, (std::vector<bool>{true, false, true}));
    const std::vector<pid_t> second = sandbox.InstalledAgents();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    // Both agents write to the one log: each registered the client once.
    EXPECT_EQ(sandbox.CountInLog("* Connector register: "), 2);
}
