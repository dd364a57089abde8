#pragma once
// Where the launcher finds the update agent to start: the copy beside its own
// executable (the installer puts it there), and the installed copy in the
// agent's storage folder.
#include <string>

// The agent's executable in the launcher's own folder: a bare name would be
// looked up wherever the working folder happens to be.
std::string GetAgentBesideLauncher();

// Start-up: unless an agent holds its guard ("* Agent already launched"),
// starts the copy beside the launcher, then the installed copy, hidden; false
// (with "Unable to launch " and the agent's title) when neither starts.
bool StartAgentForLauncher();
