#pragma once
// Every log line the test process writes, kept from the first use on: for
// suites that look at lines written by code running in the background.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Log.h"

namespace qvtest {

namespace detail {
class ProcessLogTarget : public LogTarget {
public:
    void Write(int32_t level, int32_t, const std::string&, const std::string&, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (level != LOG_LEVEL_SECTION) lines.push_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

inline ProcessLogTarget& ProcessLog()
{
    static std::shared_ptr<ProcessLogTarget> target = [] {
        auto t = std::make_shared<ProcessLogTarget>();
        LogHolder::GetLog().AddTarget(t);
        return t;
    }();
    return *target;
}
}  // namespace detail

inline std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> lock(detail::ProcessLog().mutex);
    return detail::ProcessLog().lines;
}

inline void ClearLogLines()
{
    std::lock_guard<std::mutex> lock(detail::ProcessLog().mutex);
    detail::ProcessLog().lines.clear();
}

}  // namespace qvtest
