#pragma once
// Starting another program: the launcher starts the agent, a newer launcher and
// the game; the agent restarts itself, elevated when it needs the rights.
#include <cstdint>
#include <string>

// Starts the program file at path (Windows form) with its own folder as the
// working folder, elevated when asAdmin is set, shown or hidden. The parameters
// are written into the log line unless logParameters is false (the game's
// launch token never reaches the log). On failure *error, when given, receives
// the Windows error number (1223 when elevation was refused or unavailable).
bool Launch(const std::string& path, const std::string& parameters, bool asAdmin, bool show,
            bool logParameters = true, uint32_t* error = nullptr);
