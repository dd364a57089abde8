// The node reader: value forms, the element table, the mesh and dimension
// records, and the order rules of a node element.
//
// Sections: value forms (position, scale, motion); meshes; dimension; the
// element table; keyframes; textures and meshes; nesting depth.
#include <gtest/gtest.h>

#include "RepositoryTestSupport.h"
#include "tests/support/RowNames.h"
#include "core/Core.h"
#include "engine/ColorManager.h"

namespace {

using repotest::ChildrenOf;
using repotest::ParseXml;
using repotest::Repository;

// Shared fixture for the TEST_F cases. The tables below derive their own fixtures, because
// GoogleTest ties a parameter type to the fixture class, and one class cannot carry several row
// types.
class NodeReaderTest : public repotest::RepositoryCase {};

// --- Value forms ---

struct PositionCase {
    // Inner XML of the position element, without the element itself; the test adds the wrapper. An
    // empty string therefore tests an empty position element, not a missing one.
    const char* xml;
    Vector3 expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as the struct. Without it the row would be printed as raw bytes, including a pointer
// value that can differ from run to run.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << qvtest::NameFromXml(c.xml); }

// The base class already brings in the GoogleTest Test class, so the parameter is added through
// WithParamInterface. TestWithParam would add a second Test base and make the class ambiguous.
class PositionFormTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionFormTest, ChildrenSetPartsAndRelativeOffsetsCountHalfScreens)
{
    IntrusivePtr<SceneNode> node = Load(std::string("<node><position>") + GetParam().xml + "</position></node>");
    // A fatal check, because the lines below dereference the pointer. A failing ASSERT returns
    // from the test body, while an EXPECT would carry on into a null access.
    ASSERT_TRUE(node);
    const Vector3& p = node->GetPosition();
    EXPECT_FLOAT_EQ(GetParam().expected.x, p.x) << GetParam().xml;
    EXPECT_FLOAT_EQ(GetParam().expected.y, p.y) << GetParam().xml;
    EXPECT_FLOAT_EQ(GetParam().expected.z, p.z) << GetParam().xml;
}

// The numbers assume a screen of 800 by 600. In the first row %0.5 gives 400 and an hrel of 1 adds
// half a screen, 400 more, making 800. With the percent sign behind the number, 50% reads as plain
// 50, so the sum is 450. For y, %0.5 is 300 and a vrel of -1 takes 300 away. A repeated x replaces
// the earlier one, whereas hrel is added to the final x: 10 + 0.5 × 400 = 210.
INSTANTIATE_TEST_SUITE_P(
    Table, PositionFormTest,
    ::testing::Values(PositionCase{"<x>%0.5</x><hrel>1</hrel>", {800, 0, 0}},
                      PositionCase{"<x>50%</x><hrel>1</hrel>", {450, 0, 0}},
                      PositionCase{"<y>%0.5</y><vrel>-1</vrel>", {0, 0, 0}},
                      PositionCase{"<x>12.5</x><y>-3</y><z>0.25</z>", {12.5f, -3, 0.25f}},
                      PositionCase{"<hrel>0.5</hrel><x>10</x>", {210, 0, 0}},  // added after all children
                      PositionCase{"<x>1</x><x>2</x>", {2, 0, 0}},
                      PositionCase{"<X>5</X><w>1</w>", {0, 0, 0}},  // names are case-sensitive
                      PositionCase{"", {0, 0, 0}}));

struct ScaleCase {
    // Holds the whole scale element, unlike the position rows, so that the last row can leave the
    // element out and check the scale a node has by default.
    const char* xml;
    Vector2 expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << qvtest::NameFromXml(c.xml); }

class ScaleFormTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleFormTest, ComponentsFromTheDefaultOrOneNumberForBoth)
{
    IntrusivePtr<SceneNode> node = Load(std::string("<node>") + GetParam().xml + "</node>");
    ASSERT_TRUE(node);
    EXPECT_FLOAT_EQ(GetParam().expected.x, node->GetScale().x) << GetParam().xml;
    EXPECT_FLOAT_EQ(GetParam().expected.y, node->GetScale().y) << GetParam().xml;
}

// A component that is not named keeps the default of 1, so x alone gives {2, 1}. Bare text is one
// number for both components, and text that is not a number reads as 0, giving {0, 0} and not the
// default {1, 1}.
INSTANTIATE_TEST_SUITE_P(Table, ScaleFormTest,
                         ::testing::Values(ScaleCase{"<scale>2</scale>", {2, 2}},
                                           ScaleCase{"<scale><x>2</x></scale>", {2, 1}},
                                           ScaleCase{"<scale><y>0.5</y></scale>", {1, 0.5f}},
                                           ScaleCase{"<scale><x>3</x><y>4</y></scale>", {3, 4}},
                                           ScaleCase{"<scale>x</scale>", {0, 0}},
                                           ScaleCase{"", {1, 1}}));

struct MotionCase {
    const char* xml;
    // A row that leaves velocity or acceleration as {} expects the zero vector there, so it also
    // checks that setting one of the two leaves the other alone.
    Vector3 velocity;
    Vector3 acceleration;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << qvtest::NameFromXml(c.xml); }

class MotionFormTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionFormTest, ABareNumberIsTheXComponent)
{
    IntrusivePtr<SceneNode> node = Load(std::string("<node>") + GetParam().xml + "</node>");
    ASSERT_TRUE(node);
    // Vectors are compared with their own equality operator and not with a float tolerance. Values
    // in these rows such as 2.5 and 400 are exact in binary; a value like 0.1 would depend on how
    // it was rounded.
    EXPECT_EQ(GetParam().velocity, node->GetVelocity()) << GetParam().xml;
    // The node holds a list of accelerations. Calling front on an empty list is undefined, so a
    // node without one is treated as having the zero vector, which is what the velocity rows
    // expect.
    const Vector3 acceleration = node->GetAccelerations().empty() ? Vector3() : node->GetAccelerations().front();
    EXPECT_EQ(GetParam().acceleration, acceleration) << GetParam().xml;
}

// Percentages work here as they do in a position: %0.5 for x is half of 800, so 400. In the last
// row two acceleration elements leave 3 at the front of the list, so the later element wins over
// the earlier 1.
INSTANTIATE_TEST_SUITE_P(
    Table, MotionFormTest,
    ::testing::Values(MotionCase{"<velocity>5</velocity>", {5, 0, 0}, {}},
                      MotionCase{"<velocity><y>-7</y><z>1</z></velocity>", {0, -7, 1}, {}},
                      MotionCase{"<acceleration>2.5</acceleration>", {}, {2.5f, 0, 0}},
                      MotionCase{"<acceleration><x>%0.5</x></acceleration>", {}, {400, 0, 0}},
                      MotionCase{"<acceleration>1</acceleration><acceleration>3</acceleration>", {}, {3, 0, 0}}));

// --- Meshes ---

struct MeshCase {
    const char* xml;
    // The order must match the braces in the table: size, anchor, then bound size. All six are
    // plain floats, so swapped values in a row would still compile.
    float width, height, anchorX, anchorY, boundWidth, boundHeight;
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << qvtest::NameFromXml(c.xml); }

class MeshFormTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<MeshCase> {};

// Setting a width or height also moves the anchor to the middle and sets the bound size on that
// axis, so the order in which values are applied changes the result. The rows fix that order for
// attributes and for child elements.
TEST_P(MeshFormTest, AttributesInTheirFixedOrderThenChildrenInDocumentOrder)
{
    IntrusivePtr<SceneNode> node = Load(std::string("<node>") + GetParam().xml + "</node>");
    ASSERT_TRUE(node);
    const Mesh& m = node->GetMesh();
    const MeshCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.width, m.width) << c.xml;
    EXPECT_FLOAT_EQ(c.height, m.height) << c.xml;
    EXPECT_FLOAT_EQ(c.anchorX, m.anchorX) << c.xml;
    EXPECT_FLOAT_EQ(c.anchorY, m.anchorY) << c.xml;
    EXPECT_FLOAT_EQ(c.boundWidth, m.boundWidth) << c.xml;
    EXPECT_FLOAT_EQ(c.boundHeight, m.boundHeight) << c.xml;
}

// Both attribute rows end with anchorX 0, however they are written, because the width is applied
// before the anchor. As children, anchorx before width ends at 50, since the width centres the
// anchor again. A proportional bound height follows the bound width already set: 20 × 10 / 40 = 5.
// An axis without a size keeps a bound size of 1, and an empty width counts as no size.
INSTANTIATE_TEST_SUITE_P(
    Table, MeshFormTest,
    ::testing::Values(
        MeshCase{"<mesh width='100' anchorx='0'/>", 100, 0, 0, 0, 100, 1},
        MeshCase{"<mesh anchorx='0' width='100'/>", 100, 0, 0, 0, 100, 1},
        MeshCase{"<mesh><anchorx>0</anchorx><width>100</width></mesh>", 100, 0, 50, 0, 100, 1},
        MeshCase{"<mesh><width>100</width><anchorx>0</anchorx></mesh>", 100, 0, 0, 0, 100, 1},
        MeshCase{"<mesh width='%0.5' height='%0.5'/>", 400, 300, 200, 150, 400, 300},
        // "boundwidth" comes before "boundheight", so it uses the height's bound size.
        MeshCase{"<mesh width='40' height='20' boundheight='10' boundwidth='proportional'/>", 40, 20, 20, 10, 40,
                 10},
        MeshCase{"<mesh width='40' height='20' boundwidth='10' boundheight='proportional'/>", 40, 20, 20, 10, 10, 5},
        MeshCase{"<mesh width='' height='8'/>", 0, 8, 0, 4, 1, 8},
        MeshCase{"<mesh/>", 0, 0, 0, 0, 1, 1},
        MeshCase{"<mesh width='10'/><mesh height='6'/>", 10, 6, 5, 3, 10, 6}));  // each changes the current mesh

TEST_F(NodeReaderTest, MeshFlagsColoursAndVertices)
{
    // The flags are written as 1, yes, on and true on purpose, to show that each spelling is read
    // as true. Attributes and child elements are mixed to show that both reach the same mesh.
    IntrusivePtr<SceneNode> node = Load(
        "<node><mesh colorappliestochild='0' textureoffsetx='3' textureoffsety='4' ignore_scale_x='1' "
        "ignore_scale_y='yes' ignore_rotation='on' ignore_parentcolor='true' fliphorizontal='1' color='0xFF102030' "
        "color3='0x80FFFFFF'><flipvertical>1</flipvertical><color4>0x01020304</color4>"
        "<vertex2><x>5</x><y>-6</y><z>9</z></vertex2></mesh></node>");
    ASSERT_TRUE(node);
    const Mesh& m = node->GetMesh();
    EXPECT_FALSE(m.colorAppliesToChild);
    EXPECT_FLOAT_EQ(3, m.textureOffsetX);
    EXPECT_FLOAT_EQ(4, m.textureOffsetY);
    EXPECT_TRUE(m.ignoreScaleX && m.ignoreScaleY && m.ignoreRotation && m.ignoreParentColor);
    EXPECT_TRUE(m.flipHorizontal && m.flipVertical);
    // The XML numbers corners from 1 and the array from 0. The plain color fills the corners
    // first, then color3 and color4 replace indexes 2 and 3, so indexes 0 and 1 still show the
    // plain value.
    EXPECT_EQ(0xFF102030u, m.colors[0]);
    EXPECT_EQ(0xFF102030u, m.colors[1]);
    EXPECT_EQ(0x80FFFFFFu, m.colors[2]);
    EXPECT_EQ(0x01020304u, m.colors[3]);
    // A corner counts as set when its vertex element was given. Only vertex2 appears above, so
    // index 1 is set and index 0 is not; the z of 9 has no place in a Vector2 and is dropped.
    EXPECT_FALSE(m.HasVertex(0));
    ASSERT_TRUE(m.HasVertex(1));
    EXPECT_EQ(Vector2(5, -6), m.vertices[1]);
}

TEST_F(NodeReaderTest, NamedMeshColoursResolveThroughTheColourSetAndFallBackToWhite)
{
    WriteFile("gui/reader_colors.xml",
              "<c><colorset name='a'><alias name='accent' color='0xFF123456'/></colorset></c>");
    ColorManager& colors = *Singleton<ColorManager>::Instance();
    // The colours must be loaded before the node, because the reader turns names into numbers
    // while it loads and the mesh keeps the numbers.
    ASSERT_TRUE(colors.LoadColorSets("/gui/reader_colors.xml"));
    IntrusivePtr<SceneNode> node = Load("<node><mesh color1='accent' color2='unknown' color3='255'/></node>");
    ASSERT_TRUE(node);
    EXPECT_EQ(0xFF123456u, node->GetMesh().colors[0]);
    // A name found nowhere gives opaque white, not zero, so the mesh stays visible. The next
    // value, 255, is read as a decimal number and not as a name, giving 0x000000FF.
    EXPECT_EQ(0xFFFFFFFFu, node->GetMesh().colors[1]);
    EXPECT_EQ(255u, node->GetMesh().colors[2]);
    // The colour manager is reached through a singleton and not through the node, so its selection
    // is changed at the end to a name that the file above does not define.
    colors.SelectColorSet("none");
}

// --- Dimension ---

struct DimensionCase {
    // Placed in front of the dimension when the XML is built. The order matters, since the
    // dimension fits the mesh that the node has at that moment.
    const char* mesh;
    const char* dimension;
    Vector3 position;
    float width, height, anchorX, anchorY, boundWidth, boundHeight;
};

void PrintTo(const DimensionCase& c, std::ostream* os)
{
    *os << qvtest::NameFromXml(std::string(c.mesh) + c.dimension);
}

class DimensionTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<DimensionCase> {};

TEST_P(DimensionTest, FitsTheMeshAndMovesTheNode)
{
    const DimensionCase& c = GetParam();
    // The node starts at (7, 9), away from the origin, so that a row can tell a position that was
    // kept from one that was computed. With hmove or vmove at 0 that axis must still hold 7 or 9.
    IntrusivePtr<SceneNode> node = Load(std::string("<node><position><x>7</x><y>9</y></position>") + c.mesh +
                                        c.dimension + "</node>");
    ASSERT_TRUE(node);
    const Mesh& m = node->GetMesh();
    // An exact comparison. The z values in the table, 0.25 + 0.5 = 0.75, are exact in binary, so
    // no tolerance is needed.
    EXPECT_EQ(c.position, node->GetPosition()) << c.dimension;
    EXPECT_FLOAT_EQ(c.width, m.width) << c.dimension;
    EXPECT_FLOAT_EQ(c.height, m.height) << c.dimension;
    EXPECT_FLOAT_EQ(c.anchorX, m.anchorX) << c.dimension;
    EXPECT_FLOAT_EQ(c.anchorY, m.anchorY) << c.dimension;
    EXPECT_FLOAT_EQ(c.boundWidth, m.boundWidth) << c.dimension;
    EXPECT_FLOAT_EQ(c.boundHeight, m.boundHeight) << c.dimension;
}

// The position is the sum of the two edges times the anchor's share of the mesh: 110 + 10 at one
// half is 60, and at an anchor of 0 it is 0. An hsize or vsize of 1 stretches the mesh on that
// axis, while an hsize of 2 leaves the width at 50 and sets the bound width to 200. Stretching
// keeps the anchor's share, so 25 of 50 becomes 100 of 200.
INSTANTIATE_TEST_SUITE_P(
    Table, DimensionTest,
    ::testing::Values(
        // Centred on the parent's origin; hsize 1 stretches the mesh.
        DimensionCase{"<mesh width='50' height='20'/>", "<dimension width='200' height='100' hsize='1'/>",
                      {0, 0, 0}, 200, 20, 100, 10, 200, 20},
        DimensionCase{"<mesh width='50' height='20'/>", "<dimension width='200' height='100' hsize='2' vsize='1'/>",
                      {0, 0, 0}, 50, 100, 25, 50, 200, 100},
        // Corners: the centre of the rectangle for a centred anchor; z adds up.
        DimensionCase{"<mesh width='50' height='20'/>",
                      "<dimension><topleft><x>10</x><y>20</y><z>0.25</z></topleft>"
                      "<bottomright><x>110</x><y>60</y><z>0.5</z></bottomright></dimension>",
                      {60, 40, 0.75f}, 50, 20, 25, 10, 50, 20},
        // A left anchor: C.x = (left + right) × 0.
        DimensionCase{"<mesh width='50' height='20' anchorx='0'/>",
                      "<dimension hsize='1'><lefttop><x>10</x></lefttop><rightbottom><x>110</x></rightbottom>"
                      "</dimension>",
                      {0, 0, 0}, 100, 20, 0, 10, 100, 20},
        DimensionCase{"<mesh width='50' height='20'/>",
                      "<dimension hmove='0' width='10' height='10'><topleft><y>10</y></topleft>"
                      "<bottomright><y>30</y></bottomright></dimension>",
                      {7, 20, 0}, 50, 20, 25, 10, 50, 20},
        DimensionCase{"<mesh width='50' height='20'/>", "<dimension hmove='0' vmove='0' width='10' height='10'/>",
                      {7, 9, 0}, 50, 20, 25, 10, 50, 20},
        // A mesh without width or height counts as anchored at its middle.
        DimensionCase{"", "<dimension hsize='1' vsize='1'><topleft><x>10</x><y>10</y></topleft>"
                          "<bottomright><x>30</x><y>50</y></bottomright></dimension>",
                      {20, 30, 0}, 20, 40, 10, 20, 20, 40},
        DimensionCase{"<mesh width='0' height='10' anchory='0'/>",
                      "<dimension hsize='1' vsize='1'><topleft><x>10</x><y>10</y></topleft>"
                      "<bottomright><x>30</x><y>50</y></bottomright></dimension>",
                      {20, 0, 0}, 20, 40, 10, 0, 20, 40},
        // Percentages against the screen.
        DimensionCase{"<mesh width='10' height='10'/>", "<dimension width='%0.5' height='%0.5' hsize='1' vsize='1'/>",
                      {0, 0, 0}, 400, 300, 200, 150, 400, 300}));

TEST_F(NodeReaderTest, ADimensionColourTintsEveryCorner)
{
    IntrusivePtr<SceneNode> node =
        Load("<node><mesh width='4' height='4' color='0xFF000000'/><dimension color='0x80FF00FF'/></node>");
    ASSERT_TRUE(node);
    // The mesh starts out black, so a corner that the dimension missed would still hold 0xFF000000
    // and fail here.
    for (uint32_t c : node->GetMesh().colors) EXPECT_EQ(0x80FF00FFu, c);
}

// --- The element table ---

TEST_F(NodeReaderTest, PlainElementsSetTheirFields)
{
    IntrusivePtr<SceneNode> node = Load(
        "<node tag='-42'><lifetime>1500</lifetime><rotation>1.5</rotation><layer>7</layer><vivid>yes</vivid>"
        "<material>6</material><roamtype>1</roamtype><roamvalue>0.75</roamvalue><rotatetodirection/>"
        "<clipregion x1='%0.25' y1='-10' x2='50' y2='%0.5'/><unknown>1</unknown><Layer>9</Layer></node>");
    ASSERT_TRUE(node);
    EXPECT_EQ(-42, node->GetTag());
    EXPECT_EQ(1500, node->GetDeathTime());
    EXPECT_FLOAT_EQ(1.5f, node->GetRotation());
    // The later Layer element with a capital L is skipped like the unknown one, since names are
    // case-sensitive. If it were read, the result would be 9.
    EXPECT_EQ(7, node->GetLayer());
    EXPECT_TRUE(node->IsVivid());
    EXPECT_EQ(6, node->GetMaterial());
    EXPECT_EQ(1, node->GetRoamType());
    EXPECT_FLOAT_EQ(0.75f, node->GetRoamValue());
    // The element is empty, and its presence alone turns the flag on.
    EXPECT_TRUE(node->GetRotateToDirection());
    float x1, y1, x2, y2;
    // Fills the four floats by reference. Percentages use the screen width for x and the height
    // for y: 0.25 × 800 = 200 and 0.5 × 600 = 300. Plain and negative numbers pass through
    // unchanged.
    node->GetClipRegion(x1, y1, x2, y2);
    EXPECT_FLOAT_EQ(200, x1);
    EXPECT_FLOAT_EQ(-10, y1);
    EXPECT_FLOAT_EQ(50, x2);
    EXPECT_FLOAT_EQ(300, y2);
}

struct TagCase {
    const char* tag;
    // Sixty-four bits wide, because one row uses 9000000000, which does not fit in 32 bits.
    int64_t expected;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << qvtest::NameFromText(c.tag); }

class TagTest : public repotest::RepositoryCase, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagTest, OnlyDigitsAndMinusMakeATag)
{
    IntrusivePtr<SceneNode> node = Load(std::string("<node tag='") + GetParam().tag + "'/>");
    ASSERT_TRUE(node);
    EXPECT_EQ(GetParam().expected, node->GetTag()) << GetParam().tag;
}

// A single character other than a digit or minus spoils the whole value: "12a" gives 0 and not 12,
// and a leading space is not trimmed. Since 0 also stands for a missing tag, a tag written as "0"
// cannot be told apart from none.
INSTANTIATE_TEST_SUITE_P(Table, TagTest,
                         ::testing::Values(TagCase{"12", 12}, TagCase{"9000000000", 9000000000LL},
                                           TagCase{"12a", 0}, TagCase{" 5", 0}, TagCase{"", 0},
                                           TagCase{"0", 0}));

TEST_F(NodeReaderTest, RotateToDirectionReadsItsText)
{
    // The temporary pointer returned by Load keeps the node alive until the end of the full
    // expression, which is long enough to read one flag. The tests that look at a node more than
    // once hold it in a variable.
    EXPECT_FALSE(Load("<node><rotatetodirection>0</rotatetodirection></node>")->GetRotateToDirection());
    EXPECT_TRUE(Load("<node><rotatetodirection>true</rotatetodirection></node>")->GetRotateToDirection());
    EXPECT_FALSE(Load("<node/>")->GetRotateToDirection());
}

TEST_F(NodeReaderTest, TimerNamesTheCoresTimers)
{
    // The child is placed before the timer element on purpose: the timer has to reach children
    // that are already attached, not just the node itself.
    IntrusivePtr<SceneNode> game = Load("<node><node><mesh width='1'/></node><timer>game</timer></node>");
    ASSERT_TRUE(game);
    const TimerPtr gameTimer = Singleton<Core>::Instance()->GetGameTimer();
    EXPECT_EQ(gameTimer, game->GetTimer());
    for (SceneNode* child : ChildrenOf(*game)) EXPECT_EQ(gameTimer, child->GetTimer());
    IntrusivePtr<SceneNode> other = Load("<node><timer>wall</timer></node>");
    // A timer name other than a known one does not fail the load; "wall" ends up with the system
    // timer.
    EXPECT_EQ(Singleton<Core>::Instance()->GetSystemTimer(), other->GetTimer());
}

TEST_F(NodeReaderTest, VisibleFalseHidesTheChildrenPresentAtThatPoint)
{
    IntrusivePtr<SceneNode> node =
        Load("<node><node tag='1'><layer>1</layer></node><visible>0</visible><node tag='2'><layer>1</layer></node>"
             "</node>");
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->IsVisible());
    std::vector<SceneNode*> children = ChildrenOf(*node);
    ASSERT_EQ(2u, children.size());
    // The expected value is worked out per child: tag 1 was attached before the visible element
    // and is hidden with the node, while tag 2 came after it and keeps its own visibility.
    for (SceneNode* child : children) EXPECT_EQ(child->GetTag() == 2, child->IsVisible()) << child->GetTag();
}

TEST_F(NodeReaderTest, AnAnimationElementEnablesTheAnimation)
{
    IntrusivePtr<SceneNode> node =
        Load("<node><mesh width='4' height='4'/><animation><framebegin>1</framebegin><frameend>5</frameend>"
             "<currentframe>-1</currentframe><fps>12</fps><isplaying>1</isplaying><islooped>0</islooped>"
             "<isforward>0</isforward><swapdirection>1</swapdirection><enabled>0</enabled></animation></node>");
    ASSERT_TRUE(node);
    const SpriteAnimation& a = node->GetAnimation();
    // The enabled element inside says 0, yet the animation is on, because the presence of the
    // animation element decides.
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(1, a.firstFrame);
    EXPECT_EQ(5, a.lastFrame);
    EXPECT_EQ(-1, a.currentFrame);
    EXPECT_EQ(12, a.framesPerSecond);
    EXPECT_TRUE(a.playing);
    EXPECT_FALSE(a.looped);
    EXPECT_FALSE(a.forward);
    EXPECT_TRUE(a.swapDirection);
}

TEST_F(NodeReaderTest, NoiseElementsSetOrRemoveTheNoise)
{
    IntrusivePtr<SceneNode> node =
        Load("<node><noise><timebegin>100</timebegin><timeend>900</timeend><frequency>50</frequency>"
             "<position><x>4</x><y>6</y></position><scale><x>0.5</x></scale></noise></node>");
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->GetNoise());
    const Noise& noise = *node->GetNoise();
    EXPECT_EQ(100, noise.startTime);
    EXPECT_EQ(900, noise.endTime);
    // The value comes from the frequency element but is held as a period, so 50 is stored as it
    // stands and is not inverted.
    EXPECT_EQ(50, noise.period);
    EXPECT_EQ(Vector3(4, 6, 0), noise.positionAmplitude);
    // In a noise element a missing scale component is 0, an amplitude of nothing, whereas in a
    // node's own scale it would be 1.
    EXPECT_EQ(Vector2(0.5f, 0), noise.scaleAmplitude);
    // An empty noise element removes the noise set by the one before it, so the order of the two
    // matters.
    IntrusivePtr<SceneNode> removed = Load("<node><noise><frequency>5</frequency></noise><noise/></node>");
    EXPECT_FALSE(removed->GetNoise());
}

TEST_F(NodeReaderTest, ATrailIsASubtreeOrANodeFileWithALength)
{
    WriteFile("nodes/reader_trail.xml", "<node tag='77'><mesh width='3' height='5'/></node>");
    IntrusivePtr<SceneNode> subtree = Load(
        "<node><position><x>10</x><y>20</y></position><trail><node><mesh width='2' height='9'/></node>"
        "<length>120</length></trail></node>");
    ASSERT_TRUE(subtree && subtree->GetTrailNode());
    EXPECT_FLOAT_EQ(120, subtree->GetTrailLength());
    // The trail starts at the position the node has when the trail is read, here (10, 20), so the
    // position element has to come first. The trail node's parent is the node that owns it.
    EXPECT_EQ(Vector3(10, 20, 0), subtree->GetTrailStart());
    EXPECT_EQ(subtree.get(), subtree->GetTrailNode()->GetParent());

    IntrusivePtr<SceneNode> file =
        Load("<node><trail><node nodename='ignored'>/nodes/reader_trail.xml</node></trail></node>");
    ASSERT_TRUE(file && file->GetTrailNode());
    // The tag 77 exists only in the file written above, which proves that the text of the inner
    // node was taken as a path and that the nodename attribute did not get in the way.
    EXPECT_EQ(77, file->GetTrailNode()->GetTag());
    // No length element was given, so this is the default length.
    EXPECT_FLOAT_EQ(400, file->GetTrailLength());

    IntrusivePtr<SceneNode> removed = Load("<node><trail><node><layer>1</layer></node></trail><trail/></node>");
    EXPECT_FALSE(removed->GetTrailNode());
}

// A trail is hidden while it has no length, as it has when it is read; once it
// has one, what its file and the elements after it said stands: a trail added
// after "visible" 0 shows, one hidden by a later "visible" 0 does not, and a part
// its own file hid stays hidden unless a later "visible" 1 showed it. A copy
// behaves as the original.
TEST_F(NodeReaderTest, ATrailOnceItHasALengthShowsAsItsFileSaid)
{
    // One strip with two parts: part 5 says nothing about visibility and part 6 hides itself.
    // Together they show whether a later visible element overrides what the trail said about its
    // own parts.
    const char* const trail = "<trail><node><mesh width='2' height='9'/><node tag='5'><mesh width='2' height='2'/>"
                              "</node><node tag='6'><visible>0</visible></node></node></trail>";
    struct Case {
        std::string xml;
        bool node, trail, part5, part6;  // visible once the trail has a length
    } cases[] = {
        {std::string("<node>") + trail + "</node>", true, true, true, false},
        {std::string("<node><visible>0</visible>") + trail + "</node>", false, true, true, false},
        {std::string("<node>") + trail + "<visible>0</visible></node>", false, false, false, false},
        {std::string("<node>") + trail + "<visible>1</visible></node>", true, true, true, true},
    };
    for (const Case& c : cases) {
        IntrusivePtr<SceneNode> loaded = Load(c.xml);
        ASSERT_TRUE(loaded && loaded->GetTrailNode()) << c.xml;
        // The node has not moved since it was loaded, so the trail still has no length after this
        // update and must be hidden in every row, including those that end up visible.
        loaded->UpdateTrail();
        EXPECT_FALSE(loaded->GetTrailNode()->IsVisible()) << c.xml << ": no length yet";
        // Clone returns a pointer to a base type, hence the cast. The temporary it returns lives
        // to the end of this statement, so the new pointer holds its own reference before the
        // temporary lets go. The copy is made while the trail is still hidden, so it must carry
        // the remembered visibility along.
        IntrusivePtr<SceneNode> copy(static_cast<SceneNode*>(loaded->Clone(true).get()));
        for (const IntrusivePtr<SceneNode>& node : {loaded, copy}) {
            // Moving the node 30 units from its start gives the trail a length, and the update
            // that follows is what makes the trail show. Without the move the checks below would
            // repeat the hidden case.
            node->SetPosition(Vector3(0, 30, 0), true);
            node->UpdateTrail();
            const IntrusivePtr<SceneNode>& strip = node->GetTrailNode();
            ASSERT_TRUE(strip) << c.xml;
            EXPECT_EQ(c.node, node->IsVisible()) << c.xml;
            EXPECT_EQ(c.trail, strip->IsVisible()) << c.xml;
            const std::vector<SceneNode*> parts = ChildrenOf(*strip);
            ASSERT_EQ(2u, parts.size()) << c.xml;
            for (SceneNode* part : parts)
                EXPECT_EQ(part->GetTag() == 5 ? c.part5 : c.part6, part->IsVisible())
                    << c.xml << ", part " << part->GetTag();
        }
    }
}

TEST_F(NodeReaderTest, APrototypeMakesASpawnerWithInvisibleTemplates)
{
    IntrusivePtr<SceneNode> node = Load(
        "<node><prototype><count>4</count><spawnrate>250</spawnrate><spawnwidth>40</spawnwidth>"
        "<spawnheight>8</spawnheight><optional/><attached>0</attached><randomrotation/><randomvelocity>30"
        "</randomvelocity><randomacceleration/><playlist>sparks</playlist></prototype>"
        "<node tag='1'><node tag='2'><layer>1</layer></node></node></node>");
    ASSERT_TRUE(node && node->IsSpawner());
    const NodePrototype& p = *node->GetPrototype();
    EXPECT_EQ(4, p.count);
    EXPECT_EQ(250, p.spawnRate);
    EXPECT_EQ(40, p.spawnWidth);
    EXPECT_EQ(8, p.spawnHeight);
    // Presence alone sets these flags, even for attached, whose text is 0. The text of the two
    // random motions gives their amount instead: 30 for the velocity, and 0 for the acceleration,
    // which is empty.
    EXPECT_TRUE(p.optional && p.attached && p.randomRotation && p.randomVelocity && p.randomAcceleration);
    EXPECT_EQ(30, p.randomVelocityAmount);
    EXPECT_EQ(0, p.randomAccelerationAmount);
    EXPECT_EQ("sparks", p.sound);
    // The spawner itself is not a template; its child and grandchild are, so the mark passes down
    // the whole subtree and not just one level.
    EXPECT_FALSE(node->IsTemplate());
    std::vector<SceneNode*> children = ChildrenOf(*node);
    ASSERT_EQ(1u, children.size());
    EXPECT_TRUE(children[0]->IsTemplate());
    EXPECT_FALSE(children[0]->IsVisible());
    ASSERT_EQ(1u, ChildrenOf(*children[0]).size());
    EXPECT_TRUE(ChildrenOf(*children[0])[0]->IsTemplate());
}

// --- Keyframes ---

TEST_F(NodeReaderTest, KeyframesCarryTheChannelsAfterTheirTime)
{
    IntrusivePtr<SceneNode> node = Load(
        "<node><keyframe><time>0</time><position><x>5</x></position><color>0xFF000000</color></keyframe>"
        "<keyframe><time>100</time><rotation>1</rotation><time>500</time><scale>2</scale><color>010</color>"
        "</keyframe></node>");
    ASSERT_TRUE(node);
    // The set is ordered by time, so its first entry is the keyframe at 0 and its last the one at
    // 500. The entries are pointers, hence the double dereference below.
    const KeyframeNode::KeyframeSet& keys = node->GetKeyframes();
    ASSERT_EQ(2u, keys.size());
    const Keyframe& first = **keys.begin();
    const Keyframe& second = **keys.rbegin();
    EXPECT_EQ(0, first.GetTime());
    EXPECT_TRUE(first.HasPosition());
    EXPECT_EQ(Vector3(5, 0, 0), first.GetPosition());
    EXPECT_EQ(0xFF000000u, first.GetColor());
    EXPECT_FALSE(first.HasScale() || first.HasRotation());
    // The keyframe at 100 was dropped with its rotation.
    EXPECT_EQ(500, second.GetTime());
    // The second time element starts the keyframe over. The rotation was read while the time was
    // 100, so it must not show up in the keyframe at 500.
    EXPECT_FALSE(second.HasRotation());
    EXPECT_EQ(Vector2(2, 2), second.GetScale());
    // A leading zero makes the number octal, so 010 is 8 and not 10.
    EXPECT_EQ(8u, second.GetColor());
}

TEST_F(NodeReaderTest, AChannelBeforeTheFirstTimeMakesTheKeyframeInvalid)
{
    IntrusivePtr<SceneNode> node =
        Load("<node><keyframe><position><x>1</x></position><time>5</time></keyframe><keyframe/>"
             "<keyframe><note/><time>9</time></keyframe></node>",
             "bad_keys.xml");
    ASSERT_TRUE(node);
    // Of the three keyframes one survives. The first has a position before its time and the second
    // has no time. In the third the element before the time is not a channel, so it does no harm.
    ASSERT_EQ(1u, node->GetKeyframes().size());
    EXPECT_EQ(9, (*node->GetKeyframes().begin())->GetTime());
    int invalid = 0;
    // Compares the whole line, including the file name passed to Load, and counts matches so that
    // one error per invalid keyframe is required, not merely one per file.
    for (const std::string& line : log_.TextsAt(LOG_LEVEL_ERROR))
        if (line == "Error loading file \"bad_keys.xml\" - keyframe parameters are invalid") ++invalid;
    EXPECT_EQ(2, invalid);
}

// --- Textures and meshes ---

TEST_F(NodeReaderTest, ABareTextureShowsAtItsNaturalSizeAnchoredAtItsCentre)
{
    // The pixel count must equal width times height: 24 × 10 = 240. The sides differ so that
    // swapped width and height would be noticed.
    enginetest::WritePng(folder_.DataFile("textures/reader_24x10.png"), 24, 10,
                         std::vector<uint32_t>(240, 0xFF808080u));
    IntrusivePtr<SceneNode> bare = Load("<node><texture>/textures/reader_24x10.png</texture></node>");
    ASSERT_TRUE(bare);
    const Mesh& m = bare->GetMesh();
    EXPECT_FLOAT_EQ(24, m.width);
    EXPECT_FLOAT_EQ(10, m.height);
    EXPECT_FLOAT_EQ(12, m.anchorX);
    EXPECT_FLOAT_EQ(5, m.anchorY);
    EXPECT_FLOAT_EQ(24, m.boundWidth);
    EXPECT_FLOAT_EQ(10, m.boundHeight);

    IntrusivePtr<SceneNode> withMesh = Load("<node><texture>/textures/reader_24x10.png</texture><mesh/></node>");
    ASSERT_TRUE(withMesh);
    // An explicit mesh element, even an empty one, stops the texture's natural size from being
    // used, so the mesh keeps no size of its own.
    EXPECT_TRUE(withMesh->GetMesh().IsEmpty());
}

TEST_F(NodeReaderTest, ATextureThatCannotBeLoadedGivesANodeWithoutSize)
{
    IntrusivePtr<SceneNode> node = Load("<node><texture>/textures/reader_missing.png</texture></node>");
    // A missing picture does not fail the load. The node still arrives, and it has size 0 because
    // there is no picture to take a natural size from.
    ASSERT_TRUE(node);
    EXPECT_FLOAT_EQ(0, node->GetMesh().width);
    EXPECT_FLOAT_EQ(0, node->GetMesh().height);
    EXPECT_TRUE(node->GetMesh().IsEmpty());
}

TEST_F(NodeReaderTest, SmoothActsOnlyOnASpriteMadeBeforeIt)
{
    enginetest::WritePng(folder_.DataFile("textures/reader_smooth.png"), 4, 4, std::vector<uint32_t>(16, ~0u));
    IntrusivePtr<SceneNode> before =
        Load("<node><smooth>0</smooth><texture>/textures/reader_smooth.png</texture><mesh width='4' height='4'/>"
             "</node>");
    ASSERT_TRUE(before && before->GetSprite());
    // The smooth element came before there was a sprite to act on, so the sprite made afterwards
    // keeps its default, which is smooth.
    EXPECT_TRUE(before->GetSprite()->IsSmooth());
    IntrusivePtr<SceneNode> after =
        Load("<node><texture>/textures/reader_smooth.png</texture><mesh width='4' height='4'/><smooth>0</smooth>"
             "</node>");
    ASSERT_TRUE(after && after->GetSprite());
    EXPECT_FALSE(after->GetSprite()->IsSmooth());
}

}  // namespace

namespace {

// --- Nesting depth ---

TEST_F(NodeReaderTest, NodesNestedTooDeeplyAreRefusedAndTheRestLoads)
{
    // 300 levels, which must stay above the limit for the test to mean anything. The layer element
    // sits in the innermost node and falls away with the refused levels.
    std::string xml;
    for (int i = 0; i < 300; ++i) xml += "<node>";
    xml += "<layer>1</layer>";
    for (int i = 0; i < 300; ++i) xml += "</node>";
    IntrusivePtr<SceneNode> node = Load(xml, "deep.xml");
    ASSERT_TRUE(node);
    int depth = 1;
    // Counts levels from 1 for the root, stepping to the first child while there is one. Checking
    // HasChildren first keeps begin from being dereferenced on an empty level. Of 300 nested nodes
    // 256 remain and 44 are refused.
    for (const HierarchyNode* level = node.get(); level->HasChildren(); ++depth)
        level = level->GetChildren()->nodes.begin()->get();
    EXPECT_EQ(SceneRepository::kMaxNodeDepth, depth);
    // The limit appears here as text, so a change to kMaxNodeDepth needs this message changed as
    // well.
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "Error loading file \"deep.xml\" - nodes nested deeper than 256"));
    // The count went back down: a small tree loads whole again.
    EXPECT_TRUE(Load("<node><node><layer>1</layer></node></node>")->HasChildren());
}

}  // namespace
