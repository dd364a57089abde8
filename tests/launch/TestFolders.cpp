/*
 * Lets the launch tests follow a child process from outside: one part polls for a file the child
 * creates, one parses the probe's key=value report, and one holds a process handle that can be
 * polled for the program's end.
 */
#include "TestFolders.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/Log.h"

bool WaitForFile(const std::string& path)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ProbeReport ReadProbeReport(const std::string& path)
{
    ProbeReport report;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        // Only the first = divides, so arg=a=b yields the value a=b.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "arg")
            report.args.push_back(value);
        else
            report.values[key] = value;
    }
    return report;
}

// By the system call: the C library's declaration lacks C linkage for C++.
RunningProgram::RunningProgram(pid_t pid) : handle_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

RunningProgram::~RunningProgram()
{
    if (handle_ >= 0) close(handle_);
}

bool RunningProgram::WaitForEnd()
{
    if (handle_ < 0) return false;
    // The handle becomes readable when the program has ended.
    pollfd ended{handle_, POLLIN, 0};
    int ready = 0;
    // A signal can interrupt the wait, and each retry starts a fresh 60 seconds. A result of 0
    // means the time ran out.
    do {
        ready = poll(&ended, 1, 60000);
    } while (ready < 0 && errno == EINTR);
    return ready == 1;
}
