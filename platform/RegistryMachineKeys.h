#pragma once
// The read-only HKEY_LOCAL_MACHINE values this system offers, taken from the
// running machine: the processor key the log banner reads on Windows.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct MachineFact {
    std::string key;    // e.g. "HARDWARE\DESCRIPTION\System\CentralProcessor\0"
    std::string value;  // value name
    uint32_t type = 0;  // REG_SZ or REG_DWORD
    std::string data;   // raw bytes as RegQueryValueEx returns them
};

// Read once from /proc/cpuinfo.
const std::vector<MachineFact>& GetMachineFacts();

// The values for the text of /proc/cpuinfo (exposed for its test).
std::vector<MachineFact> MachineFactsFromCpuInfo(const std::string& cpuinfo);

}  // namespace platform
