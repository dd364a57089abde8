#pragma once
// Shared pieces of the launch tests: waiting for a file a child writes, the
// probe's report, waiting for a started program to end, and the log lines of
// the test.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/ProcessLog.h"
#include "tests/support/TempDir.h"

// Waits until a child has created the file; false when it never did (bounded
// only as a safety net: nothing is asserted about how long it takes).
bool WaitForFile(const std::string& path);

struct ProbeReport {
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};
ProbeReport ReadProbeReport(const std::string& path);

// A program that runs, watched from now on by a handle of its own, so that
// its end is seen even once it has been reaped and its number reused.
class RunningProgram {
public:
    explicit RunningProgram(pid_t pid);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    // False when it could not be watched (it had already ended) or never
    // ended (bounded only as a safety net, as WaitForFile).
    bool WaitForEnd();

private:
    int handle_;
};

// Every log line written since the process started.
using qvtest::ClearLogLines;
using qvtest::LogLines;
