#pragma once
// Shared pieces of the torrent tests: the log lines of the test, and running the core task loop until something happened.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ProcessLog.h"
#include "tests/support/TempDir.h"

namespace qvtorrent {

using qvtest::ClearLogLines;
using qvtest::LogLines;
bool HasLogLineStartingWith(const std::string& prefix);

// Runs passes of the core task loop until done() holds; false when it never
// did (a safety net only: nothing is asserted about how long it takes).
bool RunLoopUntil(const std::function<bool()>& done, int seconds = 120);

}  // namespace qvtorrent
