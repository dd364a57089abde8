// Choosing and loading a language: the start rule, the language files found,
// includes and keys, the default language, references in texts and fonts.
#include <gtest/gtest.h>

#include "LocaleFixture.h"
#include "core/Task.h"
#include "gui/Languages.h"
#include "tests/support/LogCapture.h"

using guitest::LocaleFixture;
using guitest::SystemLocale;

namespace {

// Writes small language folders, starts a LocaleManager on each and checks which language it
// picks, what it loads and what it logs. The manager does its work in the constructor, so the
// files, the settings and the locale have to be in place before Start. The fixtures split the
// subject into the choice of a language, its texts with includes and references, the default
// language behind it and the font slots. This minimal file serves the tests for which the content
// hardly matters.
const char kHierarchy[] = "<hierarchy><hello>hi</hello></hierarchy>";

class LanguageChoice : public LocaleFixture {};

TEST_F(LanguageChoice, SettingsThenSystemThenEnglish)
{
    struct Case {
        const char* configured;
        bool detected;
        const char* lang;
        const char* chosen;
        int32_t codePage;
        const char* line;  // an information line that must be there, or null
    };
    // The configured language wins only if the flag is set, the name is known and a file for it
    // exists. "Klingon" fails on the name and "Polish" on the file, so both go on to the system's
    // Russian. In the fifth row the system's language has no file either, which leaves English.
    const Case cases[] = {
        {"Deutsch", true, "ru_RU.UTF-8", "Deutsch", 1252, nullptr},
        {"Deutsch", false, "ru_RU.UTF-8", "Russian", 1251, "Preferred language is Russian"},
        {"Klingon", true, "ru_RU.UTF-8", "Russian", 1251, "Preferred language is Russian"},
        {"Polish", true, "ru_RU.UTF-8", "Russian", 1251, "Preferred language is Russian"},  // no Polish file
        {"English", false, "fr_FR.UTF-8", "English", 1252, "Preferred language is \"Francais\" but we don't have it"},
        {"", false, "C", "English", 1252, "Preferred language is English"},
    };
    data_.Write("language/english-1252.xml", kHierarchy);
    data_.Write("language/russian-1251.xml", kHierarchy);
    data_.Write("language/deutsch-1252.xml", kHierarchy);
    for (const Case& c : cases) {
        // Start writes its choice back to the settings, so every row has to set both values
        // afresh.
        config_->language = c.configured;
        config_->languageDetected = c.detected;
        SystemLocale locale(c.lang);
        qvtest::LogCapture log;
        auto manager = Start();
        EXPECT_EQ(GetLanguageName(manager->GetCurrentLanguage()), c.chosen) << c.configured << " " << c.lang;
        EXPECT_EQ(manager->GetCodePage(), c.codePage) << c.configured << " " << c.lang;
        EXPECT_EQ(config_->language, c.chosen);
        // With the flag set, the next start keeps the language just stored instead of asking the
        // system again.
        EXPECT_TRUE(config_->languageDetected);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, std::string("Language switched to: ") + c.chosen));
        if (c.line) {
            EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, c.line)) << c.line;
        }
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_WARNING).empty());
    }
}

TEST_F(LanguageChoice, WithoutAnEnglishFileTheFirstLanguageFound)
{
    data_.Write("language/russian-1251.xml", kHierarchy);
    data_.Write("language/deutsch-1252.xml", kHierarchy);
    SystemLocale locale("fr_FR.UTF-8");
    auto manager = Start();
    // Deutsch has index 1 and Russian 12. The lower index is taken, although the Russian file was
    // written first.
    EXPECT_EQ(manager->GetCurrentLanguage(), 1);
    EXPECT_EQ(manager->GetString("hello"), "hi");
}

TEST_F(LanguageChoice, OnlyWellNamedFilesOfTheFolderCount)
{
    // Only english-1252.xml qualifies. The two Deutsch files have no usable code page in their
    // names, the Polish one names a code page that is not supported, and the Russian one lies in a
    // subfolder, which is not searched.
    data_.Write("language/deutsch.xml", kHierarchy);
    data_.Write("language/deutsch-0.xml", kHierarchy);
    data_.Write("language/polish-1250.xml", kHierarchy);
    data_.Write("language/sub/russian-1251.xml", kHierarchy);
    data_.Write("language/english-1252.xml", kHierarchy);
    data_.Write("language/notes.txt", kHierarchy);
    qvtest::LogCapture log;
    auto manager = Start();
    ASSERT_EQ(manager->GetLanguages().size(), 1u);
    EXPECT_EQ(manager->GetLanguages().begin()->first, 0);
    const std::string path = manager->GetLanguages().begin()->second.path;
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Found language resources: English in " + path + ", codepage: 1252"));
    // The unsupported code page is the only misfit that is reported; the others are passed over
    // without a warning.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING).size(), 1u);
    EXPECT_TRUE(log.Contains("code page 1250 is not supported"));
}

TEST_F(LanguageChoice, NoLanguageFileStopsTheProgramWithExitCodeZero)
{
    Core& core = *Singleton<Core>::Instance();
    // A task that does nothing; it is there to show that stopping the program kills the tasks in
    // the list.
    struct Idle : Task {
        Idle() : Task("idle") {}
        void Update() override {}
    };
    // The test keeps its own reference, so it can still ask the task after the stop whether it is
    // alive.
    IntrusivePtr<Task> task(new Idle);
    core.GetTaskList().Add(task.get(), 0);
    // Starts at a value other than 0, so that the 0 expected below can only have been set by the
    // stop.
    core.exitCode = 3;
    data_.Write("language/notes.txt", "");  // a language folder without language files
    qvtest::LogCapture log;
    auto manager = Start();
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_ERROR), std::vector<std::string>{"Language resources not found: program stopped"});
    EXPECT_EQ(core.exitCode, 0);
    EXPECT_FALSE(task->IsAlive());
    // The constructor returns normally even without a language, and the index stays at -1.
    EXPECT_EQ(manager->GetCurrentLanguage(), -1);
    EXPECT_EQ(GetLanguageName(manager->GetCurrentLanguage()), "English");
    // Core is a singleton, so without this run the task would stay in its list for later tests.
    core.GetTaskList().Run();  // the killed task leaves the list
}

TEST_F(LanguageChoice, AnUnreadableChosenFileStopsTheProgram)
{
    // The elements are never closed, so parsing fails after the file has been chosen by its name.
    // As the only language file it is taken under any locale, which is why none is set here.
    data_.Write("language/english-1252.xml", "<hierarchy><hello>");
    Core& core = *Singleton<Core>::Instance();
    core.exitCode = 3;
    qvtest::LogCapture log;
    auto manager = Start();
    EXPECT_TRUE(log.Contains("program stopped"));
    EXPECT_EQ(core.exitCode, 0);
    EXPECT_TRUE(manager->GetTexts().empty());
}

// Loads one English file that holds includes, nested groups, references and an icon set. The
// messages of that load are kept apart from those the tests cause later.
class LanguageTexts : public LocaleFixture {
protected:
    void SetUp() override
    {
        // "menu.play" stands both here and in the included file, and the text written here wins.
        // "menu.help" comes from the include alone.
        data_.Write("language/english-1252.xml", R"(<hierarchy>
  <menu include="/language/menu.xml"><play>Play</play></menu>
  <title>Title</title>
  <empty></empty>
  <group><a>1</a><b><c>2</c></b></group>
  <missing include="/language/none.xml"><x>never</x></missing>
  <broken include="/language/broken.xml"><y>kept</y></broken>
  <self include="/language/self.xml"/>
  <Case>upper</Case>
  <nested>x $hierarchy.menu.play y</nested>
  <loop>$hierarchy.loop!</loop>
  <iconset1>/icons.xml</iconset1>
</hierarchy>)");
        data_.Write("language/menu.xml", "<root><help>Help</help><play>Included</play></root>");
        data_.Write("language/broken.xml", "<root><y>");
        // The file includes itself. An include that is already open is skipped with a warning;
        // otherwise the loading would never end.
        data_.Write("language/self.xml", R"(<root><again include="/language/self.xml"/><here>h</here></root>)");
        data_.Write("icons.xml", R"(<icons><icon name="Star"><node/></icon></icons>)");
        SystemLocale locale("C");
        manager_ = Start();
        // Copied right after the start, before a test's own calls can add to the log.
        warnings_ = log_.TextsAt(LOG_LEVEL_WARNING);
        errors_ = log_.TextsAt(LOG_LEVEL_ERROR);
    }

    // A member, so it is already open when SetUp starts the manager.
    qvtest::LogCapture log_;
    std::unique_ptr<LocaleManager> manager_;
    std::vector<std::string> warnings_, errors_;
};

TEST_F(LanguageTexts, IncludesAndDottedKeys)
{
    // References are stored unexpanded, and the empty element gives no entry. "missing.x" is
    // absent because an include that does not exist drops the group's own children as well,
    // without a message. A file that exists but cannot be parsed logs errors, and the group keeps
    // its own children, hence "broken.y".
    const LocaleManager::TextTable expected = {
        {"menu.help", "Help"}, {"menu.play", "Play"}, {"title", "Title"}, {"group.a", "1"}, {"group.b.c", "2"},
        {"broken.y", "kept"},  {"self.here", "h"},    {"Case", "upper"},
        {"nested", "x $hierarchy.menu.play y"},       {"loop", "$hierarchy.loop!"}, {"iconset1", "/icons.xml"},
    };
    EXPECT_EQ(manager_->GetTexts(), expected);
    EXPECT_EQ(errors_, (std::vector<std::string>{"Failed parsing \"\": no element found at line 1",
                                                 "LocaleManager::ProcessXML: unable to include file: /language/broken.xml"}));
    EXPECT_EQ(warnings_,
              std::vector<std::string>{"LocaleManager::ProcessXML: include already open, skipped: /language/self.xml"});
    EXPECT_TRUE(icons_.GetIcon("star"));  // the language's icon set
}

TEST_F(LanguageTexts, ReferencesExpand)
{
    struct Case {
        const char* text;
        const char* expanded;
        int warnings;
    };
    // An unknown key is replaced by nothing and costs one warning, so "$hierarchy.nothing!" leaves
    // "!". "$hierarchy.nested" takes two steps: first "x $hierarchy.menu.play y", then "x Play y".
    const Case cases[] = {
        {"$hierarchy.menu.play", "Play", 0},
        {"Press [$hierarchy.menu.play]", "Press [Play]", 0},
        {"$hierarchy.menu.play. Next", "Play. Next", 0},   // the sentence keeps its full stop
        {"Go $hierarchy.menu.play.", "Go ", 1},           // at the very end the stop is part of the key
        {"$hierarchy.nested", "x Play y", 0},              // references inside texts too
        {"$hierarchy.Case $hierarchy.case", "upper ", 1},  // keys are case-sensitive
        {"$hierarchy.nothing!", "!", 1},
        {"$hierarchy.", "$hierarchy.", 0},                 // too short to hold a key
        {"plain", "plain", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // A capture for each row, so that warnings are not counted twice.
        qvtest::LogCapture log;
        EXPECT_EQ(manager_->ExpandText(c.text), c.expanded) << c.text;
        EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING).size(), static_cast<size_t>(c.warnings)) << c.text;
    }
    qvtest::LogCapture log;
    EXPECT_EQ(manager_->ExpandText("$hierarchy.case"), "");
    // One line only, since no default language is loaded that could be asked next.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING), std::vector<std::string>{"Current language: resources not found: case"});
}

TEST_F(LanguageTexts, ATextReferringToItselfStopsExpanding)
{
    qvtest::LogCapture log;
    const std::string expanded = manager_->ExpandText("$hierarchy.loop");
    // Each replacement puts the same reference back with one more "!" behind it:
    // "$hierarchy.loop!", then "$hierarchy.loop!!". After kMaxReplacements rounds the reference is
    // still there, followed by that many marks.
    EXPECT_EQ(expanded, "$hierarchy.loop" + std::string(LocaleManager::kMaxReplacements, '!'));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "LocaleManager::ExpandText: more than 100 references, the rest is left as it is"));
}

class DefaultLanguage : public LocaleFixture {};

TEST_F(DefaultLanguage, MissingTextsComeFromItInTheCurrentCodePage)
{
    data_.Write("language/english-1252.xml",
                "<hierarchy><hello>Hello</hello><only>Caf\xC3\xA9 \xD0\x96 \xE2\x80\x94</only></hierarchy>");
    // The file is UTF-8 although its name says 1251. The number is the code page the texts are
    // converted to, not the encoding of the file.
    data_.Write("language/russian-1251.xml",
                "<hierarchy><defaultlanguage>english-1252.xml</defaultlanguage>"
                "<hello>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</hello></hierarchy>");
    SystemLocale locale("ru_RU.UTF-8");
    qvtest::LogCapture log;
    auto manager = Start();
    // The log names the code page of the default file, but its texts are handed out in that of the
    // current language, 1251, as "only" shows below.
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Default language: code page: 1252"));
    // Both files have this key and the current language wins. The six letters take twelve bytes in
    // the file and six in the code page.
    EXPECT_EQ(manager->GetString("hello"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    // The e with an acute accent is not in 1251; the Cyrillic letter and the dash are.
    EXPECT_EQ(manager->GetString("only"), "Caf? \xC6 \x97");
    EXPECT_EQ(manager->GetString("nowhere"), "");
    // The current language is asked first and the default one after it, each with a warning of its
    // own on a miss. "only" is found at the second place and costs one line, "nowhere" costs two.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              (std::vector<std::string>{"Current language: resources not found: only",
                                        "Current language: resources not found: nowhere",
                                        "Default language: resources not found: nowhere"}));
    EXPECT_EQ(manager->GetString(""), "");
}

TEST_F(DefaultLanguage, AMissingFileIsAWarning)
{
    data_.Write("language/english-1252.xml", "<hierarchy><defaultlanguage>gone.xml</defaultlanguage></hierarchy>");
    SystemLocale locale("C");
    qvtest::LogCapture log;
    auto manager = Start();
    // The file name is reported as written in the language file, and the start goes on without
    // default texts.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING), std::vector<std::string>{"Unable to load default language file: gone.xml"});
    EXPECT_TRUE(manager->GetDefaultTexts().empty());
}

class LanguageFonts : public LocaleFixture {};

TEST_F(LanguageFonts, FontFilesAndThemeAliasesFillTheSlots)
{
    // The two fonts differ in height, 10 against 16, so the height of a slot's font tells which
    // file filled it.
    data_.Write("fonts/a.xml", guitest::FixedFontXml(6, 10));
    data_.Write("fonts/b.xml", guitest::FixedFontXml(8, 16));
    data_.Write("theme.xml", R"(<theme><fontalias name="big" file="/fonts/b.xml"/></theme>)");
    data_.Write("language/english-1252.xml", R"(<hierarchy><font1>/fonts/a.xml</font1><font2>/fonts/gone.xml</font2>
        <font3>/fonts/a.xml</font3><fontalias3>big</fontalias3><fontalias4>unknown</fontalias4></hierarchy>)");
    // The theme has to be loaded before Start, because "fontalias3" is looked up among its
    // aliases.
    ASSERT_TRUE(styles_->LoadTheme("/theme.xml", false));
    SystemLocale locale("C");
    qvtest::LogCapture log;
    auto manager = Start();
    ASSERT_TRUE(manager->GetFont(0));
    EXPECT_FLOAT_EQ(manager->GetFont(0)->GetHeight(), 10);
    ASSERT_TRUE(manager->GetFont(1));  // a font whose file is missing is empty
    EXPECT_FLOAT_EQ(manager->GetFont(1)->GetHeight(), 0);
    ASSERT_TRUE(manager->GetFont(2));
    EXPECT_FLOAT_EQ(manager->GetFont(2)->GetHeight(), 16);  // the alias replaced the file
    // The type is the slot, counted from 0, so "font3" and "fontalias3" give 2.
    EXPECT_EQ(manager->GetFont(2)->GetFontType(), 2);
    // An alias the theme does not know leaves the slot null, unlike a missing file, which gives a
    // font of height 0.
    EXPECT_FALSE(manager->GetFont(3));
    EXPECT_FALSE(manager->GetFont(5));
    // An index below the first slot gives null, as an unfilled slot does.
    EXPECT_FALSE(manager->GetFont(-1));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Loading font alias: big, font file: /fonts/b.xml"));
    // The comparison is exact: the unknown alias adds no error of its own.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_ERROR), std::vector<std::string>{"Unable load font from file: /fonts/gone.xml"});
}

}  // namespace
