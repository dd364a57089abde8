// The language table, the system's language from its locale and the naming
// rule of language files.
#include <gtest/gtest.h>

#include "LocaleFixture.h"
#include "gui/Languages.h"
#include "gui/LocaleManager.h"

namespace {

// Checks three ways to a language index: a name inside a text, a system locale identifier and the
// name of a language file. The index is a row of the language table with English at 0. A text
// without a known name gives -1, while an identifier without a match falls back to 0.
TEST(LanguageNames, IndexAndNameLookUps)
{
    struct Case {
        const char* text;
        int32_t index;
    };
    // Names are looked for inside the text without regard to case. "deutsch-english" holds the
    // names of rows 1 and 0 and gives 0: the table's order decides, not the position in the text.
    const Case cases[] = {
        {"English", 0}, {"russian", 12}, {"data\\language\\RUSSIAN-1251.xml", 12}, {"Bulgarian", 18},
        {"Klingon", -1}, {"", -1}, {"deutsch-english", 0},  // the first name of the table wins
    };
    for (const Case& c : cases) EXPECT_EQ(GetLanguageIndex(c.text), c.index) << c.text;
    EXPECT_EQ(GetLanguageName(12), "Russian");
    EXPECT_EQ(GetLanguageName(18), "Bulgarian");
    EXPECT_EQ(GetLanguageName(19), "English");
    EXPECT_EQ(GetLanguageName(-1), "English");  // no language loaded yet
    EXPECT_EQ(GetLanguageName(INT32_MIN), "English");
}

TEST(LanguageNames, SystemLocaleIdentifiers)
{
    struct Case {
        uint32_t lcid;
        int32_t index;
    };
    // Several identifiers may share an index, as 0x0407 and 0x042E do with 1. 0x10419 is cut to
    // 0x0419 and so gives 12.
    const Case cases[] = {
        {0x0409, 0},  {0x0407, 1}, {0x042E, 1},  {0x0484, 2},  {0x540A, 3},  {0x0810, 4}, {0x0816, 5},
        {0x1C3B, 6},  {0x0813, 7}, {0x1404, 8},  {0x0812, 9},  {0x0411, 10}, {0x0415, 11}, {0x0419, 12},
        {0x0843, 12}, {0x0422, 13}, {0x0405, 14}, {0x041B, 15}, {0x040E, 16}, {0x0418, 17}, {0x0402, 18},
        {0x041F, 0},  {0x10419, 12},  // only the low 16 bits count
    };
    for (const Case& c : cases) EXPECT_EQ(GetLanguageIndexOfLcid(c.lcid), c.index) << std::hex << c.lcid;
    guitest::SystemLocale russian("ru_RU.UTF-8");
    EXPECT_EQ(GetSystemLanguageIndex(), 12);
    // Destroyed before the object above, so the variables go back in two steps, first to the
    // Russian setting and then to the original one.
    guitest::SystemLocale posix("C");
    EXPECT_EQ(GetSystemLanguageIndex(), 0);
}

TEST(LanguageFiles, TheNamingRuleReadsTheFileName)
{
    struct Case {
        const char* path;
        bool language;
        int32_t index, codePage;
    };
    const Case cases[] = {
        {"data\\language\\english-1252.xml", true, 0, 1252},
        {"data\\language\\russian-1251.xml", true, 12, 1251},
        {"russian-65001.xml", true, 12, 65001},
        {"deutsch.xml", false, 1, 0},
        {"deutsch-0.xml", false, 1, 0},
        {"deutsch-x.xml", false, 1, 0},
        {"deutsch.1252-x", false, 1, 0},                        // the "-" after the "."
        {"data\\english-1252\\texts.xml", false, -1, 0},        // the folder's name says nothing
        {"data\\russian\\english-1252.xml", true, 0, 1252},
        {"my-1252.xml", false, -1, 0},
    };
    for (const Case& c : cases) {
        // No row expects -2, so an output left unwritten cannot pass for a result.
        int32_t index = -2, codePage = -2;
        EXPECT_EQ(LocaleManager::ReadLanguageFileName(c.path, index, codePage), c.language) << c.path;
        if (c.language) {
            EXPECT_EQ(index, c.index) << c.path;
            EXPECT_EQ(codePage, c.codePage) << c.path;
        }
    }
}

}  // namespace
