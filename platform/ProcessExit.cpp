/*
 * Flushes stdio's output streams first, because _exit does not.
 */
#include "platform/ProcessExit.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void EndProcessNow(int exitCode)
{
    std::fflush(nullptr);
    _exit(exitCode);
}

}  // namespace platform
