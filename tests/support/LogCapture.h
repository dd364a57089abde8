#pragma once
// Collects the log's lines for a test: the lines written while a LogCapture
// lives, section lines left out. A CapturingTarget alone can also be given to a
// Log of the test's own, and then keeps its section lines too.
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"

namespace qvtest {

struct CapturedLine {
    int32_t level;
    std::string text;
    std::string title;  // a section line's text
};

class CapturingTarget : public LogTarget {
public:
    void Write(int32_t level, int32_t, const std::string& title, const std::string&, const std::string& text) override
    {
        all.push_back({level, text, title});
        // The lines that say something: no section lines, no empty statements.
        if (level != LOG_LEVEL_SECTION && !text.empty()) lines.push_back({level, text, title});
    }
    bool Contains(int32_t level, const std::string& text) const
    {
        for (const auto& line : lines)
            if (line.level == level && line.text == text) return true;
        return false;
    }
    std::vector<CapturedLine> lines;
    std::vector<CapturedLine> all;  // every line, section lines and empty ones included
};

class LogCapture {
public:
    LogCapture() : target_(std::make_shared<CapturingTarget>())
    {
        LogHolder::Lock();
        LogHolder::GetLog().AddTarget(target_);
        LogHolder::Unlock();
    }
    ~LogCapture()
    {
        LogHolder::Lock();
        LogHolder::GetLog().RemoveTarget(target_);
        LogHolder::Unlock();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<CapturedLine>& Lines() const { return target_->lines; }
    const CapturingTarget& Target() const { return *target_; }

    // The texts of the lines of one level, in order.
    std::vector<std::string> TextsAt(int32_t level) const
    {
        std::vector<std::string> texts;
        for (const auto& line : target_->lines)
            if (line.level == level) texts.push_back(line.text);
        return texts;
    }

    // All captured text, one line per entry, for matching.
    std::string Text() const
    {
        std::string all;
        for (const auto& line : target_->lines) all += line.text + "\n";
        return all;
    }

    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
    // A whole line of this text at this level.
    bool Contains(int32_t level, const std::string& text) const { return target_->Contains(level, text); }

private:
    std::shared_ptr<CapturingTarget> target_;
};

}  // namespace qvtest
