#pragma once
// The system's character classification (letters and digits) for the programs'
// 8-bit text: a byte is taken through its code page's table to Unicode and the
// character classified there, never through the C library's locale.
#include <cstdint>

namespace platform {

// Letters of the Latin, Greek and Cyrillic blocks and the decimal and
// superscript digits: every letter or digit a single-byte code page here holds.
bool IsAlphaNumeric(char16_t c);
// The byte in that code page (0: the 1252 table, the programs' fallback).
bool IsAlphaNumericByte(uint8_t byte, uint32_t codePage);

}  // namespace platform
