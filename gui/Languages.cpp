/*
 * Maps between three ways of naming a language: a table index, a name, and a Windows locale
 * identifier. LanguageNames fixes the index, and the numbers in kLocaleLanguages are positions in
 * it, so the two tables must change together. The system's language is the default locale's
 * identifier passed through the same lookup as any other.
 */
#include "gui/Languages.h"

#include "core/TextUtils.h"
#include "platform/sdl/SystemLocale.h"

// Append new names at the end and raise kLanguageCount with them: inserting one in the middle
// would shift the languages that kLocaleLanguages points to.
const char* const LanguageNames[kLanguageCount] = {
    "English", "Deutsch", "Francais", "Espanol",  "Italiano", "Portugues", "Svenska",
    "Nederlands", "Chinese", "Korean",  "Japanese", "Polish",   "Russian",   "Ukrainian",
    "Czech",   "Slovak",   "Hungarian", "Romanian", "Bulgarian",
};

namespace {

struct LocaleLanguage {
    uint16_t lcid;
    int32_t language;
};

const LocaleLanguage kLocaleLanguages[] = {
    {0x0407, 1},  {0x0807, 1},  {0x0C07, 1},  {0x1007, 1},  {0x1407, 1},  {0x042E, 1},
    {0x040C, 2},  {0x080C, 2},  {0x0C0C, 2},  {0x100C, 2},  {0x140C, 2},  {0x180C, 2},  {0x0482, 2}, {0x0484, 2},
    {0x040A, 3},  {0x080A, 3},  {0x0C0A, 3},  {0x100A, 3},  {0x140A, 3},  {0x180A, 3},  {0x1C0A, 3},
    {0x200A, 3},  {0x240A, 3},  {0x280A, 3},  {0x2C0A, 3},  {0x300A, 3},  {0x340A, 3},  {0x380A, 3},
    {0x3C0A, 3},  {0x400A, 3},  {0x440A, 3},  {0x480A, 3},  {0x4C0A, 3},  {0x500A, 3},  {0x540A, 3},
    {0x0410, 4},  {0x0810, 4},
    {0x0416, 5},  {0x0816, 5},
    {0x041D, 6},  {0x081D, 6},  {0x083B, 6},  {0x143B, 6},  {0x1C3B, 6},
    {0x0413, 7},  {0x0813, 7},
    {0x0404, 8},  {0x0804, 8},  {0x0C04, 8},  {0x1004, 8},  {0x1404, 8},
    {0x0412, 9},  {0x0812, 9},
    {0x0411, 10},
    {0x0415, 11},
    {0x0419, 12}, {0x0423, 12}, {0x043F, 12}, {0x0440, 12}, {0x0442, 12}, {0x0443, 12}, {0x0444, 12},
    {0x046D, 12}, {0x0485, 12}, {0x0843, 12},
    {0x0422, 13},
    {0x0405, 14},
    {0x041B, 15},
    {0x040E, 16},
    {0x0418, 17},
    {0x0402, 18},
};

}  // namespace

int32_t GetLanguageIndex(const std::string& text)
{
    const std::string lowered = ToLowerAscii(text);
    // Table order decides, not the position in the text: a text with both "deutsch" and "english"
    // gives 0, because English is tried first.
    for (int32_t i = 0; i < kLanguageCount; ++i)
        if (lowered.find(ToLowerAscii(LanguageNames[i])) != std::string::npos) return i;
    return -1;
}

std::string GetLanguageName(int32_t index)
{
    if (index < 0 || index >= kLanguageCount) return LanguageNames[0];
    return LanguageNames[index];
}

int32_t GetLanguageIndexOfLcid(uint32_t lcid)
{
    // The language identifier sits in the low half, so 0x00010407 is looked up as 0x0407 and gives
    // 1, Deutsch.
    const uint16_t low = static_cast<uint16_t>(lcid & 0xFFFF);
    for (const LocaleLanguage& entry : kLocaleLanguages)
        if (entry.lcid == low) return entry.language;
    return 0;
}

int32_t GetSystemLanguageIndex() { return GetLanguageIndexOfLcid(platform::GetSystemDefaultLcid()); }
