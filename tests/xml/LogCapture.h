#pragma once
// Collects the lines the log writes while a test runs.
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"

class LogCapture : public LogTarget {
public:
    // One capture per process, added to the log once.
    static LogCapture& Instance()
    {
        static std::shared_ptr<LogCapture> capture = [] {
            auto target = std::make_shared<LogCapture>();
            LogHolder::GetLog().AddTarget(target);
            return target;
        }();
        return *capture;
    }

    void Write(int32_t level, int32_t, const std::string&, const std::string&, const std::string& text) override
    {
        lines.push_back({level, text});
    }

    struct Line {
        int32_t level;
        std::string text;
    };
    std::vector<Line> lines;

    std::vector<std::string> Texts(int32_t level) const
    {
        std::vector<std::string> texts;
        for (const Line& line : lines)
            if (line.level == level) texts.push_back(line.text);
        return texts;
    }
};
