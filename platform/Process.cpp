/*
 * Gathers the process's own command line, executable and working folder from the /proc files and
 * libc, and turns native paths into the Windows form on their way out. It keeps no state, so each
 * call asks the system afresh.
 */
#include "platform/Process.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/Paths.h"

namespace platform {
namespace {

class ThisProcess : public ProcessInfo {
public:
    std::vector<std::string> CommandLineArgs() override
    {
        std::vector<std::string> args;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        // Each argument ends in a NUL, so "a\0\0b\0" gives "a", "" and "b": an empty argument is
        // kept, and the last NUL starts no further one.
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        const std::string self = ExecutablePath();
        if (args.empty()) args.push_back(self);
        else args[0] = self;
        return args;
    }

    std::string ExecutablePath() override
    {
        char* resolved = ::realpath("/proc/self/exe", nullptr);
        if (!resolved) return "";
        std::string path = resolved;
        ::free(resolved);
        return FromNative(path);
    }

    std::string WorkingFolder() override
    {
        char buffer[PATH_MAX];
        if (!::getcwd(buffer, sizeof buffer)) return "";
        std::string path = FromNative(buffer);
        // Three characters is a bare root such as "Z:\", which keeps its backslash.
        if (path.size() > 3 && path.back() == '\\') path.pop_back();
        return path;
    }

    bool SetWorkingFolder(const std::string& folder) override
    {
        // A refused path leaves the working folder as it was.
        const NativePath native = ResolveNative(folder);
        return !native.error && !native.path.empty() && ::chdir(native.path.c_str()) == 0;
    }
};

}  // namespace

template <>
ProcessInfo& Seam<ProcessInfo>::Default()
{
    // Never destroyed: log targets still write files at exit, after function
    // statics made later than the log are gone.
    static ThisProcess* process = new ThisProcess();
    return *process;
}

}  // namespace platform
