#pragma once
// A log target that keeps every line it is given, added to the process log for
// one scope.
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"

struct CapturedLine {
    int32_t level;
    std::string title;
    std::string text;
};

class CapturingTarget : public LogTarget {
public:
    void Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
               const std::string& text) override
    {
        lines.push_back({level, title, text});
    }
    std::vector<CapturedLine> lines;

    bool Contains(int32_t level, const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.level == level && line.text == text) return true;
        return false;
    }
};

class LogCapture {
public:
    LogCapture() : target(std::make_shared<CapturingTarget>())
    {
        LogHolder::Lock();
        LogHolder::GetLog().AddTarget(target);
        LogHolder::Unlock();
    }
    ~LogCapture()
    {
        LogHolder::Lock();
        LogHolder::GetLog().RemoveTarget(target);
        LogHolder::Unlock();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written while capturing, without section lines (the first line of
    // the process brings the channel's own).
    std::vector<CapturedLine> Lines() const
    {
        std::vector<CapturedLine> lines;
        for (const auto& line : target->lines)
            if (line.level != LOG_LEVEL_SECTION) lines.push_back(line);
        return lines;
    }
    std::shared_ptr<CapturingTarget> target;
};
