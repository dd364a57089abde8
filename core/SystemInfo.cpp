/*
 * Composes readable descriptions of the machine from three sources: the platform's system facts,
 * the registry and the compiler's date. Raw values are read, then put into words by lookup tables
 * or fixed formats. Where handling for a missing value exists, it puts a substitute such as
 * "Unknown", an empty part or 0 into the text, so callers get no separate error. The only state
 * kept between calls is the two name tables, built on first use and not changed afterwards.
 */
#include "core/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/Registry.h"
#include "platform/SystemFacts.h"

namespace {

platform::SystemFacts& Facts() { return platform::Seam<platform::SystemFacts>::Get(); }

// Keyed by the lower-case language code; the lookup is case-sensitive. The reference stays valid
// until the statics are destroyed at exit.
const std::map<std::string, std::string>& LanguageNames()
{
    static const std::map<std::string, std::string> names = {
        {"be", "Belarusian"}, {"bg", "Bulgarian"}, {"cs", "Czech"},     {"da", "Danish"},
        {"de", "German"},     {"el", "Greek"},     {"en", "English"},   {"es", "Spanish"},
        {"et", "Estonian"},   {"fi", "Finnish"},   {"fr", "French"},    {"hu", "Hungarian"},
        {"it", "Italian"},    {"ja", "Japanese"},  {"kk", "Kazakh"},    {"ko", "Korean"},
        {"lt", "Lithuanian"}, {"lv", "Latvian"},   {"nl", "Dutch"},     {"nb", "Norwegian (Bokmal)"},
        {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},
        {"sk", "Slovak"},     {"sr", "Serbian"},   {"sv", "Swedish"},   {"tr", "Turkish"},
        {"uk", "Ukrainian"},  {"zh", "Chinese"},
    };
    return names;
}

const std::map<std::string, std::string>& CountryNames()
{
    static const std::map<std::string, std::string> names = {
        {"AT", "Austria"},     {"AU", "Australia"},     {"BE", "Belgium"},       {"BG", "Bulgaria"},
        {"BR", "Brazil"},      {"BY", "Belarus"},       {"CA", "Canada"},        {"CH", "Switzerland"},
        {"CN", "PRC"},         {"CZ", "Czech Republic"}, {"DE", "Germany"},      {"DK", "Denmark"},
        {"EE", "Estonia"},     {"ES", "Spain"},         {"FI", "Finland"},       {"FR", "France"},
        {"GB", "United Kingdom"}, {"GR", "Greece"},     {"HU", "Hungary"},       {"IE", "Ireland"},
        {"IT", "Italy"},       {"JP", "Japan"},         {"KR", "Korea"},         {"KZ", "Kazakhstan"},
        {"LT", "Lithuania"},   {"LV", "Latvia"},        {"NL", "Netherlands"},   {"NO", "Norway"},
        {"NZ", "New Zealand"}, {"PL", "Poland"},        {"PT", "Portugal"},      {"RO", "Romania"},
        {"RS", "Serbia"},      {"RU", "Russia"},        {"SE", "Sweden"},        {"SK", "Slovakia"},
        {"TR", "Turkey"},      {"TW", "Taiwan"},        {"UA", "Ukraine"},       {"US", "United States"},
    };
    return names;
}

// A string value of at most 256 bytes; "" when it cannot be read.
std::string ReadRegistryText(platform::HKEY key, const char* name)
{
    char data[256];
    // Goes in as the buffer's capacity and comes back as the number of bytes stored.
    uint32_t size = sizeof data;
    uint32_t type = platform::REG_NONE;
    if (platform::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(data), &size) !=
            platform::ERROR_SUCCESS ||
        type != platform::REG_SZ)
        return std::string();
    // A registry string need not end in a zero byte, so the scan stops at the first zero or after
    // size bytes, whichever comes first.
    return std::string(data, strnlen(data, size));
}

// A number value; 0 when it cannot be read.
uint32_t ReadRegistryNumber(platform::HKEY key, const char* name)
{
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    uint32_t type = platform::REG_NONE;
    // A value of another type or width counts as unreadable, so the four bytes below are all
    // filled when they are combined.
    if (platform::RegQueryValueEx(key, name, nullptr, &type, data, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_DWORD || size != sizeof data)
        return 0;
    // The bytes are stored low first: 10 0e 00 00 (hexadecimal) gives 0x0e10, which is 3600.
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

// The format must hold exactly four floating-point conversions, filled in the order a to d. One
// megabyte is 1048576 bytes here, so 1610612736 bytes print as 1536.0 with %.1f.
std::string FormatMegabytes(const char* format, uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    // Single precision, as the figures have always been printed.
    auto mb = [](uint64_t bytes) { return static_cast<double>(static_cast<float>(bytes) / 1048576.0f); };
    char text[256];
    // Output beyond 255 characters is cut, and the text still ends in a zero byte.
    std::snprintf(text, sizeof text, format, mb(a), mb(b), mb(c), mb(d));
    return text;
}

}  // namespace

std::string GetOSVersionText()
{
    platform::OsFacts os;
    if (!Facts().Os(os)) return "Unknown";
    // The kernel name stands in for a missing pretty name and is then repeated in the brackets:
    // "Linux", "6.1" and "x86_64" give "Linux (Build Linux 6.1 x86_64)".
    std::string text = os.prettyName.empty() ? os.kernelName : os.prettyName;
    if (!os.kernelName.empty()) {
        text += " (Build " + os.kernelName + " " + os.kernelRelease;
        if (!os.machine.empty()) text += " " + os.machine;
        text += ")";
    }
    return text;
}

std::string GetComputerNameText() { return Facts().ComputerName(); }

std::string GetSystemLanguageName()
{
    // "ll_CC.codeset@modifier" becomes "Language (Country)".
    const std::string locale = Facts().LocaleName();
    // Without a codeset or modifier the search returns npos, and substr then keeps the whole name.
    // "de_AT.UTF-8" becomes "de_AT", and in the end "German (Austria)".
    const std::string base = locale.substr(0, locale.find_first_of(".@"));
    // An unset locale and the two neutral ones name no language, so they are reported as English.
    if (base.empty() || base == "C" || base == "POSIX") return "English";
    const auto underscore = base.find('_');
    // Without an underscore this is all of base, so "de" gives plain "German".
    const std::string language = base.substr(0, underscore);
    const auto languageName = LanguageNames().find(language);
    // An unlisted language returns the locale's own code, country included, so that the log still
    // shows what was set.
    if (languageName == LanguageNames().end()) return base;
    std::string text = languageName->second;
    if (underscore != std::string::npos) {
        const std::string country = base.substr(underscore + 1);
        const auto countryName = CountryNames().find(country);
        // An unlisted country keeps its code: "en_ZA" gives "English (ZA)".
        text += " (" + (countryName == CountryNames().end() ? country : countryName->second) + ")";
    }
    // An unlisted country part is copied at whatever length the locale has, so the text is capped
    // at 255 bytes.
    return text.size() > 255 ? text.substr(0, 255) : text;
}

std::string GetProcessorText()
{
    // These defaults remain when the key cannot be opened, and the result is then ", , ~0 Mhz". A
    // single unreadable value leaves only its own part empty or 0.
    std::string vendor, identifier;
    uint32_t mhz = 0;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                               platform::KEY_READ, &key) == platform::ERROR_SUCCESS) {
        vendor = ReadRegistryText(key, "VendorIdentifier");
        identifier = ReadRegistryText(key, "Identifier");
        mhz = ReadRegistryNumber(key, "~Mhz");
        // Closed only in this branch, since a failed open leaves no key to close.
        platform::RegCloseKey(key);
    }
    return vendor + ", " + identifier + ", ~" + std::to_string(mhz) + " Mhz";
}

std::string GetMemoryStatusText()
{
    platform::MemoryFacts memory;
    Facts().Memory(memory);
    // The arguments follow the order of the format: total before available, physical before
    // virtual.
    return FormatMegabytes("physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)",
                           memory.totalPhysical, memory.availablePhysical, memory.totalVirtual,
                           memory.availableVirtual);
}

// Fixed when this source file is compiled, not when the program is linked or run. A day below ten
// is padded with a space, as in "Feb  9 2019".
std::string GetBuildDateText() { return __DATE__; }
