#pragma once
// Starting a child process the way the shell starts a program: in a session of
// its own so that it outlives us, never through a shell, reaped so no zombie
// is left.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Spawns argv[0] (looked up on PATH when searchPath is set) with the working
// folder (unchanged when empty); hidden: its standard streams on /dev/null.
// Returns the errno of a failure, 0 on success.
int SpawnChild(const std::vector<std::string>& argv, const std::string& folder, bool shown, bool searchPath,
               pid_t* pid);

// A thread of its own waits for exactly that child, so nobody has to ignore
// SIGCHLD (which would lose the exit status of children that are waited for).
void ReapLater(pid_t pid);

// The child's exit status; -1 when it did not exit normally.
int WaitForChild(pid_t pid);

}  // namespace platform
