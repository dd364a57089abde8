#pragma once
// The debugger's output channel captured: one entry per write.
#include <string>
#include <vector>

#include "platform/DebugOutput.h"

namespace qvtest {

class FakeDebugOutput : public platform::DebugOutput {
public:
    void Write(const std::string& line) override { lines.push_back(line); }
    // Everything written, in order.
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines) text += line;
        return text;
    }
    std::vector<std::string> lines;
};

}  // namespace qvtest
