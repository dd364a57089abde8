#include "tests/agent_server/ServerFixture.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>

#include <cerrno>

#include "core/Constants.h"

namespace servertest {

std::vector<uint8_t> PayloadOf(const DataGram& message)
{
    IntrusivePtr<MemoryFile> payload = CopyDataGramPayload(message);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(payload->GetData());
    return std::vector<uint8_t>(bytes, bytes + payload->GetSize());
}

std::vector<uint8_t> RegisterPayload(const std::string& token, int gameId)
{
    DataGram message(Agent::kCmdClientRegister, Agent::kDataGramCapacity);
    Agent::cmdClientRegister record;
    record.gameid = gameId;
    record.hash = token;
    Agent::WriteClientRegister(*message.GetBody(), record);
    return PayloadOf(message);
}

std::vector<uint8_t> RegisterPayload(int gameId)
{
    return RegisterPayload(FastExpireHash::Get(Constants::kRegistrationKey), gameId);
}

std::vector<uint8_t> CheckPayload(const std::string& url, const std::string& target)
{
    DataGram message(Agent::kCmdTaskCheck, Agent::kDataGramCapacity);
    Agent::cmdTaskCheck record;
    record.url = url;
    record.targetpath = target;
    Agent::WriteTaskCheck(*message.GetBody(), record);
    return PayloadOf(message);
}

std::vector<uint8_t> DownloadPayload(const std::string& url)
{
    DataGram message(Agent::kCmdTaskDownload, Agent::kDataGramCapacity);
    Agent::WriteTaskDownload(*message.GetBody(), Agent::cmdTaskDownload(url));
    return PayloadOf(message);
}

std::vector<uint8_t> WaitPayload(const std::string& name)
{
    DataGram message(Agent::kCmdWaitForInstance, Agent::kDataGramCapacity);
    Agent::WriteWaitForInstance(*message.GetBody(), Agent::cmdWaitForInstance(name));
    return PayloadOf(message);
}

LauncherPeer::LauncherPeer()
{
    buffer_.Open();
    if (!peer_.Connect(Agent::kPort)) ADD_FAILURE() << "no connection to the command server";
}

void LauncherPeer::Send(const std::vector<uint8_t>& payload) { SendWire(protocol_test::Frame(payload, 7)); }

void LauncherPeer::SendWire(const std::vector<uint8_t>& bytes) { peer_.SendBytes(bytes); }

void LauncherPeer::Collect()
{
    uint8_t chunk[65536];
    while (!closed_) {
        ssize_t n = ::recv(peer_.Handle(), chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0) {
            buffer_.Seek(0, BaseFile::kFromEnd);
            buffer_.Write(chunk, static_cast<int32_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
        break;
    }
    NetDatagramQueue queue;
    int count = 0;
    GetDatagramFromRawData(buffer_, queue, count);
    for (const NetDatagramPtr& datagram : queue) {
        IntrusivePtr<DataGram> message = MakeDataGram(datagram->payload);
        if (message) messages_.push_back({message->GetCommand(), message->GetBody()});
    }
}

bool LauncherPeer::IsClosed()
{
    Collect();
    return closed_;
}

std::vector<Message> LauncherPeer::TakeMessages()
{
    Collect();
    std::vector<Message> taken;
    taken.swap(messages_);
    return taken;
}

void ServerFixture::SetUp()
{
    // Guards and settings of this test alone: tests run side by side.
    for (const char* sub : {"run", "config", "data", "state"}) {
        const std::string folder = home.path() + "/" + sub;
        mkdir(folder.c_str(), 0700);
    }
    setenv("XDG_RUNTIME_DIR", (home.path() + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home.path() + "/state").c_str(), 1);
    setenv("QV_COMMON_APPDATA", (home.path() + "/data").c_str(), 1);
    AgentFlags::Reset();
    AgentFlags::canElevate = false;
    Core* core = Singleton<Core>::Instance();
    core->storagePath = platform::FromNative(storage.path()) + "\\";
    core->SetQuitHook([this] {
        ++shutdownRequests;
        return false;  // the test's loop goes on
    });
    server = std::make_unique<Server>();
    ASSERT_TRUE(server->IsRunning());
}

void ServerFixture::TearDown()
{
    server.reset();
    Passes(2);
    Singleton<Core>::Instance()->SetQuitHook(nullptr);
    AgentFlags::Reset();
}

bool ServerFixture::Pump(const std::function<bool()>& condition, int64_t stepMs, int maxPasses)
{
    return protocol_test::PumpUntil(condition, &clock, stepMs, maxPasses);
}

void ServerFixture::Passes(int n, int64_t stepMs) { protocol_test::PumpPasses(n, &clock, stepMs); }

bool ServerFixture::PumpUntilClosed(LauncherPeer& peer)
{
    return Pump([&] { return peer.IsClosed(); });
}

bool ServerFixture::PumpUntilMessage(LauncherPeer& peer, int command, std::vector<Message>& messages)
{
    return Pump([&] {
        for (Message& m : peer.TakeMessages()) messages.push_back(m);
        for (const Message& m : messages)
            if (m.command == command) return true;
        return false;
    });
}

}  // namespace servertest
