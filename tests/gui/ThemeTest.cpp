// Themes: the list, switching, theme files with includes, aliases, parameters,
// styles by name and type, element readers of other owners and sounds.
#include <gtest/gtest.h>

#include "LocaleFixture.h"
#include "engine/SceneNode.h"
#include "tests/support/LogCapture.h"

using guitest::LocaleFixture;

namespace {

// Runs the GUI style manager over a small set of theme files and checks what its lookups return.
// SetUp writes the theme list, the themes and an icon set, then registers readers that turn style
// elements into TestStyle objects, along with callbacks that record cursors, sounds and theme
// changes. Each test loads the list, which also switches to a theme, and compares lookups, records
// or log lines with the files' contents. The readers must be registered before LoadThemes, because
// the theme is read during that call.
class TestStyle : public GUISomeStyle {
public:
    TestStyle(const std::string& name, int32_t type) : GUISomeStyle(name), type_(type) {}
    int32_t GetType() const override { return type_; }

private:
    int32_t type_;
};

// Deriving from has_slots lets the fixture receive the themeChanged signal; the connection is
// dropped when that base is destroyed.
class ThemeTest : public LocaleFixture, public sigslot::has_slots {
protected:
    void SetUp() override
    {
        // Three entries count as themes although the list has four children: the note element
        // between them is passed over. The last entry names a file that is not written here, for
        // the switch that has to fail.
        data_.Write("gui/_themes.xml", R"(<themes><theme name="first" title="First" file="/gui/first.xml"/>
            <note name="x"/><theme name="second" title="Second" file="/gui/second.xml"/>
            <theme name="gone" title="Gone" file="/gui/gone.xml"/></themes>)");
        // The order of the elements matters, because a later definition replaces an earlier one.
        // The click alias stands before the include and is overwritten by it, while title stands
        // after the include and wins over the included one. The file also includes itself and a
        // missing file, neither of which may stop the load.
        data_.Write("gui/first.xml", R"(<theme>
            <soundalias name="click" file="a.ogg"/><fontalias name="body" file="/fonts/one.xml"/>
            <include>/GUI/Common.xml</include>
            <parameters gap="4" margin="2"/><parameters gap="6"/>
            <fontalias name="title" file="/fonts/late.xml"/>
            <nodealias name="spark"><position><x>1</x></position></nodealias>
            <scrollbar name="bar"/><progressbar name="bar"/><tabsheets name="tabs"/>
            <cursor id="1"/><cursor_mod id="2"/><unknown/>
            <include>/gui/missing.xml</include>
            <include>/gui/first.xml</include>
        </theme>)");
        // The include asks for this file as /GUI/Common.xml, so the aliases arrive only if the
        // path is matched without regard to case.
        data_.Write("gui/common.xml", R"(<theme><soundalias name="click" file="b.ogg"/>
            <fontalias name="title" file="/fonts/common.xml"/><iconset>/icons.xml</iconset></theme>)");
        data_.Write("gui/second.xml", R"(<theme><soundalias name="open" file="c.ogg"/></theme>)");
        data_.Write("icons.xml", R"(<icons><icon name="warning"><node/></icon></icons>)");
        // The two readers give different type numbers, so the two elements called bar can be kept
        // under one name.
        styles_->RegisterStyleReader("scrollbar", [](const XMLElement& e) {
            return IntrusivePtr<GUISomeStyle>(new TestStyle(e.GetAttribute("name"), 6));
        });
        styles_->RegisterStyleReader("progressbar", [](const XMLElement& e) {
            return IntrusivePtr<GUISomeStyle>(new TestStyle(e.GetAttribute("name"), 7));
        });
        // The last callback clears what an earlier theme left behind. The record it writes shows
        // when, and how often, that happens.
        styles_->RegisterElementReader(
            "cursor", [this](const XMLElement& e, bool) { cursors_.push_back("cursor " + e.GetAttribute("id")); },
            [this] { cursors_.push_back("cleared"); });
        styles_->RegisterElementReader(
            "cursor_mod", [this](const XMLElement& e, bool) { cursors_.push_back("mod " + e.GetAttribute("id")); });
        // Stores the file name the manager resolved, not the name the test passed, so alias lookup
        // shows up in the record.
        styles_->SetSoundPlayer([this](const std::string& file) {
            played_.push_back(file);
            return true;
        });
        styles_->themeChanged.connect(this, &ThemeTest::OnThemeChanged);
    }
    void OnThemeChanged(const std::string& name) { changes_.push_back(name); }

    // Filled in callback order and not emptied during a test, so a comparison sees everything
    // since SetUp.
    std::vector<std::string> cursors_, played_, changes_;
};

TEST_F(ThemeTest, TheListAndSwitching)
{
    qvtest::LogCapture log;
    ASSERT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "", true));
    ASSERT_EQ(styles_->GetThemes().size(), 3u);
    EXPECT_EQ(styles_->GetThemes()[1].title, "Second");
    EXPECT_EQ(config_->theme, "first");  // the empty name: the first theme
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* GUI Themes loaded. Total: 3"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, " * GUIStyleManager: switching to GUI Theme: \"first\""));

    EXPECT_TRUE(styles_->SetTheme("second", false));
    EXPECT_EQ(styles_->GetSoundAlias("click"), "");  // the tables are the new theme's
    EXPECT_EQ(styles_->GetSoundAlias("open"), "c.ogg");
    EXPECT_FALSE(styles_->SetTheme("Second", false));  // names match exactly
    EXPECT_EQ(config_->theme, "second");
    EXPECT_FALSE(styles_->SetTheme("gone", false));    // the file is missing: the tables stay
    // The configured name changes even when the switch fails, so it can differ from the theme
    // whose tables are in use.
    EXPECT_EQ(config_->theme, "gone");
    EXPECT_EQ(styles_->GetSoundAlias("open"), "c.ogg");
    // Four switches were tried, counting the one inside LoadThemes, but only the two that
    // succeeded raise the signal.
    EXPECT_EQ(changes_, (std::vector<std::string>{"first", "second"}));

    EXPECT_FALSE(styles_->LoadThemes("/gui/none.xml", "first", true));
    EXPECT_EQ(styles_->GetThemes().size(), 3u);  // the previous list stays
}

TEST_F(ThemeTest, ThemeFilesWithIncludesAliasesAndParameters)
{
    qvtest::LogCapture log;
    ASSERT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "first", true));
    EXPECT_EQ(styles_->GetSoundAlias("click"), "b.ogg");          // the included file came later
    EXPECT_EQ(styles_->GetFontAlias("title"), "/fonts/late.xml");  // and this one after it
    EXPECT_EQ(styles_->GetFontAlias("body"), "/fonts/one.xml");
    EXPECT_EQ(styles_->GetFontAlias("none"), "");
    // The second parameters element replaces gap, 4 becoming 6, and leaves margin from the first
    // one alone.
    EXPECT_EQ(styles_->GetParameter("gap"), "6");
    EXPECT_EQ(styles_->GetParameter("margin"), "2");
    IntrusivePtr<SceneNode> spark = styles_->GetNodeAlias("spark");
    ASSERT_TRUE(spark);
    EXPECT_FLOAT_EQ(spark->GetPosition().x, 1);
    // The first copy is still held by spark, so its address cannot be reused and different
    // pointers do mean different nodes.
    EXPECT_NE(styles_->GetNodeAlias("spark"), spark);  // a fresh copy each time
    EXPECT_FALSE(styles_->GetNodeAlias("none"));
    EXPECT_TRUE(icons_.GetIcon("warning"));
    // Two files were read but there is a single clear, ahead of the first cursor: clearing goes
    // with the theme, not with each file.
    EXPECT_EQ(cursors_, (std::vector<std::string>{"cleared", "cursor 1", "mod 2"}));
    // Comparing the whole list also shows that the missing include, the unknown element and the
    // tab styles cause no warning.
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              std::vector<std::string>{"GUIStyleManager::LoadResources: include already open, skipped: /gui/first.xml"});
    EXPECT_TRUE(log.TextsAt(LOG_LEVEL_ERROR).empty());
    // The totals count names after merging: click and gap are each defined twice but counted once.
    for (const char* line : {"* Parameters loaded: 2", "* Font aliases loaded: 2", "* Node aliases loaded: 1",
                             "* Sound aliases loaded: 1", "* GUI styles loaded: 2", "* GUIPanel styles loaded: 0"})
        EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, line)) << line;
    EXPECT_EQ(styles_->GetCurrentThemeFile(), "/gui/first.xml");
}

TEST_F(ThemeTest, StylesOfTheSameNameAreToldApartByType)
{
    ASSERT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "first", true));
    // These checks must end the test on failure, since the lines below dereference the same
    // lookups.
    ASSERT_TRUE(styles_->GetStyle("bar", 6));
    ASSERT_TRUE(styles_->GetStyle("bar", 7));
    EXPECT_EQ(styles_->GetStyle("bar", 6)->GetType(), 6);
    EXPECT_EQ(styles_->GetStyle("bar", 7)->GetType(), 7);
    EXPECT_FALSE(styles_->GetStyle("bar", 9));
    EXPECT_FALSE(styles_->GetStyle("tabs", 9));  // no reader registered for tab styles
    EXPECT_FALSE(styles_->GetStyle("Bar", 6));
}

TEST_F(ThemeTest, SoundsByAliasOrFileName)
{
    ASSERT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "first", true));
    // Capturing starts after the load, which keeps the warning about the self-include out of the
    // list compared below.
    qvtest::LogCapture log;
    EXPECT_TRUE(styles_->PlaySound("click"));
    EXPECT_TRUE(styles_->PlaySound("other.ogg"));  // a dot: a file, no alias looked up
    EXPECT_FALSE(styles_->PlaySound("nothing"));
    // An empty name fails quietly: the warning list below holds just the one for the unknown
    // alias.
    EXPECT_FALSE(styles_->PlaySound(""));
    EXPECT_EQ(played_, (std::vector<std::string>{"b.ogg", "other.ogg"}));
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              std::vector<std::string>{"GUIStyleManager::PlaySound: invalid alias name: nothing"});
}

TEST_F(ThemeTest, FindTheme)
{
    EXPECT_EQ(styles_->FindTheme(""), nullptr);  // no list yet
    ASSERT_TRUE(styles_->LoadThemes("/gui/_themes.xml", "first", true));
    // The empty name stands for the first theme, so the result can be dereferenced only once a
    // list is loaded.
    EXPECT_EQ(styles_->FindTheme("")->name, "first");
    EXPECT_EQ(styles_->FindTheme("second")->file, "/gui/second.xml");
    EXPECT_EQ(styles_->FindTheme("third"), nullptr);
}

}  // namespace
