/*
 * Classifies a character by fixed Unicode ranges, and a byte by first taking it through a code
 * page's table.
 */
#include "platform/CharType.h"

#include <string>

#include "platform/CodePage.h"

namespace platform {

bool IsAlphaNumeric(char16_t c)
{
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;        // feminine/masculine ordinals, micro
    if (c == 0xB2 || c == 0xB3 || c == 0xB9) return true;        // superscript digits
    // D7 and F7 are the multiplication and division signs.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;  // Latin-1 letters, Latin extended
    if (c >= 0x386 && c <= 0x3FF) return c != 0x387 && c != 0x3F6;
    if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;  // Cyrillic, its signs left out
    return false;
}

bool IsAlphaNumericByte(uint8_t byte, uint32_t codePage)
{
    if (byte < 0x80) return IsAlphaNumeric(byte);
    const char narrow = static_cast<char>(byte);
    std::u16string wide;
    uint32_t error = 0;
    // A byte from 80 up is no whole UTF-8 character, so other code pages take the 1252 table. Byte
    // D7 is U+0427 in 1251, a letter, but the multiplication sign in 1252.
    const uint32_t table = codePage == kCp1251 || codePage == kCp1252 ? codePage : kCp1252;
    if (!MultiByteToWide(table, &narrow, 1, &wide, &error) || wide.size() != 1) return false;
    return IsAlphaNumeric(wide[0]);
}

}  // namespace platform
