#pragma once
// The command server in this process, on the agent's port, with the clock in
// the test's hands, a storage folder of its own and a quit hook that records
// shutdown requests instead of ending the loop. Raw launcher peers talk to it
// over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/AgentFlags.h"
#include "agent/Server.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/FastExpireHash.h"
#include "core/protocol/NetDatagram.h"
#include "platform/Paths.h"
#include "platform/Seam.h"
#include "tests/protocol/ProtocolSupport.h"
#include "tests/support/TempDir.h"

namespace servertest {

// The bytes of a message as its payload travels.
std::vector<uint8_t> PayloadOf(const DataGram& message);
std::vector<uint8_t> RegisterPayload(const std::string& token, int gameId = 3);
std::vector<uint8_t> RegisterPayload(int gameId = 3);
std::vector<uint8_t> CheckPayload(const std::string& url, const std::string& target);
std::vector<uint8_t> DownloadPayload(const std::string& url);
std::vector<uint8_t> WaitPayload(const std::string& name);

struct Message {
    int command = 0;
    IntrusivePtr<MemoryFile> body;
};

// A launcher speaking raw bytes.
class LauncherPeer {
public:
    LauncherPeer();
    void Send(const std::vector<uint8_t>& payload);
    void SendWire(const std::vector<uint8_t>& bytes);
    // Reads what arrived without waiting and cuts it into messages.
    void Collect();
    // The socket reports the end of the connection (reading nothing waits).
    bool IsClosed();
    std::vector<Message> TakeMessages();

private:
    protocol_test::RawPeer peer_;
    MemoryFile buffer_{0};
    std::vector<Message> messages_;
    bool closed_ = false;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs passes (the clock moving stepMs a pass) until the condition holds.
    bool Pump(const std::function<bool()>& condition, int64_t stepMs = 10, int maxPasses = 3000);
    void Passes(int n, int64_t stepMs = 10);
    // Passes until the peer's connection ended.
    bool PumpUntilClosed(LauncherPeer& peer);
    // Passes until the peer has received a message of the command.
    bool PumpUntilMessage(LauncherPeer& peer, int command, std::vector<Message>& messages);

    qvtest::FakePerformanceClock& clock = qvtest::FakePerformanceClock::Shared();
    platform::ScopedSeam<platform::PerformanceClock> clockSeam{clock};
    protocol_test::LogRecorder log;
    qvtest::TempDir home{"qv-server-home"};
    qvtest::TempDir storage{"qv-server"};
    std::unique_ptr<Server> server;
    int shutdownRequests = 0;
};

}  // namespace servertest
