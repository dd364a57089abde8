/*
 * Counts holds on the socket library: the first starts it, the last one dropped stops it. The
 * counter has no lock of its own.
 */
#include "core/protocol/Winsock.h"

#include "core/Log.h"
#include "platform/Sockets.h"

namespace {
int g_winsockUsers = 0;
}

bool WinsockStartup()
{
    if (g_winsockUsers == 0 && platform::GetSockets().Startup() != 0) {
        LOG_ERROR << "Error occurred while executing WSAStartup().";
        return false;
    }
    ++g_winsockUsers;
    return true;
}

void WinsockShutdown()
{
    if (--g_winsockUsers <= 0) {
        g_winsockUsers = 0;
        platform::GetSockets().Cleanup();
        LOG_INFO << "Winsock shutdown";
    }
}
