// The launcher's agent client in-process: when it starts an agent, how it
// connects and registers, and what it reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Constants.h"
#include "core/SingleInstanceGuard.h"
#include "core/StoragePath.h"
#include "launcher/AgentClient.h"
#include "platform/Launch.h"
#include "platform/WindowFinder.h"
#include "tests/agent_server/ServerFixture.h"

namespace fs = std::filesystem;

namespace servertest {
namespace {

// Exercises the client by running its tasks in this process and watching what it logs, starts and
// signals. The first fixture puts a fake clock and a recording launcher behind the platform seams,
// so a test moves time itself and no program is run. The second fixture gives the client a command
// server to talk to, and a test pumps both sides until the expected answer is there. In both, a
// receiver connected to the client's two signals keeps connection changes and request results in
// the order they came.
class RecordingLauncher : public platform::ProgramLauncher {
public:
    uint32_t Start(const platform::LaunchRequest& request) override
    {
        // Zero passes for a successful start: the first test below still expects a connection
        // attempt after it.
        starts.push_back(request);
        return 0;
    }
    std::vector<platform::LaunchRequest> starts;
};

class FixedWindows : public platform::WindowFinder {
public:
    // Answers only for the agent's title, whatever else is looked up; 0 would mean that no such
    // window exists.
    explicit FixedWindows(platform::HWND window) : window_(window) {}
    platform::HWND FindWindow(const std::string& title) override
    {
        return title == Constants::kAgentTitle ? window_ : 0;
    }
    std::unique_ptr<platform::PublishedWindow> Publish(const std::string&, platform::HWND) override { return nullptr; }

private:
    platform::HWND window_;
};

// The client's world: its own folders, a clock, recorded program starts.
class AgentClientFixture : public ::testing::Test {
protected:
    // The folders and variables are set before the client is fetched, so paths taken from them lie
    // under this test's own root.
    void SetUp() override
    {
        for (const char* sub : {"data", "state", "config", "run", "common"}) fs::create_directories(root / sub);
        // The XDG rules want the runtime folder to be its owner's alone, mode 0700.
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("QV_COMMON_APPDATA", (root / "common").c_str(), 1);
        client = Singleton<AgentClient>::Instance();
        client->SetAttemptHook([this] { ++attempts; });
        client->ConnectionChanged.connect(&receiver, &Receiver::OnConnection);
        client->RequestResultReceived.connect(&receiver, &Receiver::OnResult);
    }

    void InstallAgentFile()
    {
        fs::create_directories(root / "common/Quarvel/Update");
        // The file only has to exist: the recording launcher notes the request and never runs the
        // script.
        qvtest::WriteFile(root / "common/Quarvel/Update/quarvel update agent.exe", "#!/bin/sh\n");
    }

    // One jump of the clock followed by one run of the task list, so Pass(4000) gives the tasks a
    // single look at the later time, not 4000 small steps.
    void Pass(int64_t ms)
    {
        clock.AdvanceMs(ms);
        Singleton<Core>::Instance()->GetTaskList().Run();
    }

    // The has_slots base drops its connections when it is destroyed, so the client's signals
    // cannot reach the receiver of a finished test.
    struct Receiver : public sigslot::has_slots {
        void OnConnection(bool connected) { changes.push_back(connected); }
        void OnResult(const Agent::cmdRequestResult& result) { results.push_back(result); }
        std::vector<bool> changes;
        std::vector<Agent::cmdRequestResult> results;
    };

    qvtest::FakePerformanceClock& clock = qvtest::FakePerformanceClock::Shared();
    platform::ScopedSeam<platform::PerformanceClock> clockSeam{clock};
    RecordingLauncher launcher;
    // Declared after the launcher because members are destroyed in reverse order: the seam ends
    // while the launcher it was given still exists.
    platform::ScopedSeam<platform::ProgramLauncher> launcherSeam{launcher};
    protocol_test::LogRecorder log;
    qvtest::TempDir root{"qv-client"};
    AgentClient* client = nullptr;
    Receiver receiver;
    int attempts = 0;
};

TEST_F(AgentClientFixture, WithoutAgentItStartsTheStorageCopyAndRetriesAfterFourSeconds)
{
    InstallAgentFile();
    Pass(10);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, (root / "common/Quarvel/Update/quarvel update agent.exe"));
    EXPECT_FALSE(launcher.starts[0].elevated);
    EXPECT_FALSE(launcher.starts[0].shown);
    EXPECT_EQ(launcher.starts[0].parameters, "");
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "AgentClient::Connect failed: unable to connect QuarvelAgent at localhost:12101"),
              1);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->GetSocket());

    // The wait has to be exceeded, not just reached: exactly 4000 ms after the first attempt
    // nothing happens, and at 4001 ms the second attempt comes, with a second program start.
    Pass(4000);
    EXPECT_EQ(attempts, 1);
    Pass(1);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(launcher.starts.size(), 2u);
    // A failed attempt is no change of state, so two of them leave the receiver without a signal.
    EXPECT_TRUE(receiver.changes.empty());
}

// A window under the agent's title is enough to keep the client from starting a program, although
// this fixture holds no instance guard. It still tries to connect, and that one failure is logged.
TEST_F(AgentClientFixture, AgentWindowWithoutMappingStartsNothing)
{
    InstallAgentFile();
    FixedWindows windows(42);
    platform::ScopedSeam<platform::WindowFinder> windowSeam(windows);
    Pass(10);
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "AgentClient::Connect failed"), 1);
}

// Both places are tried and logged, but neither leads to a start request, and without a start the
// client goes no further: it makes no socket and logs no connection error.
TEST_F(AgentClientFixture, WhenNeitherStartWorksNoConnectionIsTried)
{
    Pass(10);  // no storage copy and no agent beside us
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "Trying launch "), 2);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "AgentClient::Connect failed"), 0);
    EXPECT_FALSE(client->GetSocket());
    // With no socket to send on, the request is refused through its return value.
    EXPECT_FALSE(client->DoUpdateCheck("http://127.0.0.1:12180/x.torrent", "z:\\x"));
}

// With the command server of this process as the agent.
class AgentClientWithServer : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // Held before the client's tasks first run, so the client meets the title guarded as it is
        // beside a running agent. If someone else already held it, the guard would not be this
        // test's, and the set-up stops.
        agentGuard = std::make_unique<SingleInstanceGuard>(Constants::kAgentTitle);
        ASSERT_FALSE(agentGuard->IsAlreadyRunning());
        client = Singleton<AgentClient>::Instance();
        client->ConnectionChanged.connect(&receiver, &Receiver::OnConnection);
        client->RequestResultReceived.connect(&receiver, &Receiver::OnResult);
    }

    struct Receiver : public sigslot::has_slots {
        void OnConnection(bool connected) { changes.push_back(connected); }
        void OnResult(const Agent::cmdRequestResult& result) { results.push_back(result); }
        std::vector<bool> changes;
        std::vector<Agent::cmdRequestResult> results;
    };

    // The agent's guard, as its main holds it.
    std::unique_ptr<SingleInstanceGuard> agentGuard;
    AgentClient* client = nullptr;
    Receiver receiver;
};

// The first result to arrive answers the instance announcement, so by then the connection, the
// registration under game 3 and the instance name can all be checked on the server's side.
TEST_F(AgentClientWithServer, RegistersAnnouncesTheGameAndReportsTheAnswer)
{
    ASSERT_TRUE(Pump([&] { return !receiver.results.empty(); })) << [&] { std::string all; for (auto& l : log.Texts()) all += l + "\n"; return all; }();
    EXPECT_EQ(receiver.changes, std::vector<bool>{true});
    EXPECT_EQ(server->GetConnectors().GetCount(), 1u);
    EXPECT_NE(server->GetConnectors().FindSocketByGameId(3), 0);
    EXPECT_EQ(server->GetInstanceNames(), std::set<std::string>{"Ashgrove 2"});
    EXPECT_EQ(receiver.results[0].command, Agent::kCmdWaitForInstance);
    EXPECT_EQ(client->GetSocket()->GetNetClient()->GetKeepAliveInterval(), 10000);
    EXPECT_TRUE(log.Has(LOG_LEVEL_INFO, "* Connected to QuarvelAgent."));

    // The keep-alive interval falls from 10000 to 1000 within this call, before the next pump; the
    // answer itself, an error for a torrent the server does not know, needs the pumping below.
    client->DoUpdateDownload("http://127.0.0.1:12180/unknown.torrent");
    EXPECT_EQ(client->GetSocket()->GetNetClient()->GetKeepAliveInterval(), 1000);
    ASSERT_TRUE(Pump([&] { return receiver.results.size() == 2; }));
    EXPECT_EQ(receiver.results[1].command, Agent::kCmdTaskDownload);
    EXPECT_EQ(receiver.results[1].err_code, 8);
}

// The close comes from the server's end, so the client has to notice it by itself. One false
// between two trues shows that the loss is reported once and the new connection once.
TEST_F(AgentClientWithServer, DroppedConnectionIsReportedOnceAndReconnectingOnceMore)
{
    ASSERT_TRUE(Pump([&] { return !receiver.results.empty(); }));
    // The agent closes the launcher's connection (a second launcher took over).
    ASSERT_TRUE(server->GetSocketServer().Disconnect(server->GetConnectors().FindSocketByGameId(3)));
    ASSERT_TRUE(Pump([&] { return receiver.changes.size() >= 3; }, 100));
    EXPECT_EQ(receiver.changes, (std::vector<bool>{true, false, true}));
    // The third change tells only of the new connection. Waiting for a second result makes sure
    // the client has registered again before the log lines are counted, one for each connection.
    ASSERT_TRUE(Pump([&] { return receiver.results.size() >= 2; }));
    EXPECT_EQ(log.Count(LOG_LEVEL_INFO, "* Connector register: "), 2);
}

}  // namespace
}  // namespace servertest
