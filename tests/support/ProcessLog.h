#pragma once
// Every log line the test process writes, kept from the first use on: for
// suites that look at lines written by code running in the background. The
// same capture as LogCapture's, only never taken out of the log.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace qvtest {

namespace detail {
inline CapturingTarget& ProcessLog()
{
    static std::shared_ptr<CapturingTarget> target = [] {
        auto t = std::make_shared<CapturingTarget>();
        LogHolder::Lock();
        LogHolder::GetLog().AddTarget(t);
        LogHolder::Unlock();
        return t;
    }();
    return *target;
}
}  // namespace detail

inline std::vector<std::string> LogLines()
{
    std::vector<std::string> texts;
    for (const CapturedLine& line : detail::ProcessLog().Lines()) texts.push_back(line.text);
    return texts;
}

inline void ClearLogLines() { detail::ProcessLog().Clear(); }

}  // namespace qvtest
