/*
 * Converts text between UTF-16 and UTF-8 or one of two single-byte code pages. Both conversions
 * resolve the code page first, then take either the UTF-8 path or a table: kHigh1251 and kHigh1252
 * serve the way to UTF-16 directly, and the way back through maps built from them on first use.
 * Input that can't be converted doesn't fail a call but leaves a replacement in the output, U+FFFD
 * or "?"; a call returns false only for a code page that is not known.
 */
#include "platform/CodePage.h"

#include <unordered_map>

#include "platform/Utf8.h"
#include "platform/WinError.h"

namespace platform {
namespace {

// What MultiByteToWideChar gives for the bytes 80 to FF (the bytes below are
// ASCII in both code pages). Bytes the code page leaves unassigned (1252: 81
// 8D 8F 90 9D; 1251: 98) become the C1 control character of the same number,
// as the system's tables have it.
const char16_t kHigh1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// From A0 up each byte maps to the character of its own number.
const char16_t kHigh1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Null means no table, which holds for UTF-8 too, so callers deal with UTF-8 before they ask.
const char16_t* SingleByteTable(uint32_t codePage)
{
    if (codePage == kCp1251) return kHigh1251;
    if (codePage == kCp1252) return kHigh1252;
    return nullptr;
}

// The tables start at byte 80: in 1251, byte 81 is entry 1, U+0403.
char16_t UnitOf(const char16_t* high, unsigned char byte) { return byte < 0x80 ? byte : high[byte - 0x80]; }

// The ANSI code page is UTF-8 here; other numbers pass unchanged.
uint32_t Resolve(uint32_t codePage) { return codePage == kCpAcp ? uint32_t{kCpUtf8} : codePage; }

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf16(uint32_t cp, std::u16string& out)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // U+1F600 leaves F600: its upper ten bits, 3D, give D83D and its lower ten, 200, give
        // DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// UTF-8 to UTF-16; an ill-formed sequence (its longest valid start) becomes one
// U+FFFD and decoding goes on at the byte that broke it.
std::u16string DecodeUtf8(const unsigned char* s, size_t n)
{
    std::u16string out;
    // No sequence gives more units than it has bytes, so this is enough.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // Below A0 the character would be under U+0800 and the form overlong.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            // Below 90 the character would fit in three bytes.
            if (lead == 0xF0) low = 0x90;
            // Above 8F the character would lie past U+10FFFF.
            if (lead == 0xF4) high = 0x8F;
        }
        // A lone continuation byte, C0, C1 or F5 and above can't start a sequence; each becomes a
        // replacement of its own.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const unsigned char next = s[i + k];
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            // The byte that breaks the sequence is not consumed, as it may start a character
            // itself.
            if (next < lo || next > hi) break;
            cp = (cp << 6) | (next & 0x3F);
        }
        // E2 82 41 stops at k = 2: one U+FFFD for the first two bytes, then 41 is read as "A".
        // Text that ends inside a sequence is treated the same way.
        if (k == length) AppendUtf16(cp, out);
        else out += kReplacement;
        // k is at least 1, so the loop moves on even after a broken sequence.
        i += k;
    }
    return out;
}

// Walks UTF-16 text by characters: a surrogate pair is one, a lone surrogate
// is U+FFFD.
template <class Visit>
void ForEachCharacter(const char16_t* text, size_t n, Visit visit)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 10000 + F400 + 200 = 1F600 in hexadecimal; the second unit is then
            // skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        visit(c);
    }
}

// Any code page but 1251 gets the 1252 map, so callers must have made sure that it is one of the
// two.
const std::unordered_map<uint32_t, char>& ReverseTable(uint32_t codePage)
{
    static const auto build = [](const char16_t* table) {
        std::unordered_map<uint32_t, char> reverse;
        // ASCII bytes are put in as well, so one lookup serves all characters.
        for (int b = 0; b < 256; ++b) reverse.emplace(UnitOf(table, static_cast<unsigned char>(b)), static_cast<char>(b));
        return reverse;
    };
    // Never destroyed, so that conversions in exit-time log lines still work.
    static const auto* reverse1251 = new std::unordered_map<uint32_t, char>(build(kHigh1251));
    static const auto* reverse1252 = new std::unordered_map<uint32_t, char>(build(kHigh1252));
    return codePage == kCp1251 ? *reverse1251 : *reverse1252;
}

}  // namespace

bool IsKnownCodePage(uint32_t codePage)
{
    // True here means that neither conversion can return false for this code page.
    const uint32_t resolved = Resolve(codePage);
    return resolved == kCpUtf8 || SingleByteTable(resolved) != nullptr;
}

bool MultiByteToWide(uint32_t codePage, const char* bytes, size_t length, std::u16string* out, uint32_t* error)
{
    // Cleared before the code page is checked, so a failed call leaves it empty.
    out->clear();
    const uint32_t resolved = Resolve(codePage);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    if (resolved == kCpUtf8) {
        *out = DecodeUtf8(s, length);
    } else if (const char16_t* table = SingleByteTable(resolved)) {
        out->reserve(length);
        // One byte gives exactly one unit, so offsets stay the same in the wide text.
        for (size_t i = 0; i < length; ++i) *out += UnitOf(table, s[i]);
    } else {
        if (error) *error = kErrorInvalidParameter;
        return false;
    }
    if (error) *error = kErrorSuccess;
    return true;
}

bool WideToMultiByte(uint32_t codePage, const char16_t* text, size_t length, std::string* out, uint32_t* error)
{
    out->clear();
    const uint32_t resolved = Resolve(codePage);
    if (resolved == kCpUtf8) {
        // A lone surrogate comes out as the UTF-8 form of U+FFFD, since ForEachCharacter has
        // replaced it.
        ForEachCharacter(text, length, [&](uint32_t c) { AppendUtf8(c, *out); });
    } else if (SingleByteTable(resolved)) {
        const auto& reverse = ReverseTable(resolved);
        ForEachCharacter(text, length, [&](uint32_t c) {
            // Characters are looked up whole, so a surrogate pair becomes one "?", not two.
            auto it = reverse.find(c);
            *out += it == reverse.end() ? '?' : it->second;
        });
    } else {
        if (error) *error = kErrorInvalidParameter;
        return false;
    }
    if (error) *error = kErrorSuccess;
    return true;
}

}  // namespace platform
