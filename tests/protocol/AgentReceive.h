#pragma once
// The agent's rule for one received datagram, as its command server applies
// it: the message must exist, name a command the agent handles, and carry a
// record that is neither cut short nor followed by stray bytes. Anything else
// ends that connection.
#include "core/protocol/NetDatagram.h"

namespace protocol_test {

bool AgentAcceptsDatagram(const NetDatagramPtr& datagram);

}  // namespace protocol_test
