#include "platform/Launch.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Administrator.h"
#include "platform/CommandLine.h"
#include "platform/ElevationContract.h"
#include "platform/Spawn.h"
#include "platform/WinError.h"

namespace platform {

namespace {

// A relative program path belongs to the caller's working folder: the child
// enters the program's folder before it is started, where the same relative
// path would name another file.
std::string AbsoluteProgram(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return path;
    std::string folder = buffer;
    if (folder.back() != '/') folder += '/';
    return folder + path;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

class SpawnLauncher : public ProgramLauncher {
public:
    uint32_t Start(const LaunchRequest& request) override
    {
        const std::string program = AbsoluteProgram(request.program);
        std::vector<std::string> argv{program};
        for (std::string& a : SplitCommandLineArguments(request.parameters)) argv.push_back(std::move(a));
        const std::string folder = FolderOf(program);

        if (!request.elevated) return StartDirectly(argv, folder, request.shown);

        if (!CanElevate()) {
            // Nobody can ask the user: an administrator already has the rights,
            // anyone else gets the answer of a refusal.
            return IsAdministrator() ? StartDirectly(argv, folder, request.shown) : kErrorCancelled;
        }
        argv.insert(argv.begin(), std::getenv(kElevationHelperVariable));
        pid_t pid = 0;
        int rc = SpawnChild(argv, folder, request.shown, false, &pid);
        if (rc != 0) return WinErrorFromErrno(rc);
        int exitCode = WaitForChild(pid);
        if (exitCode == 0) return kErrorSuccess;
        if (exitCode == kElevationRefusedExitCode) return kErrorCancelled;
        return kErrorAccessDenied;
    }

private:
    static uint32_t StartDirectly(const std::vector<std::string>& argv, const std::string& folder, bool shown)
    {
        pid_t pid = 0;
        int rc = SpawnChild(argv, folder, shown, false, &pid);
        if (rc != 0) return WinErrorFromErrno(rc);
        ReapLater(pid);
        return kErrorSuccess;
    }
};

}  // namespace

bool CanElevate()
{
    const char* helper = std::getenv(kElevationHelperVariable);
    return helper && *helper;
}

template <>
ProgramLauncher& Seam<ProgramLauncher>::Default()
{
    static SpawnLauncher launcher;
    return launcher;
}

}  // namespace platform
