#include "platform/RegistryMachineKeys.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Registry.h"

namespace platform {
namespace {

constexpr char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

MachineFact StringFact(const char* name, const std::string& text)
{
    // REG_SZ data carries its terminating zero.
    return MachineFact{kProcessorKey, name, REG_SZ, text + std::string(1, '\0')};
}

MachineFact DwordFact(const char* name, uint32_t value)
{
    std::string data;
    for (int i = 0; i < 4; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
    return MachineFact{kProcessorKey, name, REG_DWORD, data};
}

}  // namespace

std::vector<MachineFact> MachineFactsFromCpuInfo(const std::string& cpuinfo)
{
    std::string vendor, family, model, stepping, mhz;
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) break;  // the first processor is enough
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (name == "vendor_id") vendor = value;
        else if (name == "cpu family") family = value;
        else if (name == "model") model = value;
        else if (name == "stepping") stepping = value;
        else if (name == "cpu MHz") mhz = value;
    }
    std::vector<MachineFact> facts;
    facts.push_back(StringFact("VendorIdentifier", vendor));
    // The form Windows gives a 64-bit processor.
    std::string identifier;
    if (!family.empty())
        identifier = "Intel64 Family " + family + " Model " + model + " Stepping " + stepping;
    facts.push_back(StringFact("Identifier", identifier));
    facts.push_back(DwordFact("~MHz", static_cast<uint32_t>(std::strtoul(mhz.c_str(), nullptr, 10))));
    return facts;
}

const std::vector<MachineFact>& GetMachineFacts()
{
    static const std::vector<MachineFact> facts = [] {
        std::ifstream file("/proc/cpuinfo");
        std::stringstream text;
        text << file.rdbuf();
        return MachineFactsFromCpuInfo(text.str());
    }();
    return facts;
}

}  // namespace platform
