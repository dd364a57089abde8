// A theme's tab style as read: the pieces a style leaves out derived from the
// ones it gives, the close buttons' offsets and sizes, the bounds, prefixes and
// sounds; and a strip takes its frame bound from the style when it gives one.
#include <gtest/gtest.h>

#include "TabTestSupport.h"
#include "engine/SceneRepository.h"

namespace widgettest {
namespace {

class TabStyleTest : public TabTest {
protected:
    IntrusivePtr<GUITabStyle> Read(const std::string& file, const std::string& xml)
    {
        WindowEnvironment::Write(file, xml);
        IntrusivePtr<XMLElement> document = Singleton<SceneRepository>::Instance()->GetXML("/" + file);
        EXPECT_TRUE(document) << file;
        return IntrusivePtr<GUITabStyle>(new GUITabStyle(*document));
    }
};

const char* const kSparseStyle =
    "<tabsheets name=\"sparse\" extra_hitarea=\"7\">"
    "<tab_normal><left><texture>/white.png</texture><mesh width=\"8\" height=\"20\" anchorx=\"2\"/></left></tab_normal>"
    "<tab_selected><right><texture>/white.png</texture><mesh width=\"8\" height=\"20\" anchorx=\"2\"/></right>"
    "<center filltype=\"1\"><texture>/white.png</texture></center></tab_selected>"
    "<closebtn_normal width=\"1\"><texture>/white.png</texture><mesh width=\"10\" height=\"9\"/>"
    "<position><x>3</x><y>-2</y></position></closebtn_normal>"
    "<closebtn_selected><texture>/white.png</texture><position><x>5</x></position></closebtn_selected>"
    "<framebound>3.5</framebound><captionstyle_active>#{!caption}</captionstyle_active>"
    "<sound btn_click=\"a.ogg\" tab_switch=\"b\"/></tabsheets>";

TEST_F(TabStyleTest, PiecesALookLeavesOutAreMadeFromTheOnesItGives)
{
    IntrusivePtr<GUITabStyle> style = Read("sparse.xml", kSparseStyle);
    EXPECT_EQ(9, style->GetType());
    EXPECT_EQ("sparse", style->GetName());
    struct Piece {
        const char* what;
        SceneNodePtr node;
        bool flipped;
        float anchorX, width, boundWidth, textureOffsetX;
    };
    const GUITabStyle::TabPart& normal = style->parts[GUITabStyle::kNormal];
    const GUITabStyle::TabPart& selected = style->parts[GUITabStyle::kSelected];
    const Piece pieces[] = {
        {"the normal left piece as given", normal.left, false, 2, 8, 8, 0},
        {"its mirror image on the right", normal.right, true, 6, 8, 8, 0},
        {"a one-pixel slice right of the left piece", normal.center, false, 0, 1, 1, 8},
        {"the selected right piece as given", selected.right, false, 2, 8, 8, 0},
        {"its mirror image on the left", selected.left, true, 6, 8, 8, 0},
        {"the selected centre as given", selected.center, false, 8, 16, 16, 0},
    };
    for (const Piece& piece : pieces) {
        ASSERT_TRUE(piece.node) << piece.what;
        const Mesh& mesh = piece.node->GetMesh();
        EXPECT_EQ(piece.flipped, mesh.flipHorizontal) << piece.what;
        EXPECT_FLOAT_EQ(piece.anchorX, mesh.anchorX) << piece.what;
        EXPECT_FLOAT_EQ(piece.width, mesh.width) << piece.what;
        EXPECT_FLOAT_EQ(piece.boundWidth, mesh.boundWidth) << piece.what;
        EXPECT_FLOAT_EQ(piece.textureOffsetX, mesh.textureOffsetX) << piece.what;
    }
    EXPECT_EQ(0, normal.centerFill);
    EXPECT_EQ(1, selected.centerFill);
    EXPECT_FALSE(style->parts[GUITabStyle::kHighlighted].left) << "no highlighted look given";

    // The close button: its position is its offset in a tab; a width below 2
    // and a missing height are the node's; the active record is the ordinary one.
    for (int32_t active = 0; active < 2; ++active) {
        const GUITabStyle::CloseButton& close = style->closeButtons[active];
        ASSERT_TRUE(close.normal && close.selected) << active;
        EXPECT_FLOAT_EQ(3, close.offset.x) << active;
        EXPECT_FLOAT_EQ(-2, close.offset.y) << active;
        EXPECT_FLOAT_EQ(0, close.normal->GetPosition().x) << active;
        EXPECT_FLOAT_EQ(0, close.selected->GetPosition().x) << active;
        EXPECT_FLOAT_EQ(10, close.width) << active;
        EXPECT_FLOAT_EQ(9, close.height) << active;
    }
    EXPECT_EQ(7, style->extraHitArea);
    EXPECT_FLOAT_EQ(2, style->captionBound) << "the default";
    EXPECT_FLOAT_EQ(3.5f, style->frameBound);
    EXPECT_EQ("#{!caption}", style->captionActive);
    EXPECT_EQ("", style->captionNormal);
    EXPECT_EQ("a.ogg", style->soundButtonClick);
    EXPECT_EQ("b", style->soundTabSwitch);
    EXPECT_EQ("", style->soundTabMouseIn);
}

TEST_F(TabStyleTest, TheFrameBoundIsTheStylesOrTheLeftPieceOutsideItsAnchor)
{
    struct Row {
        const char* frame;
        float bound;
    };
    // The left piece: 8 wide, anchored 2 in: 2 of it lie left of the anchor.
    for (const Row& row : {Row{"3.5", 3.5f}, Row{"0.05", 2}, Row{"", 2}}) {
        std::string xml = kSparseStyle;
        xml.replace(xml.find("3.5"), 3, row.frame);
        screen_ = OpenWith(std::string("frame") + (row.frame[0] ? row.frame : "none") + ".xml", "");
        GUITabPtr strip(new GUITab(screen_->GetComponent("holder").get(), "loose"));
        ASSERT_TRUE(strip->Create(screen_->GetComponent("holder").get(),
                                  Read(std::string("style") + (row.frame[0] ? row.frame : "none") + ".xml", xml), 200,
                                  GUITab::kTop));
        EXPECT_FLOAT_EQ(row.bound, strip->GetFrameBound()) << row.frame;
        EXPECT_FLOAT_EQ(16, strip->GetHeight()) << "the left piece's height less 4";
        EXPECT_FLOAT_EQ(8 + 2, strip->GetCaptionStart()) << "the left piece and the caption bound";
        // Detached, the strip is held past its screen's end: its parts let the screen go.
        strip->Detach();
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace widgettest
