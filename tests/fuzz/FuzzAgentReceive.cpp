// The agent's receive path on untrusted bytes: whatever a local process writes
// to the command port goes through the framing, the optional inflate and the
// record readers. The first byte splits the rest into two reads, so that
// datagrams cut across reads are exercised as well.
#include <cstddef>
#include <cstdint>

#include "core/protocol/NetClient.h"
#include "tests/protocol/AgentReceive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t rest = size - 1;
    const size_t split = rest == 0 ? 0 : data[0] % (rest + 1);
    const uint8_t* bytes = data + 1;

    NetClient client(platform::kInvalidSocket, platform::Ipv4Endpoint{}, 1);
    const size_t reads[2][2] = {{0, split}, {split, rest - split}};
    for (const auto& read : reads) {
        if (client.GetState() != NetClient::kStateOpen) break;
        if (read[1] > 0) client.SetIncomingData(bytes + read[0], static_cast<int32_t>(read[1]));
    }
    while (NetDatagramPtr datagram = client.PopIncoming()) {
        // What the flags said has been undone.
        if (datagram->header.flags & (NetDatagram::kFlagDeflate | NetDatagram::kFlagScramble)) __builtin_trap();
        if (datagram->payload->GetSize() > NetDatagram::kMaxInflatedSize) __builtin_trap();
        protocol_test::AgentAcceptsDatagram(datagram);
    }
    return 0;
}
