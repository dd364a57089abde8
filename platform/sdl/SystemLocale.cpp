/*
 * Turns a POSIX locale name into a Windows identifier by two table searches, the exact language
 * and country pair first and the language alone second, with US English when both fail. The
 * environment lookup only picks which name to convert and passes it on. The tables are constant
 * and the searches keep no state, so a new locale needs just a new row.
 */
#include "platform/sdl/SystemLocale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct LanguageEntry {
    const char* name;  // ISO 639 code, or language_COUNTRY
    // The low ten bits are the language and the bits above them the sub-language: 0x0C07 is
    // language 0x07 with sub-language 3.
    uint32_t lcid;
};

// Identifiers for a language and a country where Windows gives the pair its
// own sub-language.
const LanguageEntry kCountryLocales[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"en_IN", 0x4009}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007},
    {"de_LI", 0x1407}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr_MC", 0x180C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A}, {"es_CR", 0x140A},
    {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A},
    {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A},
    {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A}, {"es_PR", 0x500A},
    {"es_US", 0x540A}, {"it_CH", 0x0810}, {"pt_PT", 0x0816}, {"sv_FI", 0x081D}, {"nl_BE", 0x0813},
    {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"zh_TW", 0x0404},
    {"se_SE", 0x083B}, {"se_FI", 0x0C3B}, {"ru_MD", 0x0819}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01},
};

// Each language's identifier where no country decides: sub-language 1, except
// Chinese (Simplified, 0x0804) and Spanish (modern sort, 0x0C0A).
const LanguageEntry kLanguages[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh", 0x0804}, {"cs", 0x0405}, {"da", 0x0406},
    {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A}, {"fi", 0x040B}, {"fr", 0x040C},
    {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F}, {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412},
    {"nl", 0x0413}, {"nb", 0x0414}, {"no", 0x0414}, {"pl", 0x0415}, {"pt", 0x0416}, {"rm", 0x0417},
    {"ro", 0x0418}, {"ru", 0x0419}, {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C}, {"sv", 0x041D},
    {"th", 0x041E}, {"tr", 0x041F}, {"ur", 0x0420}, {"id", 0x0421}, {"uk", 0x0422}, {"be", 0x0423},
    {"sl", 0x0424}, {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"tg", 0x0428}, {"fa", 0x0429},
    {"vi", 0x042A}, {"hy", 0x042B}, {"az", 0x042C}, {"eu", 0x042D}, {"hsb", 0x042E}, {"mk", 0x042F},
    {"af", 0x0436}, {"ka", 0x0437}, {"fo", 0x0438}, {"hi", 0x0439}, {"mt", 0x043A}, {"se", 0x043B},
    {"ms", 0x043E}, {"kk", 0x043F}, {"ky", 0x0440}, {"sw", 0x0441}, {"tk", 0x0442}, {"uz", 0x0443},
    {"tt", 0x0444}, {"bn", 0x0445}, {"mn", 0x0450}, {"cy", 0x0452}, {"gl", 0x0456}, {"ba", 0x046D},
    {"lb", 0x046E}, {"oc", 0x0482}, {"co", 0x0483}, {"gsw", 0x0484}, {"sah", 0x0485}, {"br", 0x047E},
};

}  // namespace

uint32_t LocaleNameToLcid(const std::string& name)
{
    // language[_COUNTRY][.codeset][@modifier]
    std::string base = name.substr(0, name.find_first_of(".@"));
    std::string language = base.substr(0, base.find('_'));
    // Without an underscore both strings have the same length, and the size test keeps substr from
    // starting past the end, which would throw. A trailing underscore, as in "en_", gives an empty
    // country.
    std::string country = base.size() > language.size() ? base.substr(language.size() + 1) : "";
    // Case is evened out because the tables are compared exactly. The unsigned char cast matters:
    // a negative char is undefined for tolower and toupper.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "de_AT@euro" becomes "de_AT" and ends here with 0x0C07; "de_DE.UTF-8" has no pair entry and
    // falls through to "de", 0x0407.
    if (!country.empty()) {
        const std::string pair = language + "_" + country;
        for (const LanguageEntry& entry : kCountryLocales)
            if (pair == entry.name) return entry.lcid;
    }
    for (const LanguageEntry& entry : kLanguages)
        if (language == entry.name) return entry.lcid;
    return kLocaleEnglishUs;
}

uint32_t GetSystemDefaultLcid()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides even if its name is unknown: LC_ALL=C with
        // LANG=de_DE gives 0x0409, not German.
        if (value && *value) return LocaleNameToLcid(value);
    }
    return kLocaleEnglishUs;
}

}  // namespace platform
