/*
 * Gives DownloadManager the same 10 seconds for connecting, for a transfer below its low-speed
 * floor, and for the total time.
 */
#include "launcher/HttpLimits.h"

#include "core/DownloadManager.h"

namespace LauncherHttp {

void ApplyLimits()
{
    DownloadManager::StallLimits limits;
    limits.connectTimeoutSeconds = kRequestSeconds;
    limits.lowSpeedBytes = 1;
    limits.lowSpeedSeconds = kRequestSeconds;
    limits.totalTimeoutSeconds = kRequestSeconds;
    DownloadManager::SetStallLimits(limits);
}

}  // namespace LauncherHttp
