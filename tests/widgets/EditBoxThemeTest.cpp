// An edit box's scroll bars from the default theme's "scrollbar" style: where
// they stand, what they hold, and the box following them.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/GUIEditBox.h"
#include "gui/IconManager.h"

namespace widgettest {
namespace {

class EditBoxBarsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(LoadDefaultTheme());
        screen_ = Open(NextFileName("editbox-bars"),
                       FixtureScreen(R"(<editbox name="box" width="200" height="52" multiline="1"/>)"), false);
        box_ = screen_->GetObjectAs<GUIEditBox>("box");
        ASSERT_TRUE(box_);
        ASSERT_TRUE(box_->GetVerticalBar() && box_->GetHorizontalBar());
    }
    static bool Shown(const GUIScrollBarPtr& bar) { return bar->GetRootComponent()->IsOwnVisible(); }
    GUIScreenPtr screen_;
    GUIEditBoxPtr box_;
};

TEST_F(EditBoxBarsTest, TenLinesShowingFourGiveAVerticalBarBesideTheBox)
{
    box_->SetText("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    box_->SetCursor(Point(0, 0), false);
    const GUIScrollBarPtr& bar = box_->GetVerticalBar();
    EXPECT_TRUE(Shown(bar));
    EXPECT_FALSE(Shown(box_->GetHorizontalBar()));
    EXPECT_EQ(7, bar->GetMaxValue());
    EXPECT_EQ(4, bar->GetPageStep());
    EXPECT_EQ(1, bar->GetArrowStep());
    EXPECT_NEAR(0.4f, bar->GetCursorFactor(), 1e-5);
    EXPECT_NEAR(52, bar->GetSize(), 1e-5);
    const Vector3 at = bar->GetRootComponent()->GetNode()->GetPosition();
    EXPECT_NEAR((bar->GetThickness() + 200) / 2 + 2, at.x, 1e-4);
    EXPECT_NEAR(0, at.y, 1e-4);
    // The bar follows the view, and the view follows the bar.
    box_->ScrollToLine(3);
    EXPECT_EQ(3, bar->GetValue());
    bar->SetValue(5);
    GUIEditBox* owner = static_cast<GUIEditBox*>(bar->GetOwner());
    ASSERT_EQ(box_.get(), owner);
    Frame({Motion(160, 120)});
    Frame({Wheel(-1)});
    // A turn backwards: one line on from the bar's value.
    EXPECT_EQ(6, box_->GetFirstVisibleLine());
    EXPECT_EQ(6, bar->GetValue());
}

TEST_F(EditBoxBarsTest, ALineWiderThanTheBoxGivesAHorizontalBarBelowIt)
{
    box_->SetText(std::string(50, 'x'));
    const GUIScrollBarPtr& bar = box_->GetHorizontalBar();
    EXPECT_TRUE(Shown(bar));
    EXPECT_FALSE(Shown(box_->GetVerticalBar()));
    // 50 cells of 6 and the 6 px margin against 200.
    EXPECT_EQ(306 - 200, bar->GetMaxValue());
    EXPECT_EQ(200, bar->GetPageStep());
    EXPECT_EQ(106, bar->GetValue()) << "the cursor at the end scrolled the view";
    const Vector3 at = bar->GetRootComponent()->GetNode()->GetPosition();
    EXPECT_NEAR((bar->GetThickness() + 52) / 2 + 2, at.y, 1e-4);
    box_->SetText("short");
    EXPECT_FALSE(Shown(bar));
    EXPECT_FLOAT_EQ(0, box_->GetHorizontalScroll());
}

// The bar's numbers are ints, the widths floats: an icon width beyond its
// bound is no width, and a text wider than the int range stops the bar there.
TEST_F(EditBoxBarsTest, TheHorizontalBarsNumbersStayInTheIntRange)
{
    WindowEnvironment::Write("bar-stars.xml", R"(<icons><icon name="star"><node><texture>/white.png</texture>
        <mesh width="8" height="8"/></node></icon></icons>)");
    ASSERT_TRUE(Singleton<IconManager>::Instance()->LoadIcons("/bar-stars.xml"));
    screen_ = Open(NextFileName("editbox-bars"),
                   FixtureScreen(R"(<editbox name="box" width="20" height="52" multiline="1" enableformat="1" enableicons="1"/>)"),
                   false);
    box_ = screen_->GetObjectAs<GUIEditBox>("box");
    ASSERT_TRUE(box_ && box_->GetHorizontalBar());
    const GUIScrollBarPtr& bar = box_->GetHorizontalBar();
    struct Case {
        const char* text;
        int32_t maximum;
    };
    // Two cells of 6, the star's 8 and the 6 px margin against 20.
    const Case cases[] = {
        {"a#{star}b", 6},      {"a#{star|1e10}b", 6}, {"a#{star|-1e40}b", 6},
        {"a#{star|inf}b", 6},  {"a#{star|nan}b", 6},  {"a#{star|40}b", 6 + 32},
        {"#{^2147483647}#{star|1000000}", INT32_MAX},
    };
    for (const Case& c : cases) {
        box_->SetText(c.text);
        EXPECT_TRUE(Shown(bar)) << c.text;
        EXPECT_EQ(c.maximum, bar->GetMaxValue()) << c.text;
        EXPECT_EQ(c.maximum, bar->GetValue()) << c.text << ": the cursor at the end scrolled the view";
    }
}

}  // namespace
}  // namespace widgettest
