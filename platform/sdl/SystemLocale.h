#pragma once
// The system's default locale as a Windows locale identifier, worked out from
// the POSIX locale settings (LC_ALL, then LC_MESSAGES, then LANG).
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kLocaleEnglishUs = 0x0409;

// A locale name such as "ru_RU.UTF-8" or "de_AT@euro" as a Windows locale
// identifier: the country's own identifier where Windows has one, else the
// language's default; "C", "POSIX", an empty or an unknown name give en-US.
uint32_t LocaleNameToLcid(const std::string& name);

// The identifier of the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty (the order in which the C library itself consults them).
uint32_t GetSystemDefaultLcid();

}  // namespace platform
