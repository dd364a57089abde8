#pragma once
// The agent's process-wide flags: start-up, the self-update, the task list and
// the command server read and set them; the way out acts on them.
namespace AgentFlags {

// The process runs with administrator rights.
extern bool isAdmin;
// An elevated restart may be asked for: the administrator check worked and
// an elevation helper is configured.
extern bool canElevate;
// Restart the installed copy on the way out.
extern bool relaunchRequested;
// A new executable was put in place: restart it even without elevation.
extern bool wasCopied;

// Back to the start values (start-up, and tests).
void Reset();

}  // namespace AgentFlags
