#pragma once
// The debugger's output channel: each line is one write to standard error.
#include <string>

#include "platform/Seam.h"

namespace platform {

class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    virtual void Write(const std::string& line) = 0;
};

template <>
DebugOutput& Seam<DebugOutput>::Default();

inline void OutputDebugText(const std::string& line) { Seam<DebugOutput>::Get().Write(line); }

}  // namespace platform
