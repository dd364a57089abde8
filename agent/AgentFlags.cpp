/*
 * Holds the process-wide flags and puts them back to their start values on request.
 */
#include "agent/AgentFlags.h"

namespace AgentFlags {

bool isAdmin = false;
bool canElevate = true;
bool relaunchRequested = false;
bool wasCopied = false;

void Reset()
{
    isAdmin = false;
    canElevate = true;
    relaunchRequested = false;
    wasCopied = false;
}

}  // namespace AgentFlags
