#pragma once
// What the process knows of itself: its command line, its own executable and its
// working folder, all in the Windows path form.
#include <string>
#include <vector>

#include "platform/Seam.h"

namespace platform {

class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    // GetCommandLineW split by CommandLineToArgvW: element 0 is the program's
    // own path (ExecutablePath), the others the arguments as given.
    virtual std::vector<std::string> CommandLineArgs() = 0;
    // The running executable, canonical (every link resolved):
    // "Z:\opt\quarvel\agent" for /opt/quarvel/agent. A path spelled through a
    // link names the same file in other letters: compare the two as files
    // (FileSystem::GetIdentity), never by their letters.
    virtual std::string ExecutablePath() = 0;
    // The working folder without a trailing backslash ("Z:\home\user").
    virtual std::string WorkingFolder() = 0;
    // Makes folder (Windows form) the working folder, as a shortcut that starts
    // a program in its own folder does; false when it cannot be entered.
    virtual bool SetWorkingFolder(const std::string& folder) = 0;
};

template <>
ProcessInfo& Seam<ProcessInfo>::Default();

}  // namespace platform
