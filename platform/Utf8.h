/*
 * Turns a code point into one to four bytes; AppendUtf8 picks its branch by Utf8Length, so the
 * range limits stand in one place.
 */
#pragma once
// UTF-8 encoding of one code point, shared by the case tables and the code pages.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Adds to what out already holds. The range is not checked: surrogates are encoded like other
// values.
inline void AppendUtf8(uint32_t cp, std::string& out)
{
    switch (Utf8Length(cp)) {
    case 1: out += static_cast<char>(cp); break;
    case 2:
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
    // U+20AC gives E2 82 AC.
    case 3:
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default:
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
}

}  // namespace platform
