/*
 * Turns the programs' 8-bit strings into numbers and back, and changes their case, line structure
 * and encoding. The functions share no state: each builds a new result, except ReplaceAll, which
 * edits its argument in place. Conversions between code pages go through UTF-16 and the platform
 * layer, and a failure there is logged and gives an empty string. Utf8ToLatin1 decodes by hand
 * instead and marks bad input with "?". The command line and the clock are read through the
 * platform's Seam objects.
 */
#include "core/TextUtils.h"

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/WallClock.h"

int32_t StrToInt(const std::string& text)
{
    // atoi through strtoll: on a value out of range it stops at the int32
    // limits instead of being undefined.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll itself stops at the 64-bit limits, so even an endless run of digits ends in the
    // right branch: "3000000000" gives 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float StrToFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

int64_t StrToInt64(const std::string& text)
{
    // Only the set of characters is checked, not their order: "12-3" passes and strtoll stops at
    // the second sign, giving 12, while " 12" and "+12" give 0.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return 0;
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

bool StrToBool(const std::string& text)
{
    const std::string lowered = ToLowerAscii(text);
    // The whole text must match, so "on " with a trailing space is false.
    return lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true";
}

std::string ToString(int32_t value) { return std::to_string(value); }
std::string ToString(uint32_t value) { return std::to_string(value); }
std::string ToString(int64_t value) { return std::to_string(value); }
std::string ToString(uint64_t value) { return std::to_string(value); }
std::string ToString(long long value) { return std::to_string(value); }
std::string ToString(unsigned long long value) { return std::to_string(value); }
std::string ToString(const char* text) { return text ? std::string(text) : std::string(); }

std::string PointerToString(const void* pointer)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(pointer));
    return buffer;
}

std::string ToLower(const std::string& text)
{
    std::string out = text;
    // Where char is signed, bytes from 0x80 up are negative, and tolower is undefined for those;
    // the cast to unsigned char prevents that.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ToUpper(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string ToLowerAscii(const std::string& text)
{
    std::string out = text;
    // Works without the locale, so bytes of UTF-8 sequences pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty from would match at limit again and again, and the loop would never end.
    if (from.empty() || text.size() < from.size()) return;
    // Each search looks only at the text before the previous hit.
    size_t limit = text.size();
    while (limit >= from.size()) {
        // The second argument is the last start allowed, so a hit ends at or before limit. For
        // "aaa" and "aa" the first hit is at 1; limit becomes 1, too short for another match, and
        // "ax" remains.
        const size_t hit = text.rfind(from, limit - from.size());
        if (hit == std::string::npos) break;
        text.replace(hit, from.size(), to);
        limit = hit;
    }
}

std::string EscapeSpaces(const std::string& url)
{
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

namespace {

// Scans forwards and steps over each replacement, so inserted text is not searched again. from
// must not be empty, as find would then match at every position without end.
void ReplaceEvery(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text)
{
    std::string unified = text;
    // Pairs must be reduced before the lone "\r", or one "\r\n" would count as two breaks.
    // "a\r\n\r\nb" becomes "a\r\n\nb" here and "a\n\nb" in the next step, which gives "a", "" and
    // "b".
    ReplaceEvery(unified, "\n\r", "\n");
    ReplaceEvery(unified, "\r\n", "\n");
    ReplaceEvery(unified, "\r", "\n");
    // The added break closes the last line, so the loop needs no special case after it: "a\nb"
    // gives two lines and the empty text one.
    unified += '\n';
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = unified.find('\n'); at != std::string::npos; at = unified.find('\n', start)) {
        lines.push_back(unified.substr(start, at - start));
        start = at + 1;
    }
    return lines;
}

std::u16string ToWide(const std::string& text, uint32_t codePage)
{
    std::u16string wide;
    uint32_t error = 0;
    if (!platform::MultiByteToWide(codePage, text.data(), text.size(), &wide, &error)) {
        LOG_ERROR << "MultiByteToWideChar error: " << error;
        return u"";
    }
    return wide;
}

std::string ToNarrow(const std::u16string& text, uint32_t codePage)
{
    std::string narrow;
    uint32_t error = 0;
    if (!platform::WideToMultiByte(codePage, text.data(), text.size(), &narrow, &error)) {
        LOG_ERROR << "MultiByteToWideChar error: " << error;  // the one text of every failed conversion
        return "";
    }
    return narrow;
}

std::string ToNarrow(const std::u16string& text) { return ToNarrow(text, platform::kCpUtf8); }

std::string Utf8ToCodePage(const char* bytes, int32_t length, uint32_t codePage)
{
    if (!bytes) return "";
    const size_t size = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
    // Every code page, 1252 included, goes through its own table: bytes taken
    // straight from the code points would turn quotes, dashes and the euro
    // sign of a 1252 text into control characters.
    std::u16string wide;
    std::string narrow;
    uint32_t error = 0;
    // The second conversion runs only if the first succeeded, so error belongs to the step that
    // failed.
    if (!platform::MultiByteToWide(platform::kCpUtf8, bytes, size, &wide, &error) ||
        !platform::WideToMultiByte(codePage, wide.data(), wide.size(), &narrow, &error)) {
        LOG_ERROR << "MultiByteToWideChar error: " << error;
        return "";
    }
    return narrow;
}

std::string Utf8ToCodePage(const std::string& text, uint32_t codePage)
{
    return Utf8ToCodePage(text.data(), static_cast<int32_t>(text.size()), codePage);
}

std::string Utf8ToLatin1(const char* bytes, int32_t length)
{
    if (!bytes) return "";
    const size_t size = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t count;
        uint32_t cp;
        // The high bits of the lead byte give the length of the sequence, and the mask keeps its
        // payload bits: 0xC3 means two bytes and leaves cp at 3.
        if ((lead & 0xE0) == 0xC0) { count = 2; cp = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { count = 3; cp = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { count = 4; cp = lead & 0x07; }
        else if ((lead & 0xFC) == 0xF8) { count = 5; cp = lead & 0x03; }
        else if ((lead & 0xFE) == 0xFC) { count = 6; cp = lead & 0x01; }
        else {
            out += '?';  // a stray continuation byte, 0xFE or 0xFF
            ++i;
            continue;
        }
        if (i + count > size) {
            out += '?';  // cut off by the end of the input
            break;
        }
        // Each further byte adds six bits. For C3 A9 cp goes from 3 to 0xE9, written as one byte;
        // E2 82 AC gives 0x20AC, of which only 0xAC is kept.
        for (size_t k = 1; k < count; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        // The extra byte holds bits 10 to 17 and comes first: U+1F600 is written as 0x7D, 0x00.
        if (cp > 0xFFFF) out += static_cast<char>((cp >> 10) & 0xFF);
        out += static_cast<char>(cp & 0xFF);
        i += count;
    }
    return out;
}

std::vector<std::string> GetCommandLineArgs() { return platform::Seam<platform::ProcessInfo>::Get().CommandLineArgs(); }

uint64_t GetFileTimeNow(bool local)
{
    platform::WallClock& clock = platform::Seam<platform::WallClock>::Get();
    return local ? clock.LocalFileTime() : clock.UtcFileTime();
}

uint64_t GetUtcFileTime() { return GetFileTimeNow(false); }
