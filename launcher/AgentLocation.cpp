/*
 * Locates the agent's program beside the launcher and starts the agent unless its guard shows one
 * running.
 */
#include "launcher/AgentLocation.h"

#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/SingleInstanceGuard.h"
#include "core/StoragePath.h"

std::string GetAgentBesideLauncher() { return JoinPath(GetExeFolder(), Constants::kAgentExeName); }

bool StartAgentForLauncher()
{
    {
        SingleInstanceGuard guard(Constants::kAgentTitle, SingleInstanceGuard::kLook);
        if (guard.IsAlreadyRunning()) {
            LOG_INFO << "* Agent already launched";
            return true;
        }
    }
    // The copy beside the launcher goes first, the reverse of AgentClient::StartAgent; the error
    // is logged only when both launches fail.
    if (Launch(GetAgentBesideLauncher(), "", false, false)) return true;
    if (Launch(GetAgentPath(true), "", false, false)) return true;
    LOG_ERROR << "Unable to launch " << Constants::kAgentTitle;
    return false;
}
