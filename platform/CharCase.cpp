/*
 * Changes the case of UTF-8 text without changing its length. MapCase walks the text, handing
 * ASCII bytes to one mapping and decoded characters to another, and copies whatever it can't
 * decode or map. CharLower and CharUpper supply the two mappings, and EqualNoCase compares lowered
 * names.
 */
#include "platform/CharCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "platform/Utf8.h"

namespace platform {
namespace {

// The Unicode case tables come from the C library's built-in UTF-8 locale; the
// process's own C locale is never changed.
locale_t UnicodeLocale()
{
    // Made once, on first use, and never freed; it is null when the locale can't be had.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Length of the valid UTF-8 sequence at text[i] (0 when it is not one) and its code point.
size_t DecodeAt(const std::string& text, size_t i, uint32_t* codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they are
    // no lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and is refused.
    if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    *codePoint = cp;
    return length;
}

template <class MapAscii, class MapWide>
std::string MapCase(const std::string& text, MapAscii mapAscii, MapWide mapWide)
{
    std::string out;
    out.reserve(text.size());
    locale_t locale = UnicodeLocale();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(mapAscii(c));
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t length = DecodeAt(text, i, &cp);
        if (length == 0) {
            // Only this byte is copied, and decoding is tried again at the next one.
            out += text[i];
            ++i;
            continue;
        }
        // Without the locale only ASCII letters change.
        uint32_t mapped = locale ? static_cast<uint32_t>(mapWide(static_cast<wint_t>(cp), locale)) : cp;
        // U+023A takes two bytes but its lower case, U+2C65, three, so it stays.
        if (mapped != cp && Utf8Length(mapped) == length) AppendUtf8(mapped, out);
        else out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace

std::string CharLower(const std::string& text)
{
    return MapCase(
        text, [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; },
        [](wint_t c, locale_t l) { return towlower_l(c, l); });
}

std::string CharUpper(const std::string& text)
{
    return MapCase(
        text, [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; },
        [](wint_t c, locale_t l) { return towupper_l(c, l); });
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Lowering keeps the length, so names of different sizes can't be equal.
    return a.size() == b.size() && CharLower(a) == CharLower(b);
}

}  // namespace platform
