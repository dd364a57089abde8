// Components and widgets that a program holds on to after their screen is
// gone: shown and hidden again, they look no further up than themselves. The
// sanitizer build turns any step into the freed tree into a failure.
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

namespace widgettest {
namespace {

// One table-driven test puts an element inside a holder component, keeps a pointer to it, removes
// all screens and then uses what it kept. A widget is switched through its own SetVisible and
// observed through its root component; a plain component is switched directly. Both must report no
// screen and no parent, and visibility that follows their own flag.
class HeldPastScreenTest : public WidgetTest {};

TEST_F(HeldPastScreenTest, ComponentsAndWidgetsOutliveTheirScreen)
{
    struct Row {
        const char* kind;
        const char* element;  // named "held", inside the component "holder"
        // The flag chooses the lookup: widgets are found as objects, the plain component as a
        // component.
        bool widget;
    };
    const Row rows[] = {
        {"a plain component",
         R"(<component><name>held</name><event><name>create</name><node><mesh width="4" height="4"/></node>)"
         R"(</event></component>)",
         false},
        {"a progress bar", R"(<progressbar name="held" style="progressbar" length="100" value="0.5"/>)", true},
        {"a list", R"(<list name="held" width="100" height="60" lineheight="20"><item>a</item></list>)", true},
        {"a grid", R"(<grid name="held" width="100" height="60" cellwidth="50" cellheight="30"/>)", true},
        {"a scroll area", R"(<scrollarea name="held" width="100" height="60"/>)", true},
        {"an edit box", R"(<editbox name="held" width="120"/>)", true},
        {"a tab strip", R"(<tabsheets name="held" style="tabsheets" width="300"><item caption="a"/></tabsheets>)",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Both pointers are declared outside the inner block because they must outlast the screen.
        GUIComponentPtr component;
        GUIBaseObjectPtr widget;
        {
            // The screen pointer lives in the inner block, so the test has dropped its own hold
            // before the manager removes the screens.
            GUIScreenPtr screen = OpenWith(std::string("<component><name>holder</name><event><name>create</name>"
                                                       "<node/></event>") +
                                           row.element + "</component>");
            if (row.widget) widget = screen->GetObject("held");
            else component = screen->GetComponent("held");
            ASSERT_TRUE(widget || component);
            // From here on the checks on the component serve both kinds of row.
            if (widget) component = widget->GetRootComponent();
            ASSERT_TRUE(component);
        }
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
        Frame({});
        Frame({});
        ASSERT_TRUE(Singleton<GUIManager>::Instance()->GetScreens().empty());
        EXPECT_FALSE(component->GetScreen());
        if (widget) {
            // Hiding comes first, so that the visible state checked at the end has been set again
            // after the screen went.
            widget->SetVisible(false);
            EXPECT_FALSE(component->IsVisible());
            widget->SetVisible(true);
            EXPECT_FALSE(widget->GetParentComponent()) << "its declaring component is gone";
        } else {
            component->SetVisible(false);
            EXPECT_FALSE(component->IsVisible());
            component->SetVisible(true);
        }
        EXPECT_TRUE(component->IsVisible()) << "its own flag is all there is";
        EXPECT_TRUE(component->IsEnabled());
        EXPECT_FALSE(component->GetParent());
    }
}

}  // namespace
}  // namespace widgettest
