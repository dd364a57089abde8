#pragma once
// A Windows error code streamed into a log statement as a line of its own:
//     LOG_ERROR << "Cannot open " << path << Win32Error(code);
#include <cstdint>
#include <string>

#include "core/Log.h"

class Win32Error : public Log::Error {
public:
    explicit Win32Error(uint32_t code) : code_(code) {}
    int32_t GetLevel() const override { return LOG_LEVEL_ERROR; }
    // "WinAPI reports: " and the system's text, trailing line break included.
    std::string GetMessage() const override;
    uint32_t GetCode() const { return code_; }

private:
    uint32_t code_;
};
