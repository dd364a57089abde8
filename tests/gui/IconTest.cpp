// Icon sets: names without regard to case, later icons replacing earlier ones,
// and the elements that make no icon.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "engine/SceneNode.h"
#include "gui/IconManager.h"
#include "tests/support/LogCapture.h"

using guitest::DataFolder;

namespace {

// Writes icon XML into a temporary data folder, loads it through an IconManager and checks the
// lookups, the nodes made from ids and the log lines. The DataFolder has to exist before
// LoadIcons, because it redirects DataRoot, below which paths such as "/icons.xml" are read. A
// LogCapture is opened just before the calls whose messages are compared.
TEST(Icons, NamesAreCaseInsensitiveAndIdsMayCarryAWidth)
{
    DataFolder data;
    data.Write("icons.xml", R"(<icons><icon name="Warning" fixedcolor="off"><node><mesh width="8" height="6"/></node>
        <nodedisabled><mesh width="12" height="6"/></nodedisabled></icon>
        <icon><name>Star</name><node><mesh width="10" height="4" color="0xFFFFFF00"/></node></icon></icons>)");
    IconManager icons;
    ASSERT_TRUE(icons.LoadIcons("/icons.xml"));
    struct Case {
        const char* id;
        const char* name;  // null: no icon, and no node with the warning line
        float drawnWidth;  // of the node made for the id: a width after "|" stretches it
    };
    // For "star|2.5" the part before the bar finds the icon and 2.5 becomes the drawn width, while
    // the mesh keeps its own 10. "star |2" fails because the space stays part of the name, and
    // "warn" because a prefix is no match.
    const Case cases[] = {
        {"Warning", "Warning", 8}, {"warning", "Warning", 8}, {"WARNING", "Warning", 8}, {"warning|24", "Warning", 24},
        {"star", "Star", 10},      {"star|2.5", "Star", 2.5f}, {"", nullptr, 0},         {"|24", nullptr, 0},
        {"warn", nullptr, 0},      {"star |2", nullptr, 0},
    };
    for (const Case& c : cases) {
        IntrusivePtr<Icon> icon = icons.GetIcon(c.id);
        // Opened after GetIcon, so the single warning expected for an unknown id can come only
        // from CreateIconNode.
        qvtest::LogCapture log;
        IntrusivePtr<SceneNode> node = icons.CreateIconNode(c.id, 0xFF00FF00u, -1, 0, true);
        if (!c.name) {
            EXPECT_FALSE(icon) << c.id;
            EXPECT_FALSE(node) << c.id;
            EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING), std::vector<std::string>{std::string("Invalid Icon ID:") + c.id});
            // Without a node there is nothing to measure, and the checks below would dereference
            // null.
            continue;
        }
        ASSERT_TRUE(icon) << c.id;
        EXPECT_EQ(icon->GetName(), c.name) << c.id;
        ASSERT_TRUE(node) << c.id;
        EXPECT_FLOAT_EQ(c.drawnWidth, node->GetMesh().boundWidth) << c.id;
        EXPECT_FLOAT_EQ(icon->GetWidth(), node->GetMesh().width) << c.id << ": the icon's own width stays";
        EXPECT_TRUE(log.TextsAt(LOG_LEVEL_WARNING).empty()) << c.id;
    }
    // The text colour on an icon without fixed colours, its own on the others.
    EXPECT_EQ(0xFF00FF00u, icons.CreateIconNode("warning", 0xFF00FF00u, -1, 0, true)->GetMesh().colors[0]);
    // The star names no fixedcolor and keeps the colour of its mesh, so fixed colours are the
    // default and "off" is the exception.
    EXPECT_EQ(0xFFFFFF00u, icons.CreateIconNode("star", 0xFF00FF00u, -1, 0, true)->GetMesh().colors[0]);
    // Disabled: the disabled image (12 wide) in the text colour, or the normal image without one.
    IntrusivePtr<SceneNode> disabled = icons.CreateIconNode("warning", 0xFF0000FFu, -1, 0, false);
    EXPECT_FLOAT_EQ(12, disabled->GetMesh().width);
    EXPECT_EQ(0xFF0000FFu, disabled->GetMesh().colors[0]);
    EXPECT_FLOAT_EQ(10, icons.CreateIconNode("star", 0, -1, 0, false)->GetMesh().width);
    // A shadow: a copy in the shadow colour one pixel right and down, just behind.
    IntrusivePtr<SceneNode> shaded = icons.CreateIconNode("star|30", 0, 0, 0xFF000080u, true);
    // Fatal on failure, because the next line dereferences the first child.
    ASSERT_TRUE(shaded->HasChildren());
    IntrusivePtr<SceneNode> shadow = IntrusivePtrCast<SceneNode>(*shaded->GetChildren()->nodes.begin());
    ASSERT_TRUE(shadow);
    EXPECT_EQ(0xFF000080u, shadow->GetMesh().colors[0]);
    EXPECT_FLOAT_EQ(1, shadow->GetPosition().x);
    EXPECT_FLOAT_EQ(1, shadow->GetPosition().y);
    EXPECT_FLOAT_EQ(0.001f, shadow->GetPosition().z);
    EXPECT_FALSE(icons.CreateIconNode("star", 0, -1, 0, true)->HasChildren()) << "no shadow type, no shadow";
    EXPECT_FALSE(icons.GetIcon("warning")->IsFixedColour());
    EXPECT_TRUE(icons.GetIcon("warning")->HasDisabledNode());
    EXPECT_TRUE(icons.GetIcon("star")->IsFixedColour());
    std::string name, parameter;
    // The id is split at its first bar only; a second one stays in the parameter.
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
    // "TWO" falls on the entry "two" of the first set, so the total stays 2 instead of rising to
    // 3.
    icons.LoadIcons("/b.xml");
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Loaded icons: /a.xml. Total: 2"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Loaded icons: /b.xml. Total: 2"));
    EXPECT_FALSE(icons.GetIcon("two")->IsFixedColour());
}

TEST(Icons, ElementsThatMakeNoIcon)
{
    DataFolder data;
    // "bare" has no children and "nonode" has some but no node; each costs a warning. The icon
    // without a name and the element that is no icon are passed over without one.
    data.Write("icons.xml", R"(<icons><icon name="bare"/><icon name="nonode"><fixedcolor>1</fixedcolor></icon>
        <icon><node/></icon><other name="x"><node/></other></icons>)");
    IconManager icons;
    qvtest::LogCapture log;
    // A file that can be read counts as loaded even when it yields no icon; a missing one gives
    // false, as below.
    EXPECT_TRUE(icons.LoadIcons("/icons.xml"));
    EXPECT_EQ(icons.GetCount(), 0u);
    EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING),
              (std::vector<std::string>{"<icon> group is empty", "Icon \"nonode\" is empty"}));
    qvtest::LogCapture missing;
    EXPECT_FALSE(icons.LoadIcons("/none.xml"));
    EXPECT_EQ(missing.TextsAt(LOG_LEVEL_ERROR), std::vector<std::string>{"Unable to load icons from file: /none.xml"});
}

}  // namespace
