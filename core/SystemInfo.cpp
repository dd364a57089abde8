#include "core/SystemInfo.h"

#include <cstdio>
#include <map>

#include "core/Log.h"
#include "platform/SystemFacts.h"

namespace {

platform::SystemFacts& Facts() { return platform::Seam<platform::SystemFacts>::Get(); }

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

std::string FormatMegabytes(const char* format, uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    // Single precision, as the figures have always been printed.
    auto mb = [](uint64_t bytes) { return static_cast<double>(static_cast<float>(bytes) / 1048576.0f); };
    char text[256];
    std::snprintf(text, sizeof text, format, mb(a), mb(b), mb(c), mb(d));
    return text;
}

}  // namespace

std::string GetOSVersionText()
{
    platform::OsFacts os;
    if (!Facts().Os(os)) return "Unknown";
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
    const std::string base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return "English";
    const auto underscore = base.find('_');
    const std::string language = base.substr(0, underscore);
    const auto languageName = LanguageNames().find(language);
    if (languageName == LanguageNames().end()) return base;
    std::string text = languageName->second;
    if (underscore != std::string::npos) {
        const std::string country = base.substr(underscore + 1);
        const auto countryName = CountryNames().find(country);
        text += " (" + (countryName == CountryNames().end() ? country : countryName->second) + ")";
    }
    return text.size() > 255 ? text.substr(0, 255) : text;
}

std::string GetProcessorText()
{
    const platform::ProcessorFacts cpu = Facts().Processor();
    return cpu.vendor + ", " + cpu.identifier + ", ~" + std::to_string(cpu.mhz) + " Mhz";
}

std::string GetMemoryStatusText()
{
    platform::MemoryFacts memory;
    Facts().Memory(memory);
    return FormatMegabytes("physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)",
                           memory.totalPhysical, memory.availablePhysical, memory.totalVirtual,
                           memory.availableVirtual);
}

std::string GetBuildDateText() { return __DATE__; }

void WriteLogBanner(LogTarget& target)
{
    const std::string dashes(68, '-');
    const std::string items[] = {
        dashes,
        "OS: " + GetOSVersionText(),
        "Computer: " + GetComputerNameText(),
        "Language: " + GetSystemLanguageName(),
        "Processor: " + GetProcessorText(),
        "Memory status: " + GetMemoryStatusText(),
        "Framework compiled at " + GetBuildDateText(),
        dashes,
    };
    for (const std::string& item : items) target.Write(LOG_LEVEL_SECTION, 0, item, "", "");
}
