// The launcher's data folder as the build makes it: the default theme and both
// languages load without a warning or an error, every text resolves in both
// languages, the fonts hold every assigned byte of their code page, and every
// font the screens name is one the languages fill. Every XML file of it loads
// within the XML loader's nesting bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "LocaleFixture.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "engine/ColorManager.h"
#include "engine/SceneRepository.h"
#include "gui/Languages.h"
#include "gui/ResourceFiles.h"
#include "launcher/FormatConversions.h"
#include "platform/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using guitest::SystemLocale;

namespace {

// Puts the launcher's real data, from the folder named by QV_LAUNCHER_DATA, through the XML,
// theme, language and font code and checks that the pieces agree. The fixture points DataRoot at
// that folder and the storage path at a temporary one; Start then loads the theme and after it the
// language of a given locale, demanding a log without warnings or errors. Other tests parse the
// files themselves and compare the fonts they name with the slots a language has. DataRoot and
// Core are shared by the whole process, so TearDown resets what SetUp changed in them.
class LauncherData : public ::testing::Test {
protected:
    // The set-up is done here and not in a constructor because a failed ASSERT returns from the
    // function, and GoogleTest then skips the test's body.
    void SetUp() override
    {
        const char* folder = std::getenv("QV_LAUNCHER_DATA");
        ASSERT_NE(folder, nullptr);
        saved_ = DataRoot;
        DataRoot = platform::FromNative(folder);
        // Storage goes to a temporary folder, apart from the data under test, and is set before
        // Config is built.
        Singleton<Core>::Instance()->storagePath = storage_.WindowsPath() + "\\";
        config_ = std::make_unique<Config>();
        styles_ = std::make_unique<GUIStyleManager>(*config_, icons_);
    }
    void TearDown() override
    {
        // The style manager was built on *config_, so it has to go first.
        styles_.reset();
        config_.reset();
        Singleton<Core>::Instance()->storagePath.clear();
        DataRoot = saved_;
    }

    // The theme, then the language of the locale, as the launcher starts.
    std::unique_ptr<LocaleManager> Start(const char* lang, qvtest::LogCapture& log)
    {
        // Lives until Start returns, which covers the LocaleManager's constructor, where the
        // language is chosen. The caller gets its own environment back.
        SystemLocale locale(lang);
        // The theme comes first because a language may fill its font slots through aliases that
        // the theme defines.
        EXPECT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "default", true));
        auto manager = std::make_unique<LocaleManager>(*config_, *styles_, icons_);
        // The capture belongs to the caller, so whatever was logged between its opening and this
        // point counts too.
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_WARNING).empty()) << log.Text();
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_ERROR).empty()) << log.Text();
        return manager;
    }

    qvtest::TempDir storage_{qvtest::kMixedCasePrefix};
    std::string saved_;
    // Declared before styles_, which is built with it, so it is destroyed later.
    IconManager icons_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<GUIStyleManager> styles_;
};

// Keys have to match the XML element names letter for letter, "msg_maintainance" included. A key
// added here must have a text in both languages.
const char* const kKeys[] = {
    "msg_init", "msg_agent_access_error", "msg_selfupdate_checking", "msg_selfupdate_available",
    "msg_selfupdate_downloading", "msg_selfupdate_complete", "msg_selfupdate_error", "msg_gameupdate_checking",
    "msg_gameupdate_available", "msg_gameupdate_downloading", "msg_gameupdate_complete", "msg_gameupdate_error",
    "msg_dataupdate_checking", "msg_dataupdate_available", "msg_dataupdate_downloading", "msg_dataupdate_complete",
    "msg_dataupdate_error", "msg_maintainance", "cancel", "play", "confirm_terminate", "msg_launch_error",
    "msg_no_seed_error", "msg_download_progress", "msg_download_peers",
};

TEST_F(LauncherData, EveryXmlFileLoadsWithinTheNestingBound)
{
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("QV_LAUNCHER_DATA"))) {
        if (entry.path().extension() != ".xml") continue;
        // Adds the path to each failure below, which would otherwise not tell which file was being
        // read.
        SCOPED_TRACE(entry.path().string());
        ++files;
        const std::string text = qvtest::ReadFile(entry.path().string());
        IntrusivePtr<MemoryFile> file(new MemoryFile(0));
        file->Write(text.data(), static_cast<int32_t>(text.size()));
        // Back to the start after writing, so that the loader reads the text from its first byte.
        file->Seek(0, BaseFile::kFromStart);
        qvtest::LogCapture log;
        IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(file)));
        EXPECT_TRUE(loader->Load(true, false, 0));
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_ERROR).empty()) << log.Text();
    }
    // Guards against a wrong or empty folder, for which the loop would pass without checking
    // anything.
    EXPECT_GT(files, 20);
}

TEST_F(LauncherData, BothLanguagesLoadCleanlyAndResolveEveryKey)
{
    struct Case {
        const char* lang;
        const char* language;
        int32_t codePage;
        size_t glyphs;
    };
    // The glyph counts are the assigned printable bytes. Code page 1252 has 95 from 32 to 126, 27
    // from 128 to 159 and 96 from 160 to 255, together 218. In 1251 only one byte of the middle
    // range is unassigned, so 95 + 31 + 96 gives 222.
    const Case cases[] = {{"en_US.UTF-8", "English", 1252, 218}, {"ru_RU.UTF-8", "Russian", 1251, 222}};
    std::set<std::string> keys[2];
    for (size_t n = 0; n < 2; ++n) {
        const Case& c = cases[n];
        // The first round leaves the flag set and English configured. Without this reset the
        // second round would keep English instead of asking the Russian locale.
        config_->languageDetected = false;
        qvtest::LogCapture log;
        auto manager = Start(c.lang, log);
        EXPECT_EQ(GetLanguageName(manager->GetCurrentLanguage()), c.language);
        EXPECT_EQ(manager->GetCodePage(), c.codePage);
        for (const char* key : kKeys) EXPECT_FALSE(manager->GetString(key).empty()) << c.language << " " << key;
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_WARNING).empty()) << log.Text();
        for (const auto& text : manager->GetTexts()) keys[n].insert(text.first);
        // Every text holds all its characters in the code page: back in UTF-8 it is the file's text.
        IntrusivePtr<XMLElement> file = LoadXMLInCodePage(manager->GetLanguages().at(manager->GetCurrentLanguage()).path, 0);
        ASSERT_TRUE(file);
        LocaleManager::TextTable utf8;
        // The children of the file's root element become keys under an empty prefix, so they match
        // the keys of GetTexts. Loading with code page 0 left these texts in UTF-8. A character
        // the code page lacks would be "?" in the manager's text and would differ on the way back.
        manager->ProcessXML(0, file->GetChildren().front().second->GetChildren(), utf8, std::string());
        for (const auto& text : manager->GetTexts())
            EXPECT_EQ(ToNarrow(ToWide(text.second, static_cast<uint32_t>(c.codePage))), utf8[text.first]) << text.first;
        // The launcher formats them with two ints, a double and three ints, and with two ints.
        EXPECT_EQ(FormatConversions(manager->GetString("msg_download_progress")), "iifiii") << c.language;
        // A translation that drops or reorders a conversion would make the formatting read the
        // wrong arguments.
        EXPECT_EQ(FormatConversions(manager->GetString("msg_download_peers")), "ii") << c.language;
        for (int32_t slot = 0; slot < LocaleManager::kFontSlots; ++slot) {
            IntrusivePtr<Font> font = manager->GetFont(slot);
            // Fatal, because the font is dereferenced from here on.
            ASSERT_TRUE(font) << c.language << " slot " << slot;
            EXPECT_GE(font->GetHeight(), 10) << c.language << " slot " << slot;
            EXPECT_EQ(font->GetFontType(), slot);
            size_t defined = 0;
            for (int byte = 0; byte < 256; ++byte) {
                const Font::Character* glyph = font->LookUp(static_cast<uint8_t>(byte));
                // A byte without a glyph of its own may be answered with that of the space, so the
                // pointers are compared. Only byte 32 itself may count with the space's glyph.
                if (!glyph || (byte != 32 && glyph == font->LookUp(32))) continue;
                ++defined;
                EXPECT_FLOAT_EQ(glyph->height, font->GetHeight()) << "cells are line-high, baselines match";
            }
            EXPECT_EQ(defined, c.glyphs) << c.language << " slot " << slot;
        }
        EXPECT_TRUE(icons_.GetIcon("warning"));
        EXPECT_TRUE(icons_.GetIcon("warning")->HasDisabledNode());
    }
    // "defaultlanguage" names a file to fall back on and is no message. The second language may
    // have it alone, which would make the sets differ.
    keys[1].erase("defaultlanguage");
    EXPECT_EQ(keys[0], keys[1]);  // the same keys in both languages
}

TEST_F(LauncherData, TheThemeHandsItsElementsToTheirReaders)
{
    std::vector<std::string> seen;
    // Readers have to be registered before Start, because the theme hands over its elements while
    // it loads. The name is captured by value, since the loop variable is gone by the time the
    // reader runs.
    for (const char* name : {"cursor", "cursor_mod"})
        styles_->RegisterElementReader(name, [&seen, name](const XMLElement& e, bool) {
            // Joins the element's name, id, name attribute and text, so "cursor 0" stands for an
            // element with id 0 and nothing else. A "cursor_mod" element would turn up in the same
            // list.
            seen.push_back(std::string(name) + " " + e.GetAttribute("id") + e.GetAttribute("name") +
                           (e.GetChildren().empty() ? e.GetText() : std::string()));
        });
    std::vector<std::string> styles;
    for (const char* name : {"progressbar", "scrollbar", "tabsheets"})
        styles_->RegisterStyleReader(name, [&styles, name](const XMLElement& e) {
            styles.push_back(std::string(name) + " " + e.GetAttribute("name"));
            // No style is made; the test needs only the record of the call.
            return IntrusivePtr<GUISomeStyle>();
        });
    qvtest::LogCapture log;
    // The returned LocaleManager is dropped at once. The checks below read the style manager, the
    // settings and the singletons, which keep what the theme loaded.
    Start("en_US.UTF-8", log);
    EXPECT_EQ(seen, (std::vector<std::string>{"cursor 0", "cursor 1", "cursor 2", "cursor 3"}));
    EXPECT_TRUE(Singleton<SceneRepository>::Instance()->GetPanel("frame0"));
    EXPECT_EQ(Singleton<ColorManager>::Instance()->GetColor("hint_bg", 0), 0xE0181818u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* GUIPanel styles loaded: 1"));
    EXPECT_EQ(styles, (std::vector<std::string>{"progressbar progressbar", "scrollbar scrollbar", "tabsheets tabsheets"}));
    EXPECT_EQ(styles_->GetSoundAlias("click"), "");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* Sound aliases loaded: 0"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* Font aliases loaded: 10"));
    EXPECT_EQ(config_->theme, "default");
}

// Every element of a parsed file, depth first.
void ForEachElement(const XMLElement& element, const std::function<void(const XMLElement&)>& visit)
{
    // The element itself comes before its children, so the root is visited too.
    visit(element);
    for (const XMLElement::Child& child : element.GetChildren()) ForEachElement(*child.second, visit);
}

// The font index of the caption of the component with that name, or "".
std::string CaptionFont(const XMLElement& root, const std::string& component)
{
    std::string font;
    ForEachElement(root, [&](const XMLElement& e) {
        IntrusivePtr<XMLElement> name = e.FindChild("name");
        IntrusivePtr<XMLElement> caption = e.FindChild("caption");
        // Name and caption have to be children of the same element. If several components share
        // the name, the last one visited wins.
        if (name && caption && name->GetText() == component) font = caption->GetAttribute("font");
    });
    return font;
}

// A caption, an edit box, a list or a tab naming a font outside the language's
// slots draws nothing of its text ("font not found").
TEST_F(LauncherData, EveryFontTheScreensNameIsALanguageSlot)
{
    const std::filesystem::path gui = std::filesystem::path(std::getenv("QV_LAUNCHER_DATA")) / "gui";
    size_t named = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(gui)) {
        if (entry.path().extension() != ".xml") continue;
        // Resource names begin with a slash and count from the data folder, hence the parent of
        // gui: a file directly in gui becomes "/gui/" and its file name.
        const std::string name = "/" + entry.path().lexically_relative(gui.parent_path()).generic_string();
        IntrusivePtr<XMLElement> root = GetResourceXML(name);
        ASSERT_TRUE(root) << name;
        ForEachElement(*root, [&](const XMLElement& e) {
            std::vector<std::string> fonts;
            // A font may be given as an attribute or as a child element, and one element may have
            // both, so all of them are collected.
            if (e.HasAttribute("font")) fonts.push_back(e.GetAttribute("font"));
            for (const XMLElement::Child& child : e.GetChildren())
                if (child.first == "font") fonts.push_back(child.second->GetText());
            for (const std::string& font : fonts) {
                ++named;
                const bool digits = !font.empty() && font.find_first_not_of("0123456789") == std::string::npos;
                // The digits are checked first because std::stoi throws on an empty or non-numeric
                // text. A font called "title" thus fails with the message below instead of ending
                // the test with an exception.
                EXPECT_TRUE(digits && std::stoi(font) < LocaleManager::kFontSlots)
                    << name << ": font \"" << font << "\" is none of the slots 0 to " << LocaleManager::kFontSlots - 1;
            }
        });
    }
    EXPECT_GT(named, 10u) << "the screens were read";
}

// The captions whose place asks for a particular font: the post's title and
// the shadow under it in the title font, the download line in the small one.
TEST_F(LauncherData, CaptionsUseTheFontOfTheirPlace)
{
    qvtest::LogCapture log;
    auto manager = Start("en_US.UTF-8", log);
    // The slot the language fills with the font file of that name.
    auto slotOf = [&](const std::string& kind) {
        // Slots count from 0 and the keys from 1, so slot 0 is read from "font1". For the kind
        // "title" the path must hold "/fonts/title-".
        for (int32_t slot = 0; slot < LocaleManager::kFontSlots; ++slot)
            if (manager->GetString("font" + std::to_string(slot + 1)).find("/fonts/" + kind + "-") != std::string::npos)
                return std::to_string(slot);
        // Differs from the empty string that CaptionFont gives for a component it cannot find, so
        // two failed searches never compare equal.
        return std::string("none");
    };
    struct Case {
        const char* file;
        const char* component;
        const char* font;
    };
    const Case cases[] = {
        {"/gui/screen-main-post.xml", "title", "title"},
        {"/gui/screen-main-post.xml", "title_shadow", "title"},
        {"/gui/screen-main.xml", "msg_progress", "small"},
    };
    for (const Case& c : cases) {
        IntrusivePtr<XMLElement> root = GetResourceXML(c.file);
        ASSERT_TRUE(root) << c.file;
        EXPECT_EQ(CaptionFont(*root, c.component), slotOf(c.font)) << c.file << " " << c.component;
    }
}

}  // namespace
