#pragma once
// One run of a program as a user starts it, bounded in time: what it printed
// and how it ended. The program leads a process group of its own; one still
// running at the bound is asked to stop (SIGTERM to the group, so that a
// benchmark removes what it made), and after a grace the group is killed. A
// hang thus fails the test that started it, long before the test runner's own
// time-out would.
#include <string>
#include <vector>

namespace benchmarktest {

struct RunResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    int waitStatus = 0;
    bool hung = false;  // still running at the bound
    double seconds = 0;

    bool ExitedWith(int code) const;
    // "exited with 0 after 2.3 s", "killed by signal 8 after 0.4 s",
    // "still running after 60 s (stopped)".
    std::string Describe() const;
};

// Runs argv (argv[0] a path, not looked up) with this process's environment
// plus the given assignments ("NAME=value", replacing a variable of that
// name), its standard input empty, and its temporary folder one of its own.
// In the sanitizer build it gets the test programs' default of the address
// sanitizer too.
RunResult RunBounded(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     int boundSeconds);

}  // namespace benchmarktest
