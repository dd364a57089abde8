#pragma once
// Windows error numbers, where the programs branch on them or log them, and the
// system's English text for each.
#include <cstdint>
#include <string>

namespace platform {

enum WinErrorCode : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorFileExists = 80,
    kErrorAlreadyExists = 183,
    kErrorCancelled = 1223,
};

// The Windows error number that stands for an errno value.
uint32_t WinErrorFromErrno(int errnoValue);

// The system's message for a code, trailing line break included; "" when the
// system has none.
std::string WinErrorText(uint32_t code);

}  // namespace platform
