// Text, icons and panels drawn by the scene graph on a headless 128 × 96 window
// (scene origin at its centre, pixel 64, 48), checked by probes whose colours
// follow from the build: glyph cells of a white texture take the text colour,
// shadows their own colour behind, line backgrounds span the block, panel
// parts sit at the box's edges. A case whose probes fail saves its frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/Core.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "gui/Font.h"
#include "gui/GUIPanel.h"
#include "gui/IconManager.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/PixelProbes.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

class TextEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        clock_ = new qvtest::ScopedFakePerformanceClock;
        folder_ = new enginetest::ScratchFolder;
        ForcedScreenWidth = kWidth;
        ForcedScreenHeight = kHeight;
        started_ = Singleton<SceneGraph>::Instance()->IsStarted();
        using enginetest::WritePng;
        WritePng(folder_->DataFile("white.png"), 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
        WritePng(folder_->DataFile("red.png"), 8, 8, std::vector<uint32_t>(64, 0xFFFF0000u));
        WritePng(folder_->DataFile("green.png"), 8, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
        // A corner sample: white, its last row yellow.
        std::vector<uint32_t> corner(64, 0xFFFFFFFFu);
        for (int x = 0; x < 8; ++x) corner[56 + x] = 0xFFFFFF00u;
        WritePng(folder_->DataFile("corner.png"), 8, 8, corner);
        // Glyph cells 6 × 10 at the texture's origin, every byte from 32 to 126.
        std::string xml = "<font height=\"10\"><texture>/white.png</texture>";
        for (int id = 32; id < 127; ++id)
            xml += "<character id=\"" + std::to_string(id) + "\" width=\"6\" height=\"10\"/>";
        std::ofstream(folder_->DataFile("cells.xml")) << xml << "</font>";
        std::ofstream(folder_->DataFile("language/english-1252.xml")) << "<hierarchy><font1>/cells.xml</font1></hierarchy>";
        std::ofstream(folder_->DataFile("icons.xml"))
            << "<icons><icon name=\"dot\" fixedcolor=\"off\"><node><texture>/white.png</texture>"
               "<mesh width=\"8\" height=\"8\"/></node></icon></icons>";
    }
    void TearDown() override
    {
        delete folder_;
        delete clock_;
    }
    static bool Started() { return started_; }

private:
    static inline qvtest::ScopedFakePerformanceClock* clock_ = nullptr;
    static inline enginetest::ScratchFolder* folder_ = nullptr;
    static inline bool started_ = false;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextEnvironment);

using qvtest::ExpectProbes;
using qvtest::Probe;

using qvtest::kBlack;
using qvtest::kBlue;
using qvtest::kGreen;
using qvtest::kRed;
using qvtest::kWhite;
using qvtest::kYellow;

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TextEnvironment::Started()) << "the scene graph's window did not start";
        font_ = IntrusivePtr<Font>(new Font("/cells.xml", 0));
        root_ = IntrusivePtr<SceneNode>(new SceneNode);
    }
    void TearDown() override { Graph().RemoveNode(root_.get(), true, true, false); }

    static SceneGraph& Graph() { return *Singleton<SceneGraph>::Instance(); }

    qvtest::Image Frame()
    {
        Graph().AddNode(root_.get(), true, true);
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
        Graph().Update();
        return qvtest::DrawFrame(Graph());
    }

    IntrusivePtr<Font> font_;
    IntrusivePtr<SceneNode> root_;
};

TEST_F(TextRenderTest, ColourCodesPenCodesAndShadows)
{
    // "a" at x 0-5, the pen moved to 12, "b" green at 12-17, the colour back,
    // "c" red with a blue shadow one pixel right and down at 18-23.
    font_->CreateMarkupLineNode("a#{^12}#{!0xFF00FF00}b#{!}#{~0}c", *root_, 0xFFFF0000u, -1, 0xFF0000FFu, true);
    ExpectProbes(Frame(),
                 {{66, 52, kRed, "a"},
                  {70, 52, kBlack, "the gap before the pen code's x"},
                  {78, 52, kGreen, "b after a colour code"},
                  {84, 52, kRed, "c after the colour is restored"},
                  {88, 58, kBlue, "c's shadow, one pixel right and down"},
                  {64, 59, kBlack, "below the line"}},
                 "colour_pen_shadow");
}

TEST_F(TextRenderTest, IconsFollowTheTextColourAndAdvanceThePen)
{
    Singleton<IconManager>::Instance()->LoadIcons("/icons.xml");
    font_->CreateMarkupLineNode("#{!0xFF00FF00}#{dot}a", *root_, 0xFFFF0000u, -1, 0, true);
    // The icon: 8 × 8, its left edge at the pen, centred on half the line height.
    ExpectProbes(Frame(),
                 {{68, 53, kGreen, "the icon in the text colour"},
                  {74, 52, kGreen, "a after the icon's width"},
                  {68, 46, kBlack, "above the icon"}},
                 "icon");
}

TEST_F(TextRenderTest, BlockBackgroundsAlignmentAndSharedRows)
{
    // The language gives slot 0 the cell font; the block builder takes it from there.
    ASSERT_TRUE(Singleton<LocaleManager>::Instance()->GetFont(0));
    EXPECT_FALSE(CreateMarkupTextNode("", *root_, 0, 0xFFFF0000u, -1, 0));
    // Widths 30 and 12; the block is 32 wide. Line one lies on a blue bar,
    // line two is right-aligned, line three shares line two's row on the left.
    ASSERT_TRUE(CreateMarkupTextNode("#[!0xFF0000FF]aaaaa\n#[*2]bb\n#[^]#{!0xFF00FF00}c", *root_, 0, 0xFFFF0000u, -1, 0));
    ExpectProbes(Frame(),
                 {{66, 52, kRed, "line one"},
                  {93, 52, kRed, "line one's last glyph"},
                  {95, 52, kBlue, "the bar spans the widest line plus 2"},
                  {97, 52, kBlack, "beyond the bar"},
                  {95, 62, kRed, "line two, right-aligned"},
                  {82, 62, kBlack, "before line two: no bar there"},
                  {66, 62, kGreen, "line three on line two's row"}},
                 "block");
}

TEST_F(TextRenderTest, ACaptionsGradientHoldsUpToTheCodeThatEndsIt)
{
    // A caption's corner colours, as its component sets them around the build:
    // red along the top, blue along the bottom. A glyph's row y (0 to 9) then
    // mixes them by (y + 0.5) / 10. The block's colour is green.
    const IntrusivePtr<Font> font = Singleton<LocaleManager>::Instance()->GetFont(0);
    ASSERT_TRUE(font);
    struct Case {
        const char* name;
        const char* text;
        qvtest::Rgb after;  // the colour of the glyphs after the code
    };
    const Case cases[] = {
        {"the colour code alone", "aa#{!}bb", kGreen},
        {"a gradient code", "aa#{!0xFFFFFFFF!0xFFFFFFFF}bb", kWhite},
        {"the colour code alone on the next line", "aa\n#{!}bb", kGreen},
    };
    const qvtest::Rgb topRow{242, 0, 13}, bottomRow{13, 0, 242};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        font->SetCornerColours(0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu);
        ASSERT_TRUE(CreateMarkupTextNode(c.text, *root_, 0, 0xFF00FF00u, -1, 0));
        font->SetCornerColours(0, 0, 0, 0);
        const bool nextLine = std::string(c.text).find('\n') != std::string::npos;
        // "aa" at x 64 to 75 and y 48 to 57; "bb" after it, or on the line below.
        const int32_t bx = nextLine ? 66 : 78, by = nextLine ? 62 : 52;
        ExpectProbes(Frame(),
                     {{66, 48, topRow, "first glyph's top row", 8},
                      {66, 57, bottomRow, "first glyph's bottom row", 8},
                      {72, 52, {140, 0, 115}, "second glyph, row 4", 8},
                      {bx, by, c.after, "after the code"}},
                     c.name);
        Graph().RemoveNode(root_.get(), true, true, false);
        root_ = IntrusivePtr<SceneNode>(new SceneNode);
    }
}

TEST_F(TextRenderTest, APanelMirroredFromOneCornerAndTwoSides)
{
    IntrusivePtr<XMLElement> element(new XMLElement);
    element->SetAttribute("name", "test");
    auto part = [&element](const char* name, const char* texture) {
        IntrusivePtr<XMLElement> child(new XMLElement), tex(new XMLElement);
        tex->SetText(texture);
        child->AddChild("texture", tex);
        element->AddChild(name, child);
    };
    part("corner_lt", "/red.png");
    part("side_l", "/green.png");
    part("side_t", "/green.png");
    part("center", "/white.png");
    IntrusivePtr<GUIPanel> panel(new GUIPanel(element.get()));
    for (int32_t p = GUIPanel::kCornerLT; p <= GUIPanel::kSideB; ++p) EXPECT_TRUE(panel->GetPart(p)) << p;
    EXPECT_FLOAT_EQ(panel->GetInsetLeft(), 8);
    // 101 × 50 is built 102 × 50: corners centred on (±51, ±25).
    IntrusivePtr<SceneNode> box = panel->CreateNode(101, 50, 0xFF0000FFu, 0xFFFFFFFFu, nullptr, Vector2(), Vector2());
    root_->Attach(IntrusivePtr<HierarchyNode>(box));
    ExpectProbes(Frame(),
                 {{13, 23, kRed, "top-left corner"},
                  {115, 23, kRed, "top-right corner, mirrored"},
                  {13, 73, kRed, "bottom-left corner"},
                  {115, 73, kRed, "bottom-right corner"},
                  {13, 48, kGreen, "left side"},
                  {115, 48, kGreen, "right side, mirrored"},
                  {64, 20, kGreen, "top side"},
                  {64, 76, kGreen, "bottom side, mirrored"},
                  {64, 48, kBlue, "the centre in the background colour"},
                  {5, 48, kBlack, "outside"}},
                 "panel");
}

TEST_F(TextRenderTest, AMirroredFrameRepeatsTheSamplesEdges)
{
    IntrusivePtr<SceneNode> sample(new SceneNode);
    sample->SetTexture(std::string("/corner.png"));
    sample->SetMesh(Mesh(8, 8, 8, 8));
    CreateMirroredFrameNode(sample, 0, 0, 0, *root_, -40, -30, 40, 30);
    ExpectProbes(Frame(),
                 {{103, 19, kWhite, "top-right corner"},
                  {103, 48, kYellow, "right side: the sample's last row"},
                  {25, 48, kYellow, "left side, mirrored"},
                  {64, 18, kWhite, "top side: the sample's first column"},
                  {64, 48, kBlack, "no background without a colour"}},
                 "mirrored_frame");
    // Sides of no length are left out.
    IntrusivePtr<SceneNode> small(new SceneNode);
    CreateMirroredFrameNode(sample, 0, 0, 0, *small, -4, -4, 4, 4);
    size_t pieces = 0;
    for (const auto& child : small->GetChildren()->nodes) pieces += child ? 1 : 0;
    EXPECT_EQ(pieces, 4u);
}

TEST(AlignNodeTest, BoundsMeetTheTarget)
{
    struct Case {
        int32_t horizontal, vertical;
        float x, y;
    };
    const Case cases[] = {{0, 0, 100, 50}, {1, 3, 105, 53}, {2, 4, 95, 47}, {7, 7, 3, 4}};
    for (const Case& c : cases) {
        SceneNode node;
        node.SetMesh(Mesh(10, 6, 10, 6));  // bounds -5..5 and -3..3 about its position
        node.SetPosition(Vector3(3, 4, 9), true);
        AlignNode(node, Vector2(100, 50), c.horizontal, c.vertical);
        EXPECT_FLOAT_EQ(node.GetPosition().x, c.x) << c.horizontal;
        EXPECT_FLOAT_EQ(node.GetPosition().y, c.y) << c.vertical;
        EXPECT_FLOAT_EQ(node.GetPosition().z, 9);
    }
}

TEST(PanelSizes, EvenSizesDefaultWidthAndHiddenParts)
{
    // With a side_t S wide: its length L along the top is W less the insets
    // of the corners (8); shorter than S it shows the middle of its texture,
    // longer it repeats (fill type 1, moved back to the middle) or stretches.
    struct Side {
        float sideWidth;  // 0: no side
        int32_t fill;     // -1: the default, 1
        float bound, source, textureOffset, anchor, x;
    };
    struct Case {
        float width, height, defaultWidth;
        float cornerX, cornerY;  // top-left corner's position
        Side side = {};
        const char* strayTag = nullptr;  // a child that names no part
    };
    const Case cases[] = {
        {101, 50, 0, -51, -25},
        {100, 51, 0, -50, -26},
        {40, 20, 300, -150, -10},
        {0.4f, 0.4f, 0, 0, 0},
        {100, 50, 0, -50, -25, {20, -1, 92, 92, 0, 10, -36}},
        {100, 50, 0, -50, -25, {20, 0, 92, 20, 0, 10, 0}},
        {20, 50, 0, -10, -25, {20, 1, 12, 12, 4, 6, 0}},
        {20, 50, 0, -10, -25, {20, 0, 12, 20, 4, 10, 0}},
        {8, 50, 0, -4, -25, {20, 1, 0, 0, 0, 0, 0}},  // no length left: no side
        {100, 50, 0, -50, -25, {}, "side_x"},
    };
    for (const Case& c : cases) {
        IntrusivePtr<XMLElement> element(new XMLElement), corner(new XMLElement), mesh(new XMLElement);
        mesh->SetAttribute("width", "8");
        mesh->SetAttribute("height", "8");
        corner->AddChild("mesh", mesh);
        element->AddChild("corner_lt", corner);
        if (c.defaultWidth) element->SetAttribute("default_widht", std::to_string(c.defaultWidth));
        if (c.side.sideWidth) {
            IntrusivePtr<XMLElement> side(new XMLElement), sideMesh(new XMLElement);
            sideMesh->SetAttribute("width", std::to_string(c.side.sideWidth));
            sideMesh->SetAttribute("height", "4");
            side->AddChild("mesh", sideMesh);
            if (c.side.fill >= 0) side->SetAttribute("filltype", std::to_string(c.side.fill));
            element->AddChild("side_t", side);
        }
        if (c.strayTag) element->AddChild(c.strayTag, IntrusivePtr<XMLElement>(new XMLElement));
        enginetest::LogCapture log;
        GUIPanel panel(element.get());
        EXPECT_EQ(c.strayTag ? 1 : 0, log.Count("GUIPanel: invalid tag found: "));
        if (c.strayTag) {
            EXPECT_EQ(1, log.Count(std::string("GUIPanel: invalid tag found: ") + c.strayTag));
        }
        IntrusivePtr<SceneNode> box = panel.CreateNode(c.width, c.height, 0, 0xFFFFFFFFu, nullptr, Vector2(), Vector2());
        ASSERT_TRUE(box->HasChildren());
        float left = 1e6f, top = 1e6f;
        IntrusivePtr<SceneNode> sideT;
        for (const auto& child : box->GetChildren()->nodes) {
            const IntrusivePtr<SceneNode> node = IntrusivePtrCast<SceneNode>(child);
            left = std::min(left, node->GetPosition().x);
            top = std::min(top, node->GetPosition().y);
            if (node->GetPosition().y == c.cornerY && node->GetMesh().height == 4) sideT = node;
        }
        // The side and its mirror below it.
        const size_t sides = c.side.bound > 0 ? 2 : 0;
        EXPECT_EQ(box->GetChildren()->nodes.size(), 4u + sides) << "four corners from one";
        EXPECT_FLOAT_EQ(left, c.cornerX) << c.width;
        EXPECT_FLOAT_EQ(top, c.cornerY) << c.width;
        EXPECT_EQ(sides > 0, static_cast<bool>(sideT)) << c.width;
        if (sideT) {
            const Mesh& m = sideT->GetMesh();
            EXPECT_FLOAT_EQ(c.side.bound, m.boundWidth) << c.width << " fill " << c.side.fill;
            EXPECT_FLOAT_EQ(c.side.source, m.width) << c.width << " fill " << c.side.fill;
            EXPECT_FLOAT_EQ(c.side.textureOffset, m.textureOffsetX) << c.width << " fill " << c.side.fill;
            EXPECT_FLOAT_EQ(c.side.anchor, m.anchorX) << c.width << " fill " << c.side.fill;
            EXPECT_FLOAT_EQ(c.side.x, sideT->GetPosition().x) << c.width << " fill " << c.side.fill;
        }
        const std::set<int32_t> hidden = {GUIPanel::kCornerLT, GUIPanel::kCornerRT, GUIPanel::kCornerLB,
                                          GUIPanel::kCornerRB};
        EXPECT_EQ(c.side.bound > 0, panel.CreateNode(c.width, c.height, 0, 0, &hidden, Vector2(), Vector2())->HasChildren());
    }
    // A skin element without parts is no skin.
    enginetest::LogCapture log;
    IntrusivePtr<XMLElement> bare(new XMLElement);
    bare->SetAttribute("name", "bare");
    GUIPanel empty(bare.get());
    EXPECT_EQ(1, log.Count("Invalid GUIPanel found"));
    EXPECT_FALSE(empty.CreateNode(40, 20, 0xFF0000FFu, 0, nullptr, Vector2(), Vector2())->HasChildren());
}

}  // namespace
