// Icon sets: names without regard to case, later icons replacing earlier ones,
// and the elements that make no icon.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/IconManager.h"
#include "tests/support/LogCapture.h"

using guitest::DataFolder;

namespace {

TEST(Icons, NamesAreCaseInsensitiveAndIdsMayCarryAWidth)
{
    DataFolder data;
    data.Write("icons.xml", R"(<icons><icon name="Warning" fixedcolor="off"><node/><nodedisabled/></icon>
        <icon><name>Star</name><node/></icon></icons>)");
    IconManager icons;
    ASSERT_TRUE(icons.LoadIcons("/icons.xml"));
    struct Case {
        const char* id;
        const char* name;  // null: no icon
    };
    const Case cases[] = {
        {"Warning", "Warning"}, {"warning", "Warning"}, {"WARNING", "Warning"}, {"warning|24", "Warning"},
        {"star", "Star"},       {"", nullptr},          {"|24", nullptr},       {"warn", nullptr},
        {"star |2", nullptr},
    };
    for (const Case& c : cases) {
        IntrusivePtr<Icon> icon = icons.GetIcon(c.id);
        if (!c.name) {
            EXPECT_FALSE(icon) << c.id;
            continue;
        }
        ASSERT_TRUE(icon) << c.id;
        EXPECT_EQ(icon->GetName(), c.name) << c.id;
    }
    EXPECT_FALSE(icons.GetIcon("warning")->IsFixedColour());
    EXPECT_TRUE(icons.GetIcon("warning")->HasDisabledNode());
    EXPECT_TRUE(icons.GetIcon("star")->IsFixedColour());
    std::string name, parameter;
    IconManager::SplitId("warning|24|x", name, parameter);
    EXPECT_EQ(name, "warning");
    EXPECT_EQ(parameter, "24|x");
}

TEST(Icons, ALaterSetReplacesAndTheTotalCountsTheTable)
{
    DataFolder data;
    data.Write("a.xml", R"(<icons><icon name="one"><node/></icon><icon name="two"><node/></icon></icons>)");
    data.Write("b.xml", R"(<icons><icon name="TWO" fixedcolor="no"><node/></icon></icons>)");
    IconManager icons;
    qvtest::LogCapture log;
    icons.LoadIcons("/a.xml");
    icons.LoadIcons("/b.xml");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Loaded icons: /a.xml. Total: 2"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Loaded icons: /b.xml. Total: 2"));
    EXPECT_FALSE(icons.GetIcon("two")->IsFixedColour());
}

TEST(Icons, ElementsThatMakeNoIcon)
{
    DataFolder data;
    data.Write("icons.xml", R"(<icons><icon name="bare"/><icon name="nonode"><fixedcolor>1</fixedcolor></icon>
        <icon><node/></icon><other name="x"><node/></other></icons>)");
    IconManager icons;
    qvtest::LogCapture log;
    EXPECT_TRUE(icons.LoadIcons("/icons.xml"));
    EXPECT_EQ(icons.GetCount(), 0u);
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              (std::vector<std::string>{"<icon> group is empty", "Icon \"nonode\" is empty"}));
    qvtest::LogCapture missing;
    EXPECT_FALSE(icons.LoadIcons("/none.xml"));
    EXPECT_EQ(missing.TextsAt(LOG_LEVEL_ERROR), std::vector<std::string>{"Unable to load icons from file: /none.xml"});
}

}  // namespace
