#include "platform/Launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Administrator.h"
#include "platform/CommandLine.h"
#include "platform/ElevationContract.h"
#include "platform/WinError.h"

extern char** environ;

namespace platform {

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Spawns argv[0] with the given working folder in a session of its own, so it
// outlives us like a program the shell started. Returns the errno of a failure.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, bool shown, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    if (!shown) {
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// A started program is reaped by a thread of its own that waits for exactly
// that child, so no zombie is left and nobody has to ignore SIGCHLD (which
// would lose the elevation helper's exit status).
void ReapLater(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is left for init once we exit.
    }
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpawnLauncher : public ProgramLauncher {
public:
    uint32_t Start(const LaunchRequest& request) override
    {
        std::vector<std::string> argv{request.program};
        for (std::string& a : SplitCommandLineArguments(request.parameters)) argv.push_back(std::move(a));
        const std::string folder = FolderOf(request.program);

        if (!request.elevated) return StartDirectly(argv, folder, request.shown);

        if (!CanElevate()) {
            // Nobody can ask the user: an administrator already has the rights,
            // anyone else gets the answer of a refusal.
            return IsAdministrator() ? StartDirectly(argv, folder, request.shown) : kErrorCancelled;
        }
        argv.insert(argv.begin(), std::getenv(kElevationHelperVariable));
        pid_t pid = 0;
        int rc = Spawn(argv, folder, request.shown, &pid);
        if (rc != 0) return WinErrorFromErrno(rc);
        int exitCode = WaitFor(pid);
        if (exitCode == 0) return kErrorSuccess;
        if (exitCode == kElevationRefusedExitCode) return kErrorCancelled;
        return kErrorAccessDenied;
    }

private:
    static uint32_t StartDirectly(const std::vector<std::string>& argv, const std::string& folder, bool shown)
    {
        pid_t pid = 0;
        int rc = Spawn(argv, folder, shown, &pid);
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
