// Screens and components read from their files: hit areas, layers, the root,
// closing through the destroy visual, the format's tables, and the lines a
// broken file gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScreenTestSupport.h"
#include "gui/TextStyle.h"

namespace screentest {
namespace {

// A create visual of one unit, spliced as text into components whose look does not matter to the
// test. It also serves as the root's own visual in ScreenXml.
const char* const kRootVisual = "<event><name>create</name><node><mesh width=\"1\" height=\"1\"/></node></event>";

// The head goes in front of the root component, so it takes elements of the screen itself such as
// hit areas, a layer or a name. The root text follows the root's name and create visual, so it can
// hold child components, includes or further events of the root.
std::string ScreenXml(const std::string& head, const std::string& root)
{
    return "<screen>" + head + "<rootcomponent><name>root</name>" + kRootVisual + root + "</rootcomponent></screen>";
}

// The size is written twice, as the component's width and height and as its mesh, so that the area
// the pointer meets and the drawn quad agree. The extra text lands inside the component after its
// event; no position is given.
std::string Box(const std::string& name, int w, int h, const std::string& extra = "")
{
    return "<component><name>" + name + "</name><width>" + std::to_string(w) + "</width><height>" +
           std::to_string(h) + "</height><event><name>create</name><node><mesh width=\"" + std::to_string(w) +
           "\" height=\"" + std::to_string(h) + "\"/></node></event>" + extra + "</component>";
}

class ScreenFileTest : public WindowTest {};

// The box covers the whole 160 × 120 window, so when the pointer raises nothing, the hit areas are
// the cause and not a gap in the component.
TEST_F(ScreenFileTest, PointerInputComesOnlyInsideTheHitAreas)
{
    // The second rectangle is written with its corners swapped.
    GUIScreenPtr screen = Open("areas.xml", ScreenXml("<hitarea><lefttop><x>-70</x><y>-50</y></lefttop>"
                                                      "<rightbottom><x>-30</x><y>-10</y></rightbottom></hitarea>"
                                                      "<hitarea><topleft><x>70</x><y>50</y></topleft>"
                                                      "<bottomright><x>30</x><y>10</y></bottomright></hitarea>",
                                                      Box("all", 160, 120)));
    struct Point {
        float x, y;
        bool inside;
    };
    // The borders belong to the area: both written corners of each rectangle count as inside. One
    // unit past the left border, at -71, is outside, and so is 70.5, which would pass as 70 if the
    // coordinates were cut to integers before the comparison.
    for (const Point& p : {Point{-70, -50, true}, Point{-30, -10, true}, Point{-50, -30, true}, Point{-71, -30, false},
                           Point{0, 0, false}, Point{50, 30, true}, Point{30, 10, true}, Point{70.5f, 30, false}})
        EXPECT_EQ(p.inside, screen->IsInHitArea(Vector2(p.x, p.y))) << p.x << "," << p.y;
    // Window pixel (80, 60) is scene point (0, 0), which lies between the two rectangles.
    Frame({Motion(80, 60)});
    EXPECT_TRUE(RaisedEvents().empty()) << "outside both areas";
    // Pixel (130, 90) becomes (50, 30), the middle of the second rectangle.
    Frame({Motion(130, 90)});
    ASSERT_FALSE(RaisedEvents().empty());
    EXPECT_EQ(kEventMouseIn, RaisedEvents()[0].id);
}

// Both points lie close to a corner: (-79, 59) is asked directly, and pixel (2, 2), scene point
// (-78, -58), goes through the input path.
TEST_F(ScreenFileTest, AScreenWithoutHitAreasTakesTheWholeWindow)
{
    GUIScreenPtr screen = Open("whole.xml", ScreenXml("", Box("all", 160, 120)));
    EXPECT_TRUE(screen->IsInHitArea(Vector2(-79, 59)));
    Frame({Motion(2, 2)});
    ASSERT_FALSE(RaisedEvents().empty());
    EXPECT_EQ(kEventMouseIn, RaisedEvents()[0].id);
}

// With layers 0 and 3 taken, the screen without a layer gets 4: the place above the highest one,
// not the gap at 1. The order of opening matters, since the free layer depends on the screens that
// are already there.
TEST_F(ScreenFileTest, AScreenWithoutLayerTakesTheFreeOne)
{
    GUIScreenPtr zero = Open("layer0.xml", ScreenXml("<layer>0</layer>", ""));
    // The head puts an empty root component in front of the layer, so the layer must still be read
    // when it follows a root.
    GUIScreenPtr three = Open("layer3.xml", ScreenXml("<rootcomponent/><layer>3</layer>", ""));
    GUIScreenPtr free = Open("free.xml", ScreenXml("<name>free</name>", Box("b", 10, 10)));
    EXPECT_EQ(0, zero->GetLayer());
    EXPECT_EQ(3, three->GetLayer());
    EXPECT_EQ(4, free->GetLayer());
    // The visuals are played on the screen's layer.
    EXPECT_EQ(4, free->GetComponent("b")->GetNode()->GetLayer());
    EXPECT_EQ(free.get(), Singleton<GUIManager>::Instance()->FindScreen("free").get());
}

// The box sits in the second root, so an empty child list shows that the second root was neither
// loaded nor merged into the first.
TEST_F(ScreenFileTest, OnlyTheFirstRootComponentIsLoaded)
{
    WindowEnvironment::Write("tworoots.xml", "<screen><rootcomponent><name>first</name>" + std::string(kRootVisual) +
                                                 "</rootcomponent><rootcomponent><name>second</name>" + kRootVisual +
                                                 Box("b", 4, 4) + "</rootcomponent></screen>");
    GUIScreenPtr screen(new GUIScreen);
    ASSERT_TRUE(screen->Start("/tworoots.xml"));
    EXPECT_EQ("first", screen->GetRoot()->GetName());
    EXPECT_TRUE(screen->GetRoot()->GetChildren().empty());
}

TEST_F(ScreenFileTest, BrokenFilesGiveTheirLinesAndNoCrash)
{
    enginetest::LogCapture log;
    GUIScreenPtr missing(new GUIScreen);
    EXPECT_FALSE(missing->Start("/nowhere.xml"));
    // A file that cannot be opened fails without the format line; that line is for a file that was
    // read but has no root component, as in the next step.
    EXPECT_EQ(0, log.Count("incorrect format"));

    WindowEnvironment::Write("noroot.xml", "<screen><name>x</name></screen>");
    GUIScreenPtr noRoot(new GUIScreen);
    EXPECT_FALSE(noRoot->Start("/noroot.xml"));
    EXPECT_EQ(1, log.Count("/noroot.xml: incorrect format"));

    // A component file that includes itself through another, and one that is not there.
    WindowEnvironment::Write("loop_a.xml", "<component><name>a</name>" + std::string(kRootVisual) +
                                               "<include file=\"/loop_b.xml\"/></component>");
    WindowEnvironment::Write("loop_b.xml", "<component><name>b</name>" + std::string(kRootVisual) +
                                               "<include file=\"/loop_a.xml\"/></component>");
    // The includes run root, loop_a, loop_b and then loop_a again, where the chain is cut.
    // Component a therefore holds b, and b stays without children, while the screen as a whole
    // still loads.
    GUIScreenPtr screen = Open("broken.xml", ScreenXml("", "<include file=\"/missing.xml\"/><include file=\"/loop_a.xml\"/>"
                                                           "<component><name>c</name><caption font=\"4\">x</caption>" +
                                                               std::string(kRootVisual) + "</component>"));
    EXPECT_EQ(1, log.Count("Unable to load GUIComponent from /missing.xml"));
    EXPECT_EQ(1, log.Count("Unable to load GUIComponent from /loop_a.xml: the file includes itself"));
    // At least one line is asked for, not an exact number, unlike the checks around it.
    EXPECT_LE(1, log.Count("GUIComponent::SetCaption: font not found: 4"));
    ASSERT_TRUE(screen->GetComponent("a"));
    ASSERT_TRUE(screen->GetComponent("b"));
    EXPECT_TRUE(screen->GetComponent("b")->GetChildren().empty()) << "the inner include gave no component";
    EXPECT_FALSE(screen->GetComponent("nobody"));
    // The failed lookup on the line before wrote this message. GetObject reports the same name
    // with a text of its own, so the two counts do not mix.
    EXPECT_EQ(1, log.Count("/broken.xml: component not found: nobody"));
    EXPECT_FALSE(screen->GetObject("nobody"));
    EXPECT_EQ(1, log.Count("GUIBaseObject not found: nobody"));
}

int closes = 0;
// Starts with the value the test does not want, so a false can only come from a run of CountClose.
bool listedAtClose = true;
void CountClose(const GUIScreenPtr& screen)
{
    ++closes;
    listedAtClose = Singleton<GUIManager>::Instance()->GetScreen(screen->GetId()).get() != nullptr;
}
// Adds 100 to the shared counter, so a call of the replaced callback would give 101 or 100 where
// the test expects 1.
void WrongClose(const GUIScreenPtr&) { closes += 100; }

// The root's destroy visual lives 200 ms, and the screen has to stay listed that long. The test's
// own pointer keeps the screen usable after the manager has dropped it, which the later GetId
// calls need.
TEST_F(ScreenFileTest, CloseKeepsTheScreenUntilTheDestroyVisualsNodeDies)
{
    closes = 0;
    GUIScreenPtr screen = Open("closing.xml", ScreenXml("", "<event><name>destroy</name><node><mesh width=\"1\" "
                                                            "height=\"1\"/><lifetime>200</lifetime></node></event>" +
                                                                Box("b", 10, 10)));
    screen->Close(&WrongClose);
    // A second Close replaces the callback but does not start the destruction again: the destroy
    // events counted below stay at one for each component.
    screen->Close(&CountClose);
    EXPECT_FALSE(screen->GetComponent("b")->IsEnabled()) << "destroy disables the tree";
    // The destroy callbacks of the root and of its child each ran, once.
    auto destroys = [](const char* component) {
        return std::count_if(RaisedEvents().begin(), RaisedEvents().end(), [component](const Raised& e) {
            return e.id == kEventDestroy && e.component == component;
        });
    };
    EXPECT_EQ(1, destroys("root"));
    EXPECT_EQ(1, destroys("b"));
    // 100 of the 200 ms have passed, so the screen is still listed and nothing was called.
    Frame({}, 100);
    EXPECT_TRUE(Singleton<GUIManager>::Instance()->GetScreen(screen->GetId()));
    EXPECT_EQ(0, closes);
    // The total is now 250 ms, past the lifetime. The removal is checked after one more frame.
    Frame({}, 150);
    Frame({}, 10);
    EXPECT_FALSE(Singleton<GUIManager>::Instance()->GetScreen(screen->GetId()));
    EXPECT_EQ(1, closes);
    EXPECT_FALSE(listedAtClose) << "the callback runs after the removal";
    // A frame after the removal shows that neither the close callback nor the destroy events come
    // a second time.
    Frame({}, 10);
    EXPECT_EQ(1, closes);
    EXPECT_EQ(1, destroys("root"));
    EXPECT_EQ(1, destroys("b"));
}

// Closing waits for the node of the destroy visual to die. Without that visual there is nothing to
// wait for, so even 5000 ms later the screen is listed and the callback has not run.
TEST_F(ScreenFileTest, ARootWithoutDestroyVisualNeverCloses)
{
    closes = 0;
    GUIScreenPtr screen = Open("stays.xml", ScreenXml("", ""));
    screen->Close(&CountClose);
    Frame({}, 5000);
    EXPECT_TRUE(Singleton<GUIManager>::Instance()->GetScreen(screen->GetId()));
    EXPECT_EQ(0, closes);
}

TEST_F(ScreenFileTest, TheFormatsTablesAndFlags)
{
    // One file mixes the two ways of writing a value: type 3 and align 7 as numbers, button and
    // right as words. The child is nested in a disabled parent, yet it is found by name from the
    // screen.
    GUIScreenPtr screen = Open(
        "format.xml",
        ScreenXml("", "<component><name>parent</name><enabled>0</enabled>" + std::string(kRootVisual) +
                          Box("child", 4, 4, "<type>3</type><align>7</align><tag>-5</tag><cursor>2</cursor>"
                                             "<parameters a=\"1\" b=\"2\"/><parameters a=\"3\"/>") +
                          "</component>" + Box("typed", 4, 4, "<type>Button</type><horizontalalign>right</horizontalalign>") +
                          Box("plain", 4, 4, "<type>button</type><verticalalign>4</verticalalign>")));
    GUIComponentPtr child = screen->GetComponent("child"), typed = screen->GetComponent("typed"),
                    plain = screen->GetComponent("plain");
    EXPECT_EQ(kComponentEditBox, child->GetType());
    // Type words are matched with their case: Button gives -1, while button in the next component
    // gives the button type.
    EXPECT_EQ(-1, typed->GetType());
    EXPECT_EQ(kComponentButton, plain->GetType());
    EXPECT_EQ(kAlignCenter, child->GetTextStyle().horizontalAlign);
    EXPECT_EQ(kAlignRight, typed->GetTextStyle().horizontalAlign);
    EXPECT_EQ(kAlignBottom, plain->GetTextStyle().verticalAlign);
    EXPECT_EQ(-5, child->GetTag());
    EXPECT_EQ(2, child->GetCursor());
    // Two parameters elements add up to one table. The later a=3 overwrites a=1, and b=2 from the
    // first element stays.
    EXPECT_EQ("3", child->GetParameter("a"));
    EXPECT_EQ("2", child->GetParameter("b"));
    // The own flag is kept apart from the effective one, which also depends on the parents.
    EXPECT_TRUE(child->IsOwnEnabled());
    EXPECT_FALSE(child->IsEnabled()) << "the parent is disabled";
    EXPECT_TRUE(child->HasEventData("onshow")) << "the create visual stands in for the show visual";
}

TEST(TextStyleTest, AWidthWithoutHeightGivesTheTallBoxAndWrap)
{
    struct Case {
        const char* w;
        const char* h;
        const char* wrap;
        float height;
        bool wraps;
    };
    // A null entry leaves the attribute out. With width 200 and height 20 wrapping is on unless
    // wrap is 0, but at width 8 it stays off even with wrap 1. A height of 4 is treated like a
    // missing one and gives 1000.
    for (const Case& c : {Case{"50", nullptr, nullptr, 1000.0f, true}, Case{"200", "20", nullptr, 20.0f, true},
                          Case{"200", "20", "0", 20.0f, false}, Case{"8", "20", "1", 20.0f, false},
                          Case{"200", "4", "1", 1000.0f, true}}) {
        // A fresh element and a fresh style for each row, so no attribute or value carries over
        // from the row before.
        IntrusivePtr<XMLElement> e(new XMLElement);
        e->SetAttribute("w", c.w);
        if (c.h) e->SetAttribute("h", c.h);
        if (c.wrap) e->SetAttribute("wrap", c.wrap);
        TextStyle style;
        ReadTextStyle(style, *e);
        EXPECT_FLOAT_EQ(c.height, style.boxHeight) << c.w << " " << (c.h ? c.h : "-");
        EXPECT_EQ(c.wraps, style.wrap) << c.w << " " << (c.h ? c.h : "-");
    }
}

TEST(TextStyleTest, TheShadowTurnsOnWithAVisibleShadowColour)
{
    IntrusivePtr<XMLElement> e(new XMLElement);
    e->SetAttribute("shadowcolor", "0x80102030");
    e->SetAttribute("color", "notacolour");
    TextStyle style;
    ReadTextStyle(style, *e);
    EXPECT_EQ(0, style.shadowType);
    EXPECT_EQ(0x80102030u, style.shadowColor);
    // A colour text that cannot be read leaves opaque white.
    EXPECT_EQ(0xFFFFFFFFu, style.color);
    // The first style already has its shadow on, so the fully transparent colour, with alpha 00 in
    // the top byte, is read into a new one.
    TextStyle clear;
    e->SetAttribute("shadowcolor", "0x00FFFFFF");
    ReadTextStyle(clear, *e);
    EXPECT_EQ(-1, clear.shadowType);
}

TEST(GUIEventTest, NamesBindByPosition)
{
    EXPECT_EQ(18, GUIEventId("mousewheelfront"));
    EXPECT_EQ(19, GUIEventId("mousewheelback"));
    EXPECT_EQ(20, GUIEventId("close"));
    EXPECT_EQ(21, GUIEventId("beforeswitch"));
    EXPECT_EQ(24, GUIEventId("startdrag"));
    EXPECT_EQ(25, GUIEventId(""));
    // Names are matched with their case: Click is not found and gives 0, which is therefore no
    // usable event id, while click gives 1.
    EXPECT_EQ(0, GUIEventId("Click"));
    EXPECT_EQ(1, GUIEventId("click"));
}

}  // namespace
}  // namespace screentest
