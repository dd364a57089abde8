/*
 * Moves the protocol tests' traffic between real sockets and byte vectors that a test can compare.
 * The recording layer passes its calls on to the default socket layer, keeps what was sent and can
 * cut sends short on the way, while the raw peer talks to the same ports with plain system calls.
 * The framing helpers build wire bytes through the protocol's own writers, so a test can send them
 * from a raw peer or join them with hand-made headers. The pump runs the task list of the Core
 * singleton on the calling thread, moving the fake clock before each pass.
 */
#include "ProtocolSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/protocol/NetDatagram.h"

namespace protocol_test {

int RecordingSockets::Startup()
{
    ++startups_;
    return real().Startup();
}

void RecordingSockets::Cleanup()
{
    ++cleanups_;
    real().Cleanup();
}

int64_t RecordingSockets::Send(platform::SocketHandle s, const void* data, size_t size, int& error)
{
    const size_t limit = sendLimit_.load();
    if (limit != 0) {
        // With a limit set, sends take turns: one passes up to the limit and arms blockNext_, the
        // next takes nothing and fails with EAGAIN. With a limit of 4, ten bytes leave as 4,
        // EAGAIN, 4, EAGAIN, 2. The flag is shared by all sockets, so the turns run across
        // connections.
        if (blockNext_.exchange(false)) {
            ++wouldBlocks_;
            error = EAGAIN;
            return -1;
        }
        blockNext_ = true;
        if (size > limit) size = limit;
    }
    int64_t n = real().Send(s, data, size, error);
    // Records just the bytes the real layer took; after a short send the rest is recorded when the
    // caller sends it again.
    if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        sent_[s].insert(sent_[s].end(), bytes, bytes + n);
    }
    return n;
}

int64_t RecordingSockets::Receive(platform::SocketHandle s, void* data, size_t size, int& error)
{
    ++receiveCalls_;
    return real().Receive(s, data, size, error);
}

std::vector<uint8_t> RecordingSockets::SentOn(platform::SocketHandle s) const
{
    // The copy is made under the lock because a threaded server may be sending meanwhile. A socket
    // that has sent nothing gives an empty vector.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sent_.find(s);
    return it == sent_.end() ? std::vector<uint8_t>() : it->second;
}

RawPeer::RawPeer(const std::string& source)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!source.empty()) {
        // The port stays 0, so the system picks a free one and only the address is fixed.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = inet_addr(source.c_str());
        ::bind(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    }
}

RawPeer::~RawPeer() { Close(); }

void RawPeer::Close()
{
    if (socket_ >= 0) ::close(socket_);
    // Makes a second Close harmless, as when a test closes the peer before the destructor does.
    socket_ = -1;
}

bool RawPeer::Connect(uint16_t port, const std::string& destination)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = inet_addr(destination.c_str());
    return ::connect(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool RawPeer::SendBytes(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error; without it SIGPIPE could end the test process.
        ssize_t n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawPeer::WaitClosed()
{
    // Bounded by passes of the peer's loop elsewhere; here only the socket is read.
    for (int i = 0; i < 200; ++i) {
        // At most 200 waits of 50 ms, about ten seconds. Data that still arrives is read and
        // dropped, so a later ReadSome will not see it.
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0) {
            char buffer[256];
            ssize_t n = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n == 0) return true;
            // A reset or another hard error counts as closed; only "nothing to read yet" keeps the
            // wait going.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
        }
    }
    return false;
}

std::vector<uint8_t> RawPeer::ReadSome()
{
    std::vector<uint8_t> result;
    pollfd fd{socket_, POLLIN, 0};
    if (::poll(&fd, 1, 100) > 0) {
        uint8_t buffer[65536];
        ssize_t n = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
        // One read of at most 65536 bytes. A time-out, a closed connection and an error all leave
        // the result empty.
        if (n > 0) result.assign(buffer, buffer + n);
    }
    return result;
}

bool PumpUntil(const std::function<bool()>& condition, qvtest::FakePerformanceClock* clock, int64_t stepMs, int maxPasses)
{
    for (int i = 0; i < maxPasses; ++i) {
        if (condition()) return true;
        if (clock) clock->AdvanceMs(stepMs);
        Singleton<Core>::Instance()->GetTaskList().Run();
        // Give the loopback (and the other side's threads) a moment.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The last pass may have made the condition true, so it is checked once more.
    return condition();
}

void PumpPasses(int passes, qvtest::FakePerformanceClock* clock, int64_t stepMs)
{
    for (int i = 0; i < passes; ++i) {
        if (clock) clock->AdvanceMs(stepMs);
        Singleton<Core>::Instance()->GetTaskList().Run();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::vector<uint8_t> BytesOf(const MemoryFile& file)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.GetData());
    return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

IntrusivePtr<MemoryFile> FileOf(const std::vector<uint8_t>& bytes)
{
    IntrusivePtr<MemoryFile> file(new MemoryFile(0));
    if (!bytes.empty()) file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, where a reader would find nothing.
    file->Seek(0, BaseFile::kFromStart);
    return file;
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, int flags)
{
    NetDatagram datagram(FileOf(payload));
    datagram.prepare_to_send(flags);
    MemoryFile wire(0);
    WriteDatagram(wire, datagram);
    return BytesOf(wire);
}

std::vector<uint8_t> Header(uint8_t sign, uint8_t flags, int32_t size, uint16_t checksum)
{
    // The values go in as given and no payload follows, so a header can announce a size or
    // checksum that nothing matches.
    MemoryFile file(0);
    NetDatagramHeader header;
    header.sign = sign;
    header.flags = flags;
    header.size = size;
    header.checksum = checksum;
    WriteDatagramHeader(file, header);
    return BytesOf(file);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<uint8_t> Frame(const std::string& payload, int flags)
{
    return Frame(std::vector<uint8_t>(payload.begin(), payload.end()), flags);
}

}  // namespace protocol_test
