#pragma once
// One datagram of the agent command protocol and its 8-byte wire header:
//   sign (18), flags, payload size (int32), checksum (uint16), payload.
// The sender scrambles, deflates and checksums the payload as its flags ask;
// the receiver undoes what the flags say.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/Inflate.h"

struct NetDatagramHeader {
    uint8_t sign = 0;
    uint8_t flags = 0;
    int32_t size = 0;
    uint16_t checksum = 0;
};

class NetDatagram {
public:
    enum Flag : uint8_t {
        kFlagChecksum = 0x01,
        kFlagDeflate = 0x02,
        kFlagScramble = 0x04,
        kFlagKeepAlive = 0x80,
    };
    static constexpr uint8_t kSign = 18;
    static constexpr int32_t kHeaderSize = 8;
    // Payloads of this many bytes or more are deflated when the flags ask for it.
    static constexpr int32_t kDeflateThreshold = 60;
    // The largest payload a receiver accepts, as it travels.
    static constexpr int32_t kMaxPayloadSize = 20000;
    // The most an inflated payload may hold: a record fits well below it.
    static constexpr int32_t kMaxInflatedSize = static_cast<int32_t>(kDatagramInflateLimit);
    static constexpr int kChecksumMultiplier = 1999;

    explicit NetDatagram(IntrusivePtr<MemoryFile> payload = IntrusivePtr<MemoryFile>());

    // Turns the plain payload into its wire form.
    void prepare_to_send(int flags);
    // 0 success, 3 checksum mismatch, 4 the payload cannot be inflated.
    int unpack();
    // The payload size plus 12, for queue statistics.
    int32_t size() const;

    NetDatagramHeader header;
    IntrusivePtr<MemoryFile> payload;
};

using NetDatagramPtr = std::shared_ptr<NetDatagram>;
using NetDatagramQueue = std::deque<NetDatagramPtr>;

void ReadDatagramHeader(BaseFile& stream, NetDatagramHeader& header);
void WriteDatagramHeader(BaseFile& stream, const NetDatagramHeader& header);
// The header, then the whole payload.
void WriteDatagram(BaseFile& stream, const NetDatagram& datagram);

// Cuts every complete datagram out of the bytes received so far and appends
// those that are not keep-alives to the queue; count receives how many were
// cut, keep-alives included. What remains moves to the buffer's front.
// 0 success, 1 bad sign, 2 size too large, 3 checksum mismatch, 4 cannot unpack;
// on an error the buffer's bytes stay as they were.
int GetDatagramFromRawData(MemoryFile& buffer, NetDatagramQueue& queue, int& count);

// The 16-bit wrapping sum of the payload bytes times 1999.
int DatagramChecksum(const MemoryFile& payload);
// XORs every payload byte with the key's low byte.
void ScramblePayload(MemoryFile& payload, int key);
