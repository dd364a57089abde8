#pragma once
// Starting a program file, the way the shell starts one: in its own folder,
// normally or elevated ("runas"), shown or hidden. Never through a shell.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

struct LaunchRequest {
    std::string program;     // native path of the program file; a relative one from the working folder
    std::string parameters;  // one string, split as a Windows command line
    bool elevated = false;   // the "runas" verb
    bool shown = false;      // false: the program's standard streams go to /dev/null
};

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program and returns 0, or the Windows error number of the
    // failure (2 missing, 5 denied, 1223 elevation refused or unavailable).
    virtual uint32_t Start(const LaunchRequest& request) = 0;
};

// Whether a "runas" start can ask anybody for the rights: an elevation helper
// is configured. Without one a program that is not administrator carries on
// without the rights instead of restarting for them.
bool CanElevate();

inline uint32_t StartProgram(const LaunchRequest& request) { return Seam<ProgramLauncher>::Get().Start(request); }

}  // namespace platform
