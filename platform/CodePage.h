#pragma once
// MultiByteToWideChar / WideCharToMultiByte for the code pages the programs use:
// 1251 and 1252 from tables of our own, byte for byte as the system maps them,
// and UTF-8, which is also the programs' ANSI code page (CP_ACP).
//
// As the system does without flags: ill-formed UTF-8 decodes to U+FFFD, a lone
// surrogate encodes as U+FFFD, and a character a single-byte code page lacks
// becomes the default character "?" (the system's best-fit substitutions, such
// as A for A-macron, are not made).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum CodePageId : uint32_t {
    kCpAcp = 0,
    kCp1251 = 1251,
    kCp1252 = 1252,
    kCpUtf8 = 65001,
};

bool IsKnownCodePage(uint32_t codePage);

// False with error 87 (invalid parameter) for a code page not listed above.
bool MultiByteToWide(uint32_t codePage, const char* bytes, size_t length, std::u16string* out, uint32_t* error);
bool WideToMultiByte(uint32_t codePage, const char16_t* text, size_t length, std::string* out, uint32_t* error);

}  // namespace platform
