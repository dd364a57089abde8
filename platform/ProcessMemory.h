#pragma once
// The working set of the running process, for the memory column of log lines.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

class ProcessMemory {
public:
    virtual ~ProcessMemory() = default;
    // Resident bytes of this process; 0 when the system does not tell.
    virtual uint64_t WorkingSetBytes() = 0;
};

template <>
ProcessMemory& Seam<ProcessMemory>::Default();

}  // namespace platform
