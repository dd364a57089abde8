/*
 * Starts xdg-open as a child process and reports only whether that start worked, not what became
 * of the target.
 */
#include "platform/ShellOpen.h"

#include <vector>

#include "platform/Spawn.h"
#include "platform/WinError.h"

namespace platform {

namespace {

class DesktopOpener : public ShellOpener {
public:
    uint32_t Open(const std::string& target) override
    {
        pid_t pid = 0;
        const int rc = SpawnChild({"xdg-open", target}, std::string(), true, true, &pid);
        // SpawnChild fails with an errno number, while callers expect a Windows one.
        if (rc != 0) return WinErrorFromErrno(rc);
        ReapLater(pid);
        return kErrorSuccess;
    }
};

}  // namespace

template <>
ShellOpener& Seam<ShellOpener>::Default()
{
    static DesktopOpener opener;
    return opener;
}

}  // namespace platform
