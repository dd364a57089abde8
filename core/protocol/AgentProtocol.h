#pragma once
// Where the agent's command server listens and how each side frames what it
// sends; the agent and the launcher both read them from here.
#include <cstdint>

#include "core/protocol/NetDatagram.h"

namespace Agent {

// The command server takes local peers only.
constexpr const char* kHost = "127.0.0.1";
constexpr uint16_t kPort = 12101;

// The agent checksums its datagrams and deflates the larger ones; the launcher
// scrambles its own as well.
constexpr int kAgentSendFlags = NetDatagram::kFlagChecksum | NetDatagram::kFlagDeflate;
constexpr int kLauncherSendFlags = kAgentSendFlags | NetDatagram::kFlagScramble;
static_assert(kAgentSendFlags == 3 && kLauncherSendFlags == 7, "the flags are part of the wire");

}  // namespace Agent
