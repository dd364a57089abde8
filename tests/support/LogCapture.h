#pragma once
// Collects the log's lines for a test: the lines written while a LogCapture
// lives, section lines and empty statements left out. Lines written by other
// threads (the network's, the torrent session's) are collected too; every
// look takes a copy under the capture's own lock. A CapturingTarget alone can
// also be given to a Log of the test's own, and then keeps its section lines too.
#include <memory>
#include <mutex>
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
        std::lock_guard<std::mutex> lock(mutex);
        all.push_back({level, text, title});
        // The lines that say something: no section lines, no empty statements.
        if (level != LOG_LEVEL_SECTION && !text.empty()) lines.push_back({level, text, title});
    }
    bool Contains(int32_t level, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& line : lines)
            if (line.level == level && line.text == text) return true;
        return false;
    }
    std::vector<CapturedLine> Lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
        all.clear();
    }
    mutable std::mutex mutex;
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

    std::vector<CapturedLine> Lines() const { return target_->Lines(); }
    const CapturingTarget& Target() const { return *target_; }
    // Forgets what was collected so far.
    void Clear() { target_->Clear(); }

    // The texts of the lines, in order; of one level; of error level and above.
    std::vector<std::string> Texts() const { return TextsFrom(LOG_LEVEL_SECTION + 1); }
    std::vector<std::string> TextsAt(int32_t level) const
    {
        std::vector<std::string> texts;
        for (const auto& line : Lines())
            if (line.level == level) texts.push_back(line.text);
        return texts;
    }
    std::vector<std::string> Errors() const { return TextsFrom(LOG_LEVEL_ERROR); }

    // All captured text, one line per entry, for matching.
    std::string Text() const
    {
        std::string all;
        for (const auto& line : Lines()) all += line.text + "\n";
        return all;
    }

    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
    // A whole line of this text at this level.
    bool Contains(int32_t level, const std::string& text) const { return target_->Contains(level, text); }

    // The lines holding the text (at the level).
    int Count(const std::string& piece) const
    {
        int n = 0;
        for (const auto& line : Lines()) n += line.text.find(piece) != std::string::npos ? 1 : 0;
        return n;
    }
    int Count(int32_t level, const std::string& piece) const
    {
        int n = 0;
        for (const auto& line : Lines()) n += line.level == level && line.text.find(piece) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Has(int32_t level, const std::string& piece) const { return Count(level, piece) > 0; }

private:
    std::vector<std::string> TextsFrom(int32_t lowest) const
    {
        std::vector<std::string> texts;
        for (const auto& line : Lines())
            if (line.level >= lowest) texts.push_back(line.text);
        return texts;
    }

    std::shared_ptr<CapturingTarget> target_;
};

}  // namespace qvtest
