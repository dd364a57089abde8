/*
 * Encodes the processor's vendor, identifier and clock speed as three registry values under one
 * key, each already in the raw byte form that a query returns.
 */
#include "platform/RegistryMachineKeys.h"

#include "platform/RegistryValueTypes.h"

namespace platform {
namespace {

constexpr char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

MachineFact StringFact(const char* name, const std::string& text)
{
    // REG_SZ data carries its terminating zero.
    return MachineFact{kProcessorKey, name, REG_SZ, text + std::string(1, '\0')};
}

MachineFact DwordFact(const char* name, uint32_t value)
{
    std::string data;
    // Lowest byte first whatever the host's own byte order: 3000 (0x0BB8) becomes B8 0B 00 00.
    for (int i = 0; i < 4; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
    return MachineFact{kProcessorKey, name, REG_DWORD, data};
}

}  // namespace

std::vector<MachineFact> MachineFactsOf(const ProcessorFacts& processor)
{
    return {StringFact("VendorIdentifier", processor.vendor), StringFact("Identifier", processor.identifier),
            DwordFact("~MHz", processor.mhz)};
}

std::vector<MachineFact> GetMachineFacts() { return MachineFactsOf(Seam<SystemFacts>::Get().Processor()); }

}  // namespace platform
