/*
 * Holds both directions of one connection and leaves the socket calls to its owner. Send frames
 * datagrams into the send buffer, from which TakeOutgoingData hands bytes over and
 * ReturnUnsentData takes a rest back; SetIncomingData cuts received bytes into datagrams for
 * PopIncoming. One lock guards the send buffer and sent counters, the other the receive side, and
 * no method holds both at once. State and times are atomics, read without a lock.
 */
#include "core/protocol/NetClient.h"

#include "core/Log.h"
#include "core/protocol/NetClock.h"

NetClient::NetClient(platform::SocketHandle socket, const platform::Ipv4Endpoint& address, int64_t id)
    : socket_(socket),
      address_(address),
      id_(id),
      sendBuffer_(new MemoryFile(kBufferCapacity)),
      receiveBuffer_(new MemoryFile(kBufferCapacity))
{
}

NetClient::~NetClient()
{
    // The socket belongs to this object and closes with it, not when the state turns to closed.
    if (socket_ != platform::kInvalidSocket) platform::GetSockets().Close(socket_);
    LOG_INFO << "NetClient::~NetClient" << ": ID: " << id_ << " " << GetTrafficText();
}

std::string NetClient::GetIP() const { return platform::InetNtoa(address_.address); }

bool NetClient::Send(const NetDatagramPtr& datagram, int flags)
{
    if (GetState() != kStateOpen || !datagram) return false;
    // Converts the datagram in place, before the lock so that packing holds up no other sender;
    // the caller's object is left in wire form.
    datagram->prepare_to_send(flags);
    ScopedLock lock(sendLock_);
    const int32_t before = sendBuffer_->GetSize();
    // The limit counts header and payload: with 1,048,000 bytes waiting, a payload of 568 still
    // fits (1,048,576), one of 569 closes the connection.
    if (before + NetDatagram::kHeaderSize + int64_t{datagram->payload->GetSize()} > kMaxPendingSendBytes) {
        LOG_WARNING << "NetClient::Send" << ": ID: " << id_ << ", IP: " << GetIP() << " reads nothing, "
                    << before / 1024 << "K unsent: connection will terminate.";
        SetState(kStateClosed);
        return false;
    }
    sendBuffer_->Seek(0, BaseFile::kFromEnd);
    WriteDatagram(*sendBuffer_, *datagram);
    statistics_.bytesSent += sendBuffer_->GetSize() - before;
    ++statistics_.datagramsSent;
    lastSend_.store(GetNetClockMs());
    return true;
}

IntrusivePtr<MemoryFile> NetClient::TakeOutgoingData()
{
    ScopedLock lock(sendLock_);
    if (sendBuffer_->GetSize() == 0) return IntrusivePtr<MemoryFile>();
    IntrusivePtr<MemoryFile> taken = sendBuffer_;
    // The caller gets the whole buffer and a fresh one takes its place, so the socket send runs
    // without the lock.
    sendBuffer_ = new MemoryFile(taken->GetCapacity());
    lastSend_.store(GetNetClockMs());
    return taken;
}

// Datagrams queued since the take must follow the unsent rest, or the peer would find a header in
// the middle of a payload: 100 bytes returned with 40 queued give one buffer of 140. The traffic
// counters stay untouched, since Send has counted these bytes.
void NetClient::ReturnUnsentData(const uint8_t* data, int32_t count)
{
    if (count <= 0) return;
    ScopedLock lock(sendLock_);
    IntrusivePtr<MemoryFile> merged(new MemoryFile(count + sendBuffer_->GetSize()));
    merged->Write(data, count);
    if (sendBuffer_->GetSize() > 0) merged->Write(sendBuffer_->GetData(), sendBuffer_->GetSize());
    sendBuffer_ = merged;
}

bool NetClient::HasOutgoingData()
{
    ScopedLock lock(sendLock_);
    return sendBuffer_->GetSize() > 0;
}

bool NetClient::HasIncoming()
{
    ScopedLock lock(receiveLock_);
    return !incoming_.empty();
}

bool NetClient::IsIncomingFull()
{
    ScopedLock lock(receiveLock_);
    // Either limit is enough. Poll tests this before a read, so the queue can pass the limits by
    // what that read brings.
    return static_cast<int32_t>(incoming_.size()) >= kMaxQueuedDatagrams || incomingBytes_ >= kMaxQueuedBytes;
}

NetDatagramPtr NetClient::PopIncoming()
{
    ScopedLock lock(receiveLock_);
    if (incoming_.empty()) return NetDatagramPtr();
    NetDatagramPtr datagram = incoming_.front();
    incoming_.pop_front();
    // Must take off just what SetIncomingData added, so a payload may not change size while it is
    // queued.
    incomingBytes_ -= datagram->size();
    return datagram;
}

bool NetClient::SetIncomingData(const uint8_t* data, int32_t length)
{
    ScopedLock lock(receiveLock_);
    receiveBuffer_->Seek(0, BaseFile::kFromEnd);
    if (length > 0) receiveBuffer_->Write(data, length);
    statistics_.bytesReceived += length;
    int count = 0;
    const size_t queuedBefore = incoming_.size();
    int rc = GetDatagramFromRawData(*receiveBuffer_, incoming_, count);
    // Runs before the error check: datagrams cut ahead of a bad one stay queued and have to be
    // counted.
    for (size_t i = queuedBefore; i < incoming_.size(); ++i) incomingBytes_ += incoming_[i]->size();
    if (count > 0) {
        statistics_.datagramsReceived += count;
        lastReceive_.store(GetNetClockMs());
    }
    if (rc != 0) {
        LOG_ERROR << "NetClient::SetIncomingData" << ": incorrect data received from ip: " << GetIP()
                  << ": connection will terminate.";
        SetState(kStateClosing);
        return false;
    }
    return true;
}

void NetClient::CheckAlive()
{
    if (GetState() == kStateClosing && !HasOutgoingData()) SetState(kStateClosed);
    if (GetState() != kStateOpen) return;
    const int64_t now = GetNetClockMs();
    const int64_t keepAlive = keepAliveInterval_.load();
    // With an interval of 30000 and a last send at 100000, the keep-alive goes out from 130001 on;
    // 0 turns it off.
    if (keepAlive != 0 && lastSend_.load() + keepAlive < now)
        Send(std::make_shared<NetDatagram>(), NetDatagram::kFlagKeepAlive);
    const int64_t timeout = receiveTimeout_.load();
    const int64_t lastReceive = lastReceive_.load();
    // Until the first complete datagram arrives lastReceive is 0 and no time-out applies.
    if (timeout != 0 && lastReceive != 0 && lastReceive + timeout < now) {
        LOG_WARNING << "NetClient::CheckAlive" << ": disconnected by timeout. ID: " << id_ << ", IP: " << GetIP();
        SetState(kStateClosed);
    }
}

NetClient::QueueStats NetClient::GetQueueStats()
{
    QueueStats stats;
    {
        ScopedLock lock(sendLock_);
        stats.pendingSendBytes = sendBuffer_->GetSize();
    }
    ScopedLock lock(receiveLock_);
    stats.queuedDatagrams = static_cast<int32_t>(incoming_.size());
    for (const NetDatagramPtr& datagram : incoming_) stats.queuedBytes += datagram->size();
    return stats;
}

NetClient::Statistics NetClient::GetStatistics()
{
    Statistics result;
    {
        ScopedLock lock(sendLock_);
        result.datagramsSent = statistics_.datagramsSent;
        result.bytesSent = statistics_.bytesSent;
    }
    ScopedLock lock(receiveLock_);
    result.datagramsReceived = statistics_.datagramsReceived;
    result.bytesReceived = statistics_.bytesReceived;
    return result;
}

std::string NetClient::TrafficText(const Statistics& s)
{
    // Whole kilobytes, rounded down: 1536 bytes in 3 datagrams show as 1K (x3).
    return "in: " + std::to_string(s.bytesReceived / 1024) + "K (x" + std::to_string(s.datagramsReceived) + "), " +
           "out: " + std::to_string(s.bytesSent / 1024) + "K (x" + std::to_string(s.datagramsSent) + ")";
}

std::string NetClient::GetTrafficText() { return TrafficText(GetStatistics()); }

void NetClient::ResetStatistics()
{
    {
        ScopedLock lock(sendLock_);
        statistics_.datagramsSent = 0;
        statistics_.bytesSent = 0;
    }
    ScopedLock lock(receiveLock_);
    statistics_.datagramsReceived = 0;
    statistics_.bytesReceived = 0;
}
