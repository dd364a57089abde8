/*
 * Turns payloads into wire form and back, and cuts a byte stream into datagrams. prepare_to_send
 * scrambles, deflates and then checksums; unpack goes the other way, so the checksum covers the
 * bytes as they travel and is tested before anything is inflated. GetDatagramFromRawData runs
 * unpack on each complete datagram it finds and leaves an incomplete one in the buffer for the
 * next call. The header's flags record what was done, not what was asked for.
 */
#include "core/protocol/NetDatagram.h"

#include <cstring>

#include "BuildSettings.h"
#include "core/Log.h"
#include "core/ZStream.h"

NetDatagram::NetDatagram(IntrusivePtr<MemoryFile> payloadFile) : payload(std::move(payloadFile))
{
    // A missing payload becomes an empty file, since prepare_to_send and unpack use it without a
    // null test.
    if (!payload) payload = new MemoryFile(0);
    header.sign = kSign;
    payload->Seek(0, BaseFile::kFromStart);
}

void NetDatagram::prepare_to_send(int flags)
{
    header.sign = kSign;
    header.flags = 0;
    header.checksum = 0;

    if ((flags & kFlagScramble) && payload->GetSize() > 0) {
        header.flags |= kFlagScramble;
        ScramblePayload(*payload, BuildSettings::kScrambleKey);
    }
    // 59 bytes stay plain, 60 are packed. If packing fails, payload and flag stay untouched and
    // the datagram goes out unpacked.
    if ((flags & kFlagDeflate) && payload->GetSize() >= kDeflateThreshold) {
        IntrusivePtr<MemoryFile> packed(new MemoryFile(payload->GetSize()));
        if (DeflateStream(IntrusivePtr<BaseFile>(payload.get()), IntrusivePtr<BaseFile>(packed.get()), -1) == 0) {
            header.flags |= kFlagDeflate;
            payload = packed;
        } else {
            LOG_WARNING << "NetDatagram::prepare_to_send" << ": cannot pack datagram";
        }
    }
    // Taken after packing: the receiver needs the length on the wire to find the next header.
    header.size = payload->GetSize();
    if (flags & kFlagChecksum) {
        header.checksum = static_cast<uint16_t>(DatagramChecksum(*payload));
        header.flags |= kFlagChecksum;
    }
    if (flags & kFlagKeepAlive) header.flags |= kFlagKeepAlive;
    payload->Seek(0, BaseFile::kFromStart);
}

int NetDatagram::unpack()
{
    if ((header.flags & kFlagChecksum) &&
        static_cast<uint16_t>(DatagramChecksum(*payload)) != header.checksum)
        return 3;
    if (header.flags & kFlagDeflate) {
        IntrusivePtr<MemoryFile> plain(new MemoryFile(payload->GetSize() * 3));
        if (InflateStream(IntrusivePtr<BaseFile>(payload.get()), IntrusivePtr<BaseFile>(plain.get()),
                          kMaxInflatedSize) != 0)
            return 4;
        payload = plain;
        // Cleared because the payload is no longer deflated; header.size keeps the wire length, so
        // ask the payload for its own.
        header.flags &= static_cast<uint8_t>(~kFlagDeflate);
    }
    if (header.flags & kFlagScramble) {
        header.flags &= static_cast<uint8_t>(~kFlagScramble);
        ScramblePayload(*payload, BuildSettings::kScrambleKey);
    }
    payload->Seek(0, BaseFile::kFromStart);
    return 0;
}

int32_t NetDatagram::size() const { return (payload ? payload->GetSize() : 0) + 12; }

// Reads field by field in the order WriteDatagramHeader uses, 1 + 1 + 4 + 2 = 8 bytes, so struct
// padding plays no part on the wire.
void ReadDatagramHeader(BaseFile& stream, NetDatagramHeader& header)
{
    stream >> header.sign >> header.flags >> header.size >> header.checksum;
}

void WriteDatagramHeader(BaseFile& stream, const NetDatagramHeader& header)
{
    stream << header.sign << header.flags << header.size << header.checksum;
}

void WriteDatagram(BaseFile& stream, const NetDatagram& datagram)
{
    WriteDatagramHeader(stream, datagram.header);
    if (datagram.payload && datagram.payload->GetSize() > 0)
        stream.Write(datagram.payload->GetData(), datagram.payload->GetSize());
}

int GetDatagramFromRawData(MemoryFile& buffer, NetDatagramQueue& queue, int& count)
{
    count = 0;
    buffer.Seek(0, BaseFile::kFromStart);
    const int32_t total = buffer.GetSize();
    while (total - buffer.GetPosition() >= NetDatagram::kHeaderSize) {
        const int32_t start = buffer.GetPosition();
        NetDatagramHeader header;
        ReadDatagramHeader(buffer, header);
        if (header.sign != NetDatagram::kSign) {
            LOG_ERROR << "GetDatagramFromRawData" << ": invalid header sign!";
            return 1;
        }
        // Tested before waiting for the payload, so a bad length fails at once; it also keeps an
        // incomplete datagram left in the buffer under 20008 bytes.
        if (header.size > NetDatagram::kMaxPayloadSize || header.size < 0) {
            LOG_ERROR << "GetDatagramFromRawData" << ": datagram size is " << header.size
                      << ", max=" << NetDatagram::kMaxPayloadSize;
            return 2;
        }
        if (total - buffer.GetPosition() < header.size) {
            // Back to the header, so that the next call reads it again with more bytes behind it.
            buffer.Seek(start, BaseFile::kFromStart);
            break;
        }
        IntrusivePtr<MemoryFile> payload(new MemoryFile(header.size));
        if (header.size > 0) payload->Write(buffer.GetData() + buffer.GetPosition(), header.size);
        buffer.Seek(header.size, BaseFile::kFromCurrent);
        auto datagram = std::make_shared<NetDatagram>(payload);
        // unpack takes flags and checksum from this copy and clears flags in it; the local header
        // keeps them as received.
        datagram->header = header;
        int rc = datagram->unpack();
        if (rc == 3) {
            LOG_ERROR << "GetDatagramFromRawData" << ": invalid datagram CRC.";
            return 3;
        }
        if (rc != 0) {
            LOG_ERROR << "GetDatagramFromRawData" << ": cannot unpack datagram.";
            return 4;
        }
        if (!(header.flags & NetDatagram::kFlagKeepAlive)) queue.push_back(datagram);
        ++count;
    }
    const int32_t consumed = buffer.GetPosition();
    const int32_t left = total - consumed;
    // Of 23 bytes starting with an 18-byte datagram, the last 5 move to the front. The two ranges
    // may overlap, hence memmove.
    if (consumed > 0 && left > 0) std::memmove(buffer.GetData(), buffer.GetData() + consumed, static_cast<size_t>(left));
    buffer.SetSize(left);
    buffer.Seek(0, BaseFile::kFromStart);
    return 0;
}

int DatagramChecksum(const MemoryFile& payload)
{
    uint16_t sum = 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(payload.GetData());
    for (int32_t i = 0; i < payload.GetSize(); ++i) sum = static_cast<uint16_t>(sum + data[i]);
    // A byte sum of 100 gives 199900; sender and receiver both keep the low 16 bits, 3292.
    return static_cast<int>(sum) * NetDatagram::kChecksumMultiplier;
}

void ScramblePayload(MemoryFile& payload, int key)
{
    const uint8_t k = static_cast<uint8_t>(key & 0xFF);
    uint8_t* data = reinterpret_cast<uint8_t*>(payload.GetData());
    // XOR undoes itself, so both directions use this: with key 0x10F, 0x41 becomes 0x4E and then
    // 0x41 again.
    for (int32_t i = 0; i < payload.GetSize(); ++i) data[i] ^= k;
}
