#pragma once
// The shell's "open" verb for a document or address, shown normally
// (ShellExecute). On Linux the desktop's opener, xdg-open, gets the target as
// its one argument; nothing passes through a shell.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // 0 when the opener started, else the Windows error number.
    virtual uint32_t Open(const std::string& target) = 0;
};

template <>
ShellOpener& Seam<ShellOpener>::Default();

inline uint32_t ShellOpen(const std::string& target) { return Seam<ShellOpener>::Get().Open(target); }

}  // namespace platform
