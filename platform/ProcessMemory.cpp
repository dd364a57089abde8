#include "platform/ProcessMemory.h"

#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

// The resident set (second field of /proc/self/statm, in pages) is what Windows
// reports as the working set.
class StatmMemory : public ProcessMemory {
public:
    uint64_t WorkingSetBytes() override
    {
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f) return 0;
        unsigned long long size = 0;
        unsigned long long resident = 0;
        const int read = std::fscanf(f, "%llu %llu", &size, &resident);
        std::fclose(f);
        if (read != 2) return 0;
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? resident * static_cast<uint64_t>(page) : 0;
    }
};

}  // namespace

template <>
ProcessMemory& Seam<ProcessMemory>::Default()
{
    // Never destroyed: the log writes its closing lines at exit, after function
    // statics constructed later than it are gone.
    static StatmMemory* memory = new StatmMemory();
    return *memory;
}

}  // namespace platform
