// The real agent's command port under a crowd of idle local connections, with
// the agent's descriptors limited as a session's limits are: a launcher still
// gets in and is served, and an accept that finds no descriptor is waited out.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/protocol/AgentRecords.h"
#include "core/Constants.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/FastExpireHash.h"
#include "core/protocol/NetDatagram.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;
using agenttest::WaitFor;

namespace {

// Connections that never send a byte. Each is opened once the one before is
// established and the agent took all but a few of those before it: its
// accept queue holds 20, and a connection the full queue turns away is tried
// again only a second later, which on a slow machine could stretch the crowd
// beyond the 20 s a silent connection is kept. The opening stops at one that
// is not established within a few seconds (nobody takes them).
class IdleConnections {
public:
    // accepted: how many connections the agent has taken so far.
    explicit IdleConnections(std::function<size_t()> accepted) : accepted_(std::move(accepted)) {}
    ~IdleConnections()
    {
        for (int s : sockets_) ::close(s);
    }
    // How many were established.
    size_t Open(size_t count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(12101);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size_t established = 0;
        for (size_t i = 0; i < count; ++i) {
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s < 0) break;
            sockets_.push_back(s);
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS)
                break;
            pollfd fd{s, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            if (::poll(&fd, 1, 5000) != 1 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error)
                break;
            ++established;
            if (!WaitFor([&] { return accepted_() + kUntaken >= established; })) break;
        }
        return established;
    }

private:
    static constexpr size_t kUntaken = 8;
    std::function<size_t()> accepted_;
    std::vector<int> sockets_;
};

// This process holds all the idle connections.
void RaiseOwnDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < wanted) limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GE(limit.rlim_cur, wanted);
}

// A launcher's registration and an instance announcement; true once the
// agent's answer to the announcement arrived.
bool ServedAsALauncher()
{
    protocol_test::RawPeer peer;
    if (!peer.Connect(12101)) return false;
    DataGram registration(Agent::kCmdClientRegister, Agent::kDataGramCapacity);
    Agent::cmdClientRegister record;
    record.gameid = 3;
    record.hash = FastExpireHash::Get(Constants::kRegistrationKey);
    Agent::WriteClientRegister(*registration.GetBody(), record);
    DataGram announcement(Agent::kCmdWaitForInstance, Agent::kDataGramCapacity);
    Agent::cmdWaitForInstance instance;
    instance.app_instance_id = "idle-connections-test";
    Agent::WriteWaitForInstance(*announcement.GetBody(), instance);
    if (!peer.SendBytes(protocol_test::Frame(protocol_test::BytesOf(*registration.GetBody()), 7)) ||
        !peer.SendBytes(protocol_test::Frame(protocol_test::BytesOf(*announcement.GetBody()), 7)))
        return false;
    std::vector<uint8_t> wire;
    return WaitFor(
        [&] {
            std::vector<uint8_t> more = peer.ReadSome();
            wire.insert(wire.end(), more.begin(), more.end());
            for (const NetDatagramHeader& header : protocol_test::HeadersIn(wire))
                if (header.flags != NetDatagram::kFlagKeepAlive) return true;
            return false;
        },
        60);
}

int OpenDescriptors(pid_t pid)
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

struct CrowdCase {
    const char* name;
    int descriptors;     // the agent's limit
    size_t connections;  // idle ones, more than the agent could hold
    size_t clientLimit;  // what the agent keeps: 256, or a quarter of its descriptors
};

void PrintTo(const CrowdCase& c, std::ostream* os) { *os << c.name; }

class IdleConnectionsTest : public ::testing::TestWithParam<CrowdCase> {
protected:
    void SetUp() override
    {
        RaiseOwnDescriptorLimit(4096);
        sandbox.InstallAgent();
    }

    // The installed agent with at most `descriptors` open files, serving.
    void StartAgent(int descriptors)
    {
        // prlimit becomes the agent: the process is kept for the whole test.
        process = std::make_unique<qvtest::ChildProcess>(std::vector<std::string>{
            "/usr/bin/prlimit", "--nofile=" + std::to_string(descriptors), "--", sandbox.InstalledExe()});
        process->CloseOutput();
        ASSERT_TRUE(WaitFor([&] {
            return sandbox.InstalledAgents().size() == 1 && sandbox.LogHas("CommandServer started");
        })) << sandbox.ReadLog();
        agent = sandbox.InstalledAgents().front();
    }

    AgentSandbox sandbox;
    std::unique_ptr<qvtest::ChildProcess> process;
    pid_t agent = 0;
};

// More idle connections than the agent has descriptors: the client limit keeps
// it far from running out (accept never fails, and the log file, opened for
// each line, can still be written), the oldest idle ones make room, and a
// launcher that comes after them all is served.
TEST_P(IdleConnectionsTest, MoreThanTheAgentHasDescriptorsLeaveRoomForTheLauncher)
{
    const CrowdCase& c = GetParam();
    StartAgent(c.descriptors);
    IdleConnections idle(
        [&] { return static_cast<size_t>(sandbox.CountInLog("AcceptConnection: Client connected: ")); });
    ASSERT_EQ(idle.Open(c.connections), c.connections) << sandbox.ReadLog();
    const std::string limit = "SocketServer::AcceptConnection: client limit reached: " + std::to_string(c.clientLimit);
    ASSERT_TRUE(WaitFor([&] { return sandbox.LogHas(limit); })) << sandbox.ReadLog();

    EXPECT_TRUE(ServedAsALauncher()) << sandbox.ReadLog();
    EXPECT_LT(OpenDescriptors(agent), c.descriptors / 2);
    EXPECT_EQ(sandbox.CountInLog("client limit reached"), 1);
    EXPECT_FALSE(sandbox.LogHas("accept failed"));
    EXPECT_EQ(sandbox.InstalledAgents().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Crowds, IdleConnectionsTest,
                         ::testing::Values(CrowdCase{"AThousand", 1024, 1030, 256},
                                           CrowdCase{"FewDescriptors", 128, 200, 32}));

}  // namespace
