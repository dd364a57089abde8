// A component's looks drawn: its create, hover and pressed visuals, a caption
// shrunk to its box, and the debug overlay's GUI counts. The window is
// 480 × 270; the scene's origin is pixel (240, 135).
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "engine/Config.h"

namespace screentest {
namespace {

// Opens small GUI screens written as inline XML, gives them pointer events or new captions, and
// checks the outcome in drawn pixels, in the caption node's scale and bounds, or in the debug
// overlay's text. A probe is a window pixel with the colour expected there, so its position
// follows from a box's size and its offset from the window's centre. Steps within a test build on
// each other: a later frame or caption starts from the state the earlier one left.
const enginetest::Rgb kBlack{0, 0, 0};
const enginetest::Rgb kWhite{255, 255, 255};

// The colour text is alpha, red, green, blue: "0xFF0000FF" is probed as blue. The 60 × 40 quad
// around pixel (240, 135) covers x 210 to 270 and y 115 to 155, so (215, 120) lies inside it and
// (275, 135) outside.
std::string Look(const char* event, const char* colour)
{
    return std::string("<event><name>") + event + "</name><node><texture>/white.png</texture><mesh width=\"60\" "
           "height=\"40\" color=\"" + colour + "\" colorappliestochild=\"0\"/></node></event>";
}

class ComponentLookTest : public WindowTest {};

TEST_F(ComponentLookTest, CreateHoverAndPressedLooks)
{
    Open("looks.xml", "<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" height=\"1\"/></node>"
                      "</event><component><name>b</name><width>60</width><height>40</height>" +
                          Look("create", "0xFF0000FF") + Look("mousein", "0xFF00FF00") +
                          Look("mouseleftpressed", "0xFFFF0000") + Look("mouseout", "0xFF0000FF") +
                          "</component>"
                          // Its caption raises "change" at the load: the change look shows.
                          "<component><name>captioned</name><caption font=\"0\">x</caption>"
                          "<event><name>create</name><node><texture>/white.png</texture><mesh width=\"40\" "
                          "height=\"40\" color=\"0xFF0000FF\"/><position><x>-160</x></position></node></event>"
                          "<event><name>change</name><node><texture>/white.png</texture><mesh width=\"40\" "
                          "height=\"40\" color=\"0xFFFFFF00\"/><position><x>-160</x></position></node></event>"
                          "</component></rootcomponent></screen>");
    // The box is centred on x 240 - 160 = 80 and covers 60 to 100 by 115 to 155. The probe (95,
    // 150) is near its lower right corner, clear of the one-letter caption; blue there would mean
    // the create look was still showing.
    ExpectProbes(DrawnFrame(), {{80 + 15, 135 + 15, {255, 255, 0}, "the change look, off its caption"}},
                 "look_changed_at_load");
    struct Row {
        std::vector<SDL_Event> events;
        enginetest::Rgb colour;
        const char* frame;
    };
    // The order matters: the press has no motion of its own and relies on the pointer resting at
    // the centre since the hover row. The first and last rows are both blue for different reasons,
    // the create look before any hover and the mouseout look after it.
    for (const Row& row : {Row{{Motion(10, 10)}, {0, 0, 255}, "look_create"}, Row{{Motion(240, 135)}, {0, 255, 0}, "look_hover"},
                           Row{{Button(true)}, {255, 0, 0}, "look_pressed"}, Row{{Button(false), Motion(10, 10)}, {0, 0, 255}, "look_out"}}) {
        ExpectProbes(DrawnFrame(row.events),
                     {{240, 135, row.colour, "the centre"}, {215, 120, row.colour, "near the top-left corner"},
                      {275, 135, kBlack, "beside the box"}},
                     row.frame);
    }
}

TEST_F(ComponentLookTest, ACaptionWiderThanItsBoxIsShrunkAndALaterOneThatFitsIsNot)
{
    // 20 cells of 6 × 10 in a 60 × 20 box without wrap: scaled by 0.5 to 60 × 5.
    GUIScreenPtr screen =
        Open("caption.xml", "<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" height=\"1\"/>"
                            "</node></event><component><name>c</name><caption w=\"60\" h=\"20\" wrap=\"0\" font=\"0\" "
                            "color=\"0xFFFFFFFF\">aaaaaaaaaaaaaaaaaaaa</caption><event><name>create</name><node>"
                            "<mesh width=\"1\" height=\"1\"/></node></event></component></rootcomponent></screen>");
    GUIComponentPtr c = screen->GetComponent("c");
    ASSERT_TRUE(c && c->GetCaptionNode());
    EXPECT_FLOAT_EQ(0.5f, c->GetCaptionNode()->GetScale().x);
    // Unscaled, 20 × 6 = 120 pixels around x 240 would reach from 180 to 300 and cover 275; at
    // half scale the text ends at 270.
    ExpectProbes(DrawnFrame(), {{215, 135, kWhite, "inside the shrunk text"}, {260, 135, kWhite, "its right part"},
                                {275, 135, kBlack, "where the unshrunk text would go on"},
                                {240, 142, kBlack, "below the halved height"}},
                 "caption_shrunk");
    // Four cells take 24 of the 60 pixels, so nothing needs shrinking and the scale must return to
    // 1.
    c->SetCaption("aaaa");
    EXPECT_FLOAT_EQ(1.0f, c->GetCaptionNode()->GetScale().x) << "the fit belonged to the earlier caption";

    // With wrap on (the default for such a box) the text is wrapped, not scaled.
    c->GetTextStyle().wrap = true;
    // The flag is set first so that this text is laid out with it. A word is 7 × 6 = 42 pixels and
    // fits; two with their space are 90 and do not, so each word gets its own line.
    c->SetCaption("aaaaaaa aaaaaaa aaaaaaa");
    EXPECT_FLOAT_EQ(1.0f, c->GetCaptionNode()->GetScale().x);
    Vector2 lt, rb;
    c->GetCaptionNode()->GetBounds(lt, rb, true, false);
    EXPECT_LE(rb.x - lt.x, 60.0f) << "each line fits the box";
    EXPECT_GE(rb.y - lt.y, 20.0f) << "on more than one line";
}

TEST_F(ComponentLookTest, TheDebugOverlayCountsScreensAndComponents)
{
    Open("counted.xml", "<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" height=\"1\"/></node>"
                        "</event><component><name>a</name></component><component><name>b</name></component>"
                        "</rootcomponent></screen>");
    enginetest::LogCapture log;
    // No font writes the overlay here: its text goes to the log.
    const SceneGraph::OverlayTextHook onScreen =
        SceneGraph::SetOverlayTextHook([](const std::string&, SceneNode&, uint32_t, int32_t, uint32_t) { return false; });
    Singleton<Config>::Instance()->debugInfo = true;
    Frame({}, 1000);
    Singleton<Config>::Instance()->debugInfo = false;
    // The hook is static and would stay in force for later tests, so the one that was replaced is
    // put back.
    SceneGraph::SetOverlayTextHook(onScreen);
    // The three components are the root, a and b: the root is counted too.
    EXPECT_EQ(1, log.Count("scr: 1/1, gui: 3,")) << (log.Texts().empty() ? "" : log.Texts().back());
}

}  // namespace
}  // namespace screentest
