#pragma once
// What the system tells about the machine, for the log banner only: nothing
// decides on these values. The Linux sources are uname, /etc/os-release, the host
// name, the locale environment, /proc/cpuinfo and /proc/meminfo.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

struct OsFacts {
    std::string prettyName;     // os-release PRETTY_NAME, e.g. "Debian GNU/Linux 12 (bookworm)"
    std::string kernelName;     // uname sysname, e.g. "Linux"
    std::string kernelRelease;  // uname release
    std::string machine;        // uname machine, e.g. "x86_64"
};

struct ProcessorFacts {
    std::string vendor;      // e.g. "GenuineIntel"; empty when unknown
    std::string identifier;  // e.g. "Intel64 Family 6 Model 158 Stepping 10"; empty when unknown
    uint32_t mhz = 0;        // the clock; 0 when unknown
};

struct MemoryFacts {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    // The commit limit (memory plus swap) and what of it is not committed: what
    // Windows reports as the page file.
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
};

class SystemFacts {
public:
    virtual ~SystemFacts() = default;
    // False when neither os-release nor uname answers.
    virtual bool Os(OsFacts& facts) = 0;
    virtual std::string ComputerName() = 0;
    // The locale name of the environment (LC_ALL, else LANG), e.g. "en_US.UTF-8"; "C" when unset.
    virtual std::string LocaleName() = 0;
    virtual ProcessorFacts Processor() = 0;
    // False when the figures cannot be read (all stay 0).
    virtual bool Memory(MemoryFacts& facts) = 0;
};

template <>
SystemFacts& Seam<SystemFacts>::Default();

}  // namespace platform
