#pragma once
// The read-only HKEY_LOCAL_MACHINE values this system offers, taken from the
// running machine (platform/SystemFacts.h): the processor key that the log
// banner reads on Windows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SystemFacts.h"

namespace platform {

struct MachineFact {
    std::string key;    // e.g. "HARDWARE\DESCRIPTION\System\CentralProcessor\0"
    std::string value;  // value name
    uint32_t type = 0;  // REG_SZ or REG_DWORD
    std::string data;   // raw bytes as RegQueryValueEx returns them
};

std::vector<MachineFact> MachineFactsOf(const ProcessorFacts& processor);

// The values for the machine's current facts.
std::vector<MachineFact> GetMachineFacts();

}  // namespace platform
