#pragma once
// Shared pieces of the launch tests: waiting for a file a child writes, the
// probe's report, and the log lines of the test.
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

// Every log line written since the process started.
using qvtest::ClearLogLines;
using qvtest::LogLines;
