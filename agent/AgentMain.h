#pragma once
// The agent's start-up, its main loop and the way out.
#include <cstdint>
#include <string>

// The whole life of the agent process; returns its exit code.
int AgentMain();

// Whether the process runs with administrator rights; throws the Windows error
// number when the check itself fails.
bool IsRunAsAdmin();

// Starts the installed copy on the way out: elevated when it was just copied
// or the agent lacks the rights it may ask for; a fresh copy is started
// normally when the user declines. True when something was started.
bool RelaunchTarget(const std::string& target);

// The core's quit hook: saves the task list and closes the torrent session.
bool OnCoreShutdown();

// The console-control handler: records a shutdown request for the main thread.
bool AgentConsoleHandler(uint32_t event);
// Whether a console event asked for the shutdown (clears the request).
bool TakeConsoleShutdownRequest();
