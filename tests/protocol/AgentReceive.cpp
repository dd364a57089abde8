/*
 * Judges one datagram by parsing its payload into a message, running the reader that belongs to
 * its command, and then looking at where that reader left the body. The records themselves are
 * thrown away; only the verdict counts.
 */
#include "AgentReceive.h"

#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"

namespace protocol_test {

bool AgentAcceptsDatagram(const NetDatagramPtr& datagram)
{
    if (!datagram) return false;
    IntrusivePtr<DataGram> message = MakeDataGram(datagram->payload);
    if (!message) return false;
    BaseFile& body = *message->GetBody();
    switch (message->GetCommand()) {
    case Agent::kCmdClientRegister: {
        Agent::cmdClientRegister record;
        Agent::ReadClientRegister(body, record);
        break;
    }
    case Agent::kCmdClientUnregister:
        return true;
    case Agent::kCmdTaskCheck: {
        Agent::cmdTaskCheck record;
        Agent::ReadTaskCheck(body, record);
        break;
    }
    case Agent::kCmdTaskDownload: {
        Agent::cmdTaskDownload record;
        Agent::ReadTaskDownload(body, record);
        break;
    }
    case Agent::kCmdWaitForInstance: {
        Agent::cmdWaitForInstance record;
        Agent::ReadWaitForInstance(body, record);
        break;
    }
    default:
        return false;
    }
    // Both halves are needed: the error flag catches a record cut short, the position catches
    // bytes left behind a complete one.
    return !body.HasReadError() && body.GetPosition() == body.GetSize();
}

}  // namespace protocol_test
