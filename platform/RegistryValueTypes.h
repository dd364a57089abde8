#pragma once
// The registry's value types, shared by the registry and the machine values it
// serves.
#include <cstdint>

namespace platform {

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

}  // namespace platform
