// The mouse cursor and its hints on the 480 × 270 window: shapes chosen by
// id, the system cursor setting, a resting finger, hints kept inside the
// window and off the cursor, and the box a hint text is drawn in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ScreenTestSupport.h"
#include "engine/SceneRepository.h"
#include "engine/Config.h"
#include "engine/GameMouse.h"

namespace screentest {
namespace {

// Drives the GUI manager's mouse through frames of the test window and checks its cursor, overlay
// and hints by node state, log lines and drawn pixels. SetUp registers a green shape as cursor 0
// and moves the pointer to (100, 100), and the tests start from there. After a change of cursor
// they run a frame before they look at the node. The mouse, the settings and the hint colours are
// reached through globals and not held by the fixture, so TearDown puts back what a test may have
// altered.
GameMouse& Mouse() { return Singleton<GUIManager>::Instance()->GetMouse(); }

// Each call makes a node of its own in one flat colour, so a test can tell by colour which
// registration is on show.
GameMouse::CursorDataPtr Shape(uint32_t colour)
{
    GameMouse::CursorDataPtr data(new GameMouse::CursorData);
    data->node = SceneNodePtr(new SceneNode);
    Mesh mesh(8, 8, -1, -1);
    mesh.SetColor(colour);
    data->node->SetMesh(mesh);
    return data;
}

// 0 stands for no cursor node; it cannot be confused with a shape, since the colours used here
// have full alpha.
uint32_t ShownColour() { return Mouse().GetCursorNode() ? Mouse().GetCursorNode()->GetMesh().colors[0] : 0; }

class MouseCursorTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Hints are the screens' texts: a screen brings the markup builder.
        GUIScreenPtr screen(new GUIScreen);
        Mouse().SetCursor(0);
        Mouse().RegisterCursor(0, Shape(0xFF00FF00u));
        // Overlay probes count from this pointer position, so moving it means moving them too.
        Frame({Motion(100, 100)});
    }
    void TearDown() override
    {
        // Without these resets a system cursor or coloured hint box would carry over into the next
        // test. The hint is cleared before the base class takes down its own set-up.
        Singleton<Config>::Instance()->systemCursor = false;
        HintBackgroundColor = HintFrameColor = 0xAA000000u;
        Mouse().SetHint("");
        WindowTest::TearDown();
    }
};

TEST_F(MouseCursorTest, TheSelectedIdShowsItsShapeAndAnUnknownIdKeepsThePrevious)
{
    EXPECT_EQ(0xFF00FF00u, ShownColour()) << "cursor 0 is selected from the start";
    EXPECT_TRUE(Mouse().GetCursorNode()->IsVisible());
    // The result says whether the id changed, not whether a shape exists: 5 has none yet, still
    // gives true, and the green shape stays until one is registered.
    EXPECT_TRUE(Mouse().SetCursor(5));
    EXPECT_FALSE(Mouse().SetCursor(5)) << "already selected";
    Frame({});
    EXPECT_EQ(5, Mouse().GetCursorId());
    EXPECT_EQ(0xFF00FF00u, ShownColour());
    Mouse().RegisterCursor(5, Shape(0xFFFF0000u));
    Frame({});
    EXPECT_EQ(0xFFFF0000u, ShownColour()) << "registered later, shown at once";
}

TEST_F(MouseCursorTest, AnOverlayRidesOnTheCursorAtTheShapesModOffset)
{
    // The cursor at window pixel (100, 100); an overlay is a clone attached to
    // the cursor node, 16 right and down by default. The shape is white: its
    // colour tints what hangs below it.
    Mouse().RegisterCursor(0, Shape(0xFFFFFFFFu));
    // Gives the cursor node's first non-empty child, or an empty pointer if there is none, which
    // the rows without an overlay expect.
    auto overlay = [] {
        const SceneNodePtr& cursor = Mouse().GetCursorNode();
        if (!cursor || !cursor->HasChildren()) return SceneNodePtr();
        for (const auto& child : cursor->GetChildren()->nodes)
            if (child) return IntrusivePtrCast<SceneNode>(child);
        return SceneNodePtr();
    };
    struct Row {
        const char* what;
        void (*act)();
        uint32_t colour;  // 0: no overlay
        Vector3 at;
    };
    // The rows run in order on one mouse. The offset (4, -6, -1) from the second row still applies
    // in the last, and there registering 7 is enough because the row before has already selected
    // it.
    const Row rows[] = {
        {"a registered overlay selected",
         [] {
             EXPECT_TRUE(Mouse().RegisterCursorMod(3, Shape(0xFFFF0000u)->node));
             EXPECT_TRUE(Mouse().SetCursorMod(3));
             EXPECT_FALSE(Mouse().SetCursorMod(3)) << "already selected";
         },
         0xFFFF0000u, Vector3(16, 16, -1)},
        {"the shape's own offset",
         [] {
             GameMouse::CursorDataPtr shape = Shape(0xFFFFFFFFu);
             shape->modOffset = Vector3(4, -6, -1);
             Mouse().RegisterCursor(0, shape);
         },
         0xFFFF0000u, Vector3(4, -6, -1)},
        {"no overlay", [] { EXPECT_TRUE(Mouse().SetCursorMod(-1)); }, 0, Vector3()},
        {"an unknown one selected", [] { EXPECT_TRUE(Mouse().SetCursorMod(7)); }, 0, Vector3()},
        {"registered later, shown at once", [] { Mouse().RegisterCursorMod(7, Shape(0xFF0000FFu)->node); },
         0xFF0000FFu, Vector3(4, -6, -1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        // The frame comes first, so the overlay examined is the one in place after the change.
        const std::vector<uint32_t> frame = DrawnFrame();
        const SceneNodePtr mod = overlay();
        if (!row.colour) {
            EXPECT_FALSE(mod);
            continue;
        }
        ASSERT_TRUE(mod);
        EXPECT_EQ(row.colour, mod->GetMesh().colors[0]);
        EXPECT_FLOAT_EQ(row.at.x, mod->GetPosition().x);
        EXPECT_FLOAT_EQ(row.at.y, mod->GetPosition().y);
        EXPECT_FLOAT_EQ(row.at.z, mod->GetPosition().z);
        EXPECT_EQ(GameMouse::kLayer, mod->GetLayer());
        const qvtest::Rgb rgb = qvtest::RgbOf(row.colour);
        // Offsets are added to the cursor's pixel as they are, with y growing downwards: (4, -6)
        // puts the overlay's probe at (104, 94).
        ExpectProbes(frame,
                     {{100 + static_cast<int>(row.at.x), 100 + static_cast<int>(row.at.y), rgb, "the overlay"},
                      {100, 100, qvtest::kWhite, "the cursor under it"}},
                     "cursor_overlay");
    }
    // TearDown does not touch the overlay selection, so it is cleared here.
    Mouse().SetCursorMod(-1);
}

TEST_F(MouseCursorTest, AHintNodeReplacedByAnotherKeepsItsKeyframes)
{
    auto animated = [] {
        SceneNodePtr node = Shape(0xFFFFFFFFu)->node;
        node->AddKeyframe(KeyframePtr(new Keyframe(500)));
        return node;
    };
    // Holding both pointers keeps the nodes alive after the mouse lets go of them, so their
    // keyframes and parent can still be read.
    const SceneNodePtr a = animated(), b = animated();
    Mouse().SetHintNode(a);
    Mouse().SetHintNode(b);
    EXPECT_EQ(b, Mouse().GetHintNode());
    EXPECT_EQ(1u, a->GetKeyframes().size()) << "the replaced hint node keeps its animation";
    EXPECT_FALSE(a->GetParent());
    // A text hint replacing a node clears the node's keyframes.
    Mouse().SetHint("text");
    EXPECT_TRUE(b->GetKeyframes().empty());
}

TEST_F(MouseCursorTest, TheSystemCursorSettingHidesTheCustomOne)
{
    Singleton<Config>::Instance()->systemCursor = true;
    Frame({});
    EXPECT_FALSE(Mouse().GetCursorNode()->IsVisible());
    Singleton<Config>::Instance()->systemCursor = false;
    Frame({});
    EXPECT_TRUE(Mouse().GetCursorNode()->IsVisible());
}

TEST_F(MouseCursorTest, ARestingFingerHidesTheCursorUntilThePointerMoves)
{
    Frame({Finger(SDL_FINGERDOWN, 100, 100)});
    // A frame without events: the finger is down but has not moved, which is the resting state.
    Frame({});
    EXPECT_TRUE(Mouse().IsTouchHidden());
    EXPECT_FALSE(Mouse().GetCursorNode()->IsVisible());
    Frame({Finger(SDL_FINGERMOTION, 150, 100)});
    EXPECT_FALSE(Mouse().IsTouchHidden());
    EXPECT_TRUE(Mouse().GetCursorNode()->IsVisible());
    // Lifts the finger so that the touch does not stay open after the test.
    Frame({Finger(SDL_FINGERUP, 150, 100)});
}

TEST_F(MouseCursorTest, InvalidShapesAndOverlaysGiveTheirErrorLines)
{
    enginetest::LogCapture log;
    // Two kinds of missing node are refused: cursor data whose node was never set, and an empty
    // node pointer.
    EXPECT_FALSE(Mouse().RegisterCursor(1, GameMouse::CursorDataPtr(new GameMouse::CursorData)));
    EXPECT_FALSE(Mouse().RegisterCursorMod(2, SceneNodePtr()));
    EXPECT_EQ(1, log.Count("Unable to register cursor 1: invalid data."));
    EXPECT_EQ(1, log.Count("Unable to register cursor mod: 2: invalid node."));
}

TEST_F(MouseCursorTest, AHintStaysInsideTheWindowAndOffTheCursor)
{
    // The cursor 3 px from the right edge: the box ends at the edge.
    Frame({Motion(477, 100)});
    Mouse().SetHint("abc");
    const Vector2 size = Mouse().GetHintSize();
    // Three characters in cells 6 pixels wide.
    EXPECT_FLOAT_EQ(18.0f, size.x);
    const float w = size.x + HintPadding.x;
    const Vector3 cursor = Mouse().GetRootNode()->GetPosition();
    // The hint node's position is relative to the root node, which sits at the cursor, so the
    // cursor's x (477 - 240 = 237) is taken off the window's right edge at 240. The final 6 is the
    // hint offset's x.
    EXPECT_FLOAT_EQ(240.0f - w - cursor.x + 6.0f, Mouse().GetHintNode()->GetPosition().x);
    // Near the bottom edge the box would cover the cursor: it goes above it.
    Frame({Motion(100, 265)});
    const Vector3 low = Mouse().GetRootNode()->GetPosition();
    const float h = size.y + HintPadding.y + 10;
    // The cursor's y cancels out, leaving 6 - h: above the cursor, the hint's place depends on the
    // box height alone. The size measured earlier still holds because the text is the same.
    EXPECT_FLOAT_EQ(low.y - h - 10 - low.y + 16.0f, Mouse().GetHintNode()->GetPosition().y);
}

TEST_F(MouseCursorTest, AnEmptyHintHasNoBox)
{
    Mouse().SetHint("");
    // An empty text still leaves a hint node; it just has nothing below it.
    ASSERT_TRUE(Mouse().GetHintNode());
    EXPECT_FALSE(Mouse().GetHintNode()->HasChildren());
}

TEST_F(MouseCursorTest, TheHintBoxIsDrawnAroundItsText)
{
    // Set before the hint is made, so the box has these colours from the start. Both are opaque,
    // so the probes can compare exact values.
    HintBackgroundColor = 0xFF0000FFu;
    HintFrameColor = 0xFFFF0000u;
    Frame({Motion(100, 100)});
    Mouse().SetHint("abc");
    // The cursor at scene (-140, -35); the box's content at the cursor plus
    // twice the hint offset (6, 16): x -128..-110; the padding 6 and 5 around it.
    const Vector2 size = Mouse().GetHintSize();
    // Gives left 112 and top 132. With a text 18 wide, the right padding is probed at x 133 and
    // the outside at x 100.
    const int left = 240 - 140 + 12, top = 135 - 35 + 32;
    const std::vector<uint32_t> frame = DrawnFrame();
    ExpectProbes(frame,
                 {{left + 3, top + 4, {255, 255, 255}, "the text"},
                  {left - 3, top + 4, {0, 0, 255}, "the background's padding"},
                  {left + static_cast<int>(size.x) + 3, top + 4, {0, 0, 255}, "the padding on the right"},
                  {left - 12, top + 4, {0, 0, 0}, "outside"}},
                 "hint_box");
    // The one-pixel edges half the padding out, centred on a pixel border:
    // the renderer may put them on either side of it.
    auto redNear = [&frame](int x, int y) {
        // Looks at three neighbouring pixels of one row: for the left edge at x 106 these are 105
        // to 107. A wrong coordinate past the frame's end makes at() throw instead of reading
        // stray memory.
        for (int dx = -1; dx <= 1; ++dx)
            if (frame.at(static_cast<size_t>(y) * kWidth + x + dx) == 0xFFFF0000u) return true;
        return false;
    };
    EXPECT_TRUE(redNear(left - 6, top + 4)) << "the left edge";
    EXPECT_TRUE(redNear(left + static_cast<int>(size.x) + 6, top + 4)) << "the right edge";
}

TEST_F(MouseCursorTest, ComponentsChooseTheCursorAndTheHint)
{
    GUIScreenPtr screen = Open(
        "cursors.xml",
        R"(<screen><rootcomponent><event><name>create</name><node><mesh width="1" height="1"/></node></event>
          <component><name>link</name><width>40</width><height>40</height><cursor>1</cursor><hint>Hello</hint>
            <event><name>create</name><node><mesh width="40" height="40"/></node></event></component>
        </rootcomponent></screen>)");
    Frame({Motion(240, 135)});
    // This test registers no shape for cursor 1; it is the selected id that must follow the
    // component under the pointer, and fall back to 0 once the pointer leaves.
    EXPECT_EQ(1, Mouse().GetCursorId());
    EXPECT_EQ("Hello", Singleton<GUIManager>::Instance()->GetHintText());
    Frame({Motion(20, 20)});
    EXPECT_EQ(0, Mouse().GetCursorId());
    EXPECT_EQ("", Singleton<GUIManager>::Instance()->GetHintText());
}

TEST_F(MouseCursorTest, TheShippedThemeRegistersItsFourCursors)
{
    // If the variable is unset, the path is taken from the current directory. The text is then
    // copied into the test environment, where the repository loads it by name.
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/data_launcher/gui/default/theme.xml");
    std::stringstream text;
    text << in.rdbuf();
    WindowEnvironment::Write("shipped-theme.xml", text.str());
    IntrusivePtr<XMLElement> theme = Singleton<SceneRepository>::Instance()->GetXML("/shipped-theme.xml");
    ASSERT_TRUE(theme);
    int registered = 0;
    // Counts a cursor element only if its registration succeeds, so one that is refused lowers the
    // total.
    for (const XMLElement::Child& child : theme->GetChildren())
        if (child.first == "cursor" && Mouse().RegisterCursor(*child.second)) ++registered;
    EXPECT_EQ(4, registered);
    // Each selected cursor must give a node after one frame, and a node built from markup must end
    // up on the cursor layer.
    for (int32_t id = 1; id <= 3; ++id) {
        Mouse().SetCursor(id);
        Frame({});
        ASSERT_TRUE(Mouse().GetCursorNode());
        EXPECT_EQ(GameMouse::kLayer, Mouse().GetCursorNode()->GetLayer()) << id;
    }
}

}  // namespace
}  // namespace screentest
