#pragma once
// Collects the log's lines for a test: one target joins the log once per
// process, and each LogCapture sees the lines written during its lifetime.
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"

namespace qvtest {

struct CapturedLine {
    int32_t level;
    std::string text;
};

class CapturingTarget : public LogTarget {
public:
    void Write(int32_t level, int32_t, const std::string&, const std::string&, const std::string& text) override
    {
        // A statement that ends right after an error value may close with an
        // empty line; these tests look at the lines that say something.
        if (level != LOG_LEVEL_SECTION && !text.empty()) lines.push_back({level, text});
    }
    std::vector<CapturedLine> lines;
};

class LogCapture {
public:
    LogCapture() { Target().lines.clear(); }
    ~LogCapture() { Target().lines.clear(); }

    const std::vector<CapturedLine>& Lines() const { return Target().lines; }

    // All captured text, one line per entry, for matching.
    std::string Text() const
    {
        std::string all;
        for (const auto& line : Target().lines) all += line.text + "\n";
        return all;
    }

    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }

private:
    static CapturingTarget& Target()
    {
        static std::shared_ptr<CapturingTarget> target = [] {
            auto made = std::make_shared<CapturingTarget>();
            LogHolder::Lock();
            LogHolder::GetLog().AddTarget(made);
            LogHolder::Unlock();
            return made;
        }();
        return *target;
    }
};

}  // namespace qvtest
