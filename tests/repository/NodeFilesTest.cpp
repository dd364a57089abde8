// Node files through the repository: templates, deep copies and re-timing,
// missing, malformed and self-including files, "apply", "replace" and child
// files, the theme's aliases, panels and frames, compounds and event data.
//
// Sections: failures; templates and copies; apply, replace and child files;
// the theme's hooks; compounds; event data.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string_view>

#include "RepositoryTestSupport.h"
#include "tests/support/RowNames.h"
#include "engine/EventData.h"
#include "engine/NodeCompound.h"

namespace {

using repotest::ChildrenOf;
using repotest::ParseXml;
using repotest::Repository;

// Loads small node files and inline XML through the scene repository and checks the resulting
// nodes, the log lines and the calls made to theme code. The fixture adds an exact-match error
// counter and a helper that registers compounds, and on teardown it resets the hooks, panels and
// compounds that tests put into the shared repository. File tests write their XML first and then
// ask for it by path, because a template that has been read is kept and later changes on disk are
// not seen. Table-driven fixtures derive from this one, so they get the same log capture and
// cleanup.
class NodeFilesTest : public repotest::RepositoryCase {
protected:
    void TearDown() override
    {
        // Some hooks capture locals of a test body by reference. Those locals are gone once the
        // body returns, so the hooks must be replaced before another node is loaded.
        Repository().SetThemeHooks(ThemeNodeHooks());
        Repository().ClearPanels();
        Repository().ClearCompounds();
        repotest::RepositoryCase::TearDown();
    }
    int ErrorCount(const std::string& text) const
    {
        int n = 0;
        // The comparison adds 1 for each line equal to the whole text, so a longer line that
        // merely contains it is not counted.
        for (const std::string& line : log_.TextsAt(LOG_LEVEL_ERROR)) n += line == text;
        return n;
    }
    void AddCompound(const std::string& xml)
    {
        IntrusivePtr<XMLElement> element = ParseXml(xml);
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on
        // and then fails where it looks up the compound.
        ASSERT_TRUE(element);
        IntrusivePtr<NodeCompound> compound(new NodeCompound(*element));
        Repository().AddCompound(compound->GetName(), compound);
    }
};

// --- Failures ---

TEST_F(NodeFilesTest, AMissingFileGivesTheReadersAndTheRepositorysLines)
{
    // The path is asked for in mixed case with forward slashes, while both messages show it in
    // lower case with backslashes under "data".
    EXPECT_FALSE(Repository().GetNode("/Nodes/Files_Missing.xml"));
    EXPECT_EQ(1, ErrorCount("Unable to load file \"data\\nodes\\files_missing.xml\""));
    EXPECT_EQ(1, ErrorCount("Failed to load node from \"data\\nodes\\files_missing.xml\"!"));
    // Not remembered: written now, it is read.
    WriteFile("nodes/files_missing.xml", "<node tag='3'/>");
    IntrusivePtr<SceneNode> node = Repository().GetNode("/Nodes/Files_Missing.xml");
    ASSERT_TRUE(node);
    EXPECT_EQ(3, node->GetTag());
}

struct BadFileCase {
    const char* name;
    // A std::string, unlike a C string, can hold the binary row, whose first byte is NUL and whose
    // length is given explicitly.
    std::string text;
};

// Cases are named by their file.
void PrintTo(const BadFileCase& c, std::ostream* os)
{
    // Cutting at the dot drops the extension; without a dot, find returns npos and substr keeps
    // the whole name.
    const std::string_view name = c.name;
    *os << qvtest::NameFromText(name.substr(0, name.find('.')));
}

// WithParamInterface adds the parameter without bringing in a second ::testing::Test base, which
// TestWithParam would do on top of NodeFilesTest.
class BadNodeFileTest : public NodeFilesTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadNodeFileTest, IsRefusedWithTheRootItemLine)
{
    const std::string file = std::string("nodes/") + GetParam().name;
    WriteFile(file, GetParam().text);
    EXPECT_FALSE(Repository().GetNode("/" + file));
    // The two lines spell the path differently: this one repeats it as requested, the next one
    // shows the normalised form with backslashes.
    EXPECT_EQ(1, ErrorCount("Error loading file \"/" + file + "\" - root item must be <node>")) << log_.Text();
    EXPECT_EQ(1, ErrorCount("Failed to load node from \"data\\nodes\\" + std::string(GetParam().name) + "\"!"));
}

// The rows cover a root of another name, a root differing just in case, mismatched tags, plain
// text and bytes that are not XML. They end in the same message, so a parse failure and a wrong
// root look alike in the log.
INSTANTIATE_TEST_SUITE_P(Table, BadNodeFileTest,
                         ::testing::Values(BadFileCase{"bad_nodes.xml", "<nodes><node/></nodes>"},
                                           BadFileCase{"bad_case.xml", "<Node/>"},
                                           BadFileCase{"bad_unclosed.xml", "<node><mesh></node>"},
                                           BadFileCase{"bad_text.xml", "just text"},
                                           BadFileCase{"bad_binary.xml", std::string("\x00\xff\x01", 3)}));

TEST_F(NodeFilesTest, AnEmptyFileIsUnreadable)
{
    WriteFile("nodes/files_empty.xml", "");
    // Empty content fails at the reading stage, so the log has the "Unable to load" line that a
    // missing file gives, not the root item line.
    EXPECT_FALSE(Repository().GetNode("/nodes/files_empty.xml"));
    EXPECT_EQ(1, ErrorCount("Unable to load file \"data\\nodes\\files_empty.xml\""));
}

struct SelfCase {
    const char* files[2][2];  // name, text; the first is loaded
    // Number of "includes itself" lines expected for one load. A higher count would mean the
    // circle was followed further before being refused.
    int refusals;
};

// Cases are named by the file loaded first.
void PrintTo(const SelfCase& c, std::ostream* os)
{
    const std::string_view name = c.files[0][0];
    *os << qvtest::NameFromText(name.substr(0, name.find('.')));
}

class SelfIncludingFileTest : public NodeFilesTest, public ::testing::WithParamInterface<SelfCase> {};

TEST_P(SelfIncludingFileTest, TheReferenceThatClosesTheCircleGivesNoNodeAndAnErrorLine)
{
    // Rows with a single file leave the second pair null, and the null name is skipped.
    for (const auto& file : GetParam().files)
        if (file[0]) WriteFile(std::string("nodes/") + file[0], file[1]);
    const std::string first = std::string("/nodes/") + GetParam().files[0][0];
    IntrusivePtr<SceneNode> node = Repository().GetNode(first);
    ASSERT_TRUE(node) << log_.Text();
    // Layer 5 shows that refusing the inner reference does not abandon the outer file. In the
    // apply and replace rows the layer element comes after the refused reference, so reading must
    // also carry on past it.
    EXPECT_EQ(5, node->GetLayer());
    int refusals = 0;
    // Matches a fragment because the start of the line names the file, which differs from row to
    // row.
    for (const std::string& line : log_.TextsAt(LOG_LEVEL_ERROR))
        refusals += line.find("\" - it includes itself") != std::string::npos;
    EXPECT_EQ(GetParam().refusals, refusals) << log_.Text();
    // The file loads again: nothing was left marked as being read.
    EXPECT_TRUE(Repository().LoadNodeFromFile(first, IntrusivePtr<SceneNode>()));
}

// Each row closes the circle through a different element: apply, child node, replace and trail.
// The first spells its folder in upper case, so the check has to recognise the same file under
// another spelling. In the last row self_a has self_b as a child and self_b applies self_a, so the
// circle spans two files.
INSTANTIATE_TEST_SUITE_P(
    Table, SelfIncludingFileTest,
    ::testing::Values(SelfCase{{{"self_apply.xml", "<node><apply>/NODES/self_apply.xml</apply><layer>5</layer></node>"},
                                {nullptr, nullptr}},
                               1},
                      SelfCase{{{"self_child.xml", "<node><layer>5</layer><node>/nodes/self_child.xml</node></node>"},
                                {nullptr, nullptr}},
                               1},
                      SelfCase{{{"self_replace.xml", "<node><replace>/nodes/self_replace.xml</replace><layer>5</layer>"
                                                     "</node>"},
                                {nullptr, nullptr}},
                               1},
                      SelfCase{{{"self_trail.xml", "<node><layer>5</layer><trail><node>/nodes/self_trail.xml</node>"
                                                   "</trail></node>"},
                                {nullptr, nullptr}},
                               1},
                      SelfCase{{{"self_a.xml", "<node><layer>5</layer><node>/nodes/self_b.xml</node></node>"},
                                {"self_b.xml", "<node><apply>/nodes/self_a.xml</apply></node>"}},
                               1}));

// --- Templates and copies ---

TEST_F(NodeFilesTest, ATemplateIsLoadedOnceAndCopiesAreIndependent)
{
    // The file holds a mesh, a keyframe, noise and a child, so that each kind of part can be
    // compared between two copies.
    WriteFile("nodes/copies.xml",
              "<node><mesh width='10' height='10'/><keyframe><time>0</time><rotation>0</rotation></keyframe>"
              "<noise><frequency>40</frequency></noise><node><layer>2</layer><mesh width='4' height='4'/></node>"
              "</node>");
    IntrusivePtr<SceneNode> templ = Repository().GetNodeTemplate("/nodes/copies.xml");
    ASSERT_TRUE(templ);
    EXPECT_EQ(templ, Repository().GetNodeTemplate("/nodes/copies.xml"));
    // Changed on disk, it is not read again.
    WriteFile("nodes/copies.xml", "<node><layer>9</layer></node>");
    IntrusivePtr<SceneNode> a = Repository().GetNode("/nodes/copies.xml");
    IntrusivePtr<SceneNode> b = Repository().GetNode("/nodes/copies.xml");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(templ, a);
    // Copies keep the template's id, so an id tells which template a node came from and does not
    // identify a single instance.
    EXPECT_EQ(templ->GetId(), a->GetId());
    EXPECT_EQ(a->GetId(), b->GetId());
    ASSERT_EQ(1u, ChildrenOf(*a).size());
    ASSERT_EQ(1u, ChildrenOf(*b).size());
    EXPECT_NE(ChildrenOf(*a)[0], ChildrenOf(*b)[0]);
    EXPECT_EQ(ChildrenOf(*a)[0]->GetId(), ChildrenOf(*b)[0]->GetId());
    // The copied child must point at its own copied parent; a pointer taken over from the template
    // would tie the two trees together.
    EXPECT_EQ(a.get(), ChildrenOf(*a)[0]->GetParent());
    // Shared: the timer. Own: keyframes, noise, sprite.
    EXPECT_EQ(a->GetTimer(), b->GetTimer());
    ASSERT_TRUE(a->GetNoise() && b->GetNoise());
    EXPECT_NE(a->GetNoise(), b->GetNoise());
    ASSERT_EQ(1u, a->GetKeyframes().size());
    EXPECT_NE(*a->GetKeyframes().begin(), *b->GetKeyframes().begin());
    ASSERT_TRUE(a->GetSprite() && b->GetSprite());
    EXPECT_NE(a->GetSprite(), b->GetSprite());

    // Changing a copy changes no later copy.
    a->SetLayer(4, true);
    a->SetPosition(Vector3(5, 5, 5), true);
    a->ShiftTime(1000, true);
    a->DetachAll();
    // Copy a now has another layer and position, shifted keys and no children. A fresh copy must
    // still show the file's state: layer 0, position zero, key time 0 and the child on layer 2.
    IntrusivePtr<SceneNode> c = Repository().GetNode("/nodes/copies.xml");
    EXPECT_EQ(0, c->GetLayer());
    EXPECT_EQ(Vector3(), c->GetPosition());
    EXPECT_EQ(0, (*c->GetKeyframes().begin())->GetTime());
    ASSERT_EQ(1u, ChildrenOf(*c).size());
    EXPECT_EQ(2, ChildrenOf(*c)[0]->GetLayer());
}

TEST_F(NodeFilesTest, ACopyOfASpawnerOwnsItsPrototypeAndTexturesAreShared)
{
    // The picture has to exist before the node file is loaded, since the test needs a real texture
    // to compare. It is 4 × 4, hence 16 pixels, with all bits set.
    enginetest::WritePng(folder_.DataFile("textures/files_spark.png"), 4, 4, std::vector<uint32_t>(16, ~0u));
    WriteFile("nodes/files_spawner.xml",
              "<node><prototype><count>2</count></prototype>"
              "<node><texture>/textures/files_spark.png</texture></node></node>");
    IntrusivePtr<SceneNode> a = Repository().GetNode("/nodes/files_spawner.xml");
    IntrusivePtr<SceneNode> b = Repository().GetNode("/nodes/files_spawner.xml");
    ASSERT_TRUE(a && b && a->IsSpawner() && b->IsSpawner());
    EXPECT_NE(a->GetPrototype(), b->GetPrototype());
    // Writing 9 into one copy's prototype must not reach the template, so the next copy still
    // reports the file's count of 2.
    a->GetPrototype()->count = 9;
    EXPECT_EQ(2, Repository().GetNode("/nodes/files_spawner.xml")->GetPrototype()->count);
    SceneNode& particleA = *ChildrenOf(*a).at(0);
    SceneNode& particleB = *ChildrenOf(*b).at(0);
    // The spawner's child serves as the pattern for particles, so it is marked as a template and
    // is not visible itself.
    EXPECT_TRUE(particleA.IsTemplate());
    EXPECT_FALSE(particleA.IsVisible());
    EXPECT_TRUE(particleA.GetTexture());
    EXPECT_EQ(particleA.GetTexture(), particleB.GetTexture());
}

TEST_F(NodeFilesTest, TheRetimingFormMovesTimesToThePresentButNotASpawners)
{
    WriteFile("nodes/retimed.xml",
              "<node><lifetime>2000</lifetime><keyframe><time>0</time><rotation>0</rotation></keyframe>"
              "<keyframe><time>500</time><rotation>1</rotation></keyframe>"
              "<node><lifetime>300</lifetime></node></node>");
    // The second argument is the present time, added to times that the file gives from zero: keys
    // 0 and 500 become 10000 and 10500, the lifetime 2000 becomes a death time of 12000, and the
    // child's 300 becomes 10300.
    IntrusivePtr<SceneNode> node = Repository().GetNode("/nodes/retimed.xml", 10000);
    ASSERT_TRUE(node);
    std::vector<int64_t> times;
    for (const KeyframePtr& k : node->GetKeyframes()) times.push_back(k->GetTime());
    EXPECT_EQ((std::vector<int64_t>{10000, 10500}), times);
    EXPECT_EQ(12000, node->GetDeathTime());
    EXPECT_EQ(10300, ChildrenOf(*node).at(0)->GetDeathTime());
    // The template keeps the file's times.
    EXPECT_EQ(0, (*Repository().GetNodeTemplate("/nodes/retimed.xml")->GetKeyframes().begin())->GetTime());

    WriteFile("nodes/retimed_spawner.xml",
              "<node><prototype/><lifetime>2000</lifetime><keyframe><time>500</time><rotation>1</rotation>"
              "</keyframe></node>");
    // The prototype element makes this node a spawner, so the same shift leaves it alone: its
    // death time stays 2000 and its key stays at 500.
    IntrusivePtr<SceneNode> spawner = Repository().GetNode("/nodes/retimed_spawner.xml", 10000);
    ASSERT_TRUE(spawner);
    EXPECT_EQ(2000, spawner->GetDeathTime());
    EXPECT_EQ(500, (*spawner->GetKeyframes().begin())->GetTime());
}

// --- Apply, replace and child files ---

TEST_F(NodeFilesTest, ApplyReadsAnotherFileIntoTheSameNode)
{
    WriteFile("nodes/apply_base.xml", "<node tag='8'><layer>3</layer><mesh width='6' height='6'/></node>");
    // The applied file sets tag, layer and mesh on the node being read. Rotation, read before it,
    // survives because the applied file does not mention it, and material is read afterwards as
    // usual.
    IntrusivePtr<SceneNode> node = Load("<node><rotation>1</rotation><apply>/nodes/apply_base.xml</apply>"
                                        "<material>6</material></node>");
    ASSERT_TRUE(node);
    EXPECT_EQ(8, node->GetTag());
    EXPECT_EQ(3, node->GetLayer());
    EXPECT_FLOAT_EQ(1, node->GetRotation());
    EXPECT_EQ(6, node->GetMaterial());
    EXPECT_FLOAT_EQ(6, node->GetMesh().width);
}

TEST_F(NodeFilesTest, AReplaceInTheMiddleDiscardsWhatCameBefore)
{
    WriteFile("nodes/replacement.xml", "<node tag='21'><mesh width='12' height='12'/></node>");
    // Layer 4 and rotation 2 come before the replace and are lost, giving 0 and 0. Material 6
    // comes after it and is set on the replacement.
    IntrusivePtr<SceneNode> node =
        Load("<node><layer>4</layer><rotation>2</rotation><replace>/nodes/replacement.xml</replace>"
             "<material>6</material><texture>/textures/none.png</texture></node>");
    ASSERT_TRUE(node);
    EXPECT_EQ(21, node->GetTag());
    EXPECT_EQ(0, node->GetLayer());
    EXPECT_FLOAT_EQ(0, node->GetRotation());
    EXPECT_EQ(6, node->GetMaterial());
    // The replacement's mesh counts as given: the texture does not resize it.
    EXPECT_FLOAT_EQ(12, node->GetMesh().width);

    // If the replacement cannot be loaded, the node read so far is kept, including its layer.
    IntrusivePtr<SceneNode> kept = Load("<node><layer>4</layer><replace>/nodes/replace_missing.xml</replace></node>");
    ASSERT_TRUE(kept);
    EXPECT_EQ(4, kept->GetLayer());
}

TEST_F(NodeFilesTest, ChildNodesAreSubtreesOrCopiesOfFiles)
{
    WriteFile("nodes/child_file.xml", "<node tag='31'/>");
    // Four child forms in one parent: an inline subtree, a file, a missing file and an element
    // with no content. The last two add no child, and the parent still loads.
    IntrusivePtr<SceneNode> node = Load(
        "<node><node tag='30'><layer>1</layer></node><node>/nodes/child_file.xml</node>"
        "<node>/nodes/child_missing.xml</node><node tag='32'/></node>");
    ASSERT_TRUE(node);
    // Tags go into a set, so the check does not depend on the order in which children are stored.
    std::set<int64_t> tags;
    for (SceneNode* child : ChildrenOf(*node)) tags.insert(child->GetTag());
    // An element without children names a file: "" cannot be read.
    EXPECT_EQ((std::set<int64_t>{30, 31}), tags);
}

// --- The theme's hooks ---

TEST_F(NodeFilesTest, AliasesComeFromTheThemeHookAndAreNoNodeWithoutIt)
{
    // Without a hook neither alias resolves: the replace leaves the node and its layer 2
    // untouched, and the child is left out.
    IntrusivePtr<SceneNode> withoutHook =
        Load("<node><layer>2</layer><replace nodename='shine'/><node nodename='shine'/></node>");
    ASSERT_TRUE(withoutHook);
    EXPECT_EQ(2, withoutHook->GetLayer());
    EXPECT_FALSE(withoutHook->HasChildren());

    // Records the names in the order the loader asks for them, which also shows that each alias is
    // requested once.
    std::vector<std::string> asked;
    ThemeNodeHooks hooks;
    hooks.nodeAlias = [&asked](const std::string& name) {
        asked.push_back(name);
        IntrusivePtr<SceneNode> node(new SceneNode);
        node->SetTag(name == "shine" ? 51 : 52);
        return node;
    };
    Repository().SetThemeHooks(hooks);
    // The nodename attribute is used in preference to the element's text: the hook's tag 51
    // appears although a path is given as well. The replacement also discards layer 2, which
    // leaves 0.
    IntrusivePtr<SceneNode> node = Load("<node><layer>2</layer><replace nodename='shine'>/nodes/x.xml</replace>"
                                        "<node nodename='glow'/></node>");
    ASSERT_TRUE(node);
    EXPECT_EQ(51, node->GetTag());
    EXPECT_EQ(0, node->GetLayer());
    ASSERT_EQ(1u, ChildrenOf(*node).size());
    EXPECT_EQ(52, ChildrenOf(*node)[0]->GetTag());
    EXPECT_EQ((std::vector<std::string>{"shine", "glow"}), asked);
}

// Stands in for a theme's panel skin: it stores the arguments of each CreateNode call and returns
// a plain tagged node, so tests can check what the loader computed without building a real panel.
class RecordingPanel : public PanelSkin {
public:
    struct Call {
        float width, height;
        uint32_t bg, frame;
        // Holds a copy of the set passed by pointer, so the record does not depend on how long the
        // caller keeps the original.
        std::set<int32_t> hidden;
        // Tells a null pointer from an empty set, which would look the same in the copied set
        // alone.
        bool hiddenGiven;
        Vector2 lt, rb;
    };
    RecordingPanel() : PanelSkin("skin") {}
    IntrusivePtr<SceneNode> CreateNode(float width, float height, uint32_t bg, uint32_t frame,
                                       const std::set<int32_t>* hidden, const Vector2& lt, const Vector2& rb) override
    {
        // The values are matched to the fields of Call by position, so a change in the order of
        // those fields has to be repeated here.
        calls.push_back({width, height, bg, frame, hidden ? *hidden : std::set<int32_t>(), hidden != nullptr, lt, rb});
        IntrusivePtr<SceneNode> node(new SceneNode);
        node->SetTag(61);
        return node;
    }
    int32_t GetPartIndex(const std::string& name) const override
    {
        // Knows two part names, with indices 0 and 12; -1 marks a name that is not a part.
        return name == "corner_lt" ? 0 : name == "center" ? 12 : -1;
    }
    std::vector<Call> calls;
};

struct PanelCase {
    const char* xml;
    float width, height;
    Vector3 position;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << qvtest::NameFromXml(c.xml); }

class PanelFormTest : public NodeFilesTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelFormTest, CornersGiveTheCentreAndTheSize)
{
    // The repository gets a second IntrusivePtr made from the raw pointer. The reference count
    // lives in the object, so both owners share it and the test can read the calls afterwards.
    IntrusivePtr<RecordingPanel> skin(new RecordingPanel);
    Repository().AddPanel("skin", IntrusivePtr<PanelSkin>(skin.get()));
    IntrusivePtr<SceneNode> node = Load(std::string("<node>") + GetParam().xml + "</node>");
    ASSERT_TRUE(node);
    ASSERT_EQ(1u, skin->calls.size());
    EXPECT_FLOAT_EQ(GetParam().width, skin->calls[0].width) << GetParam().xml;
    EXPECT_FLOAT_EQ(GetParam().height, skin->calls[0].height) << GetParam().xml;
    ASSERT_EQ(1u, ChildrenOf(*node).size());
    EXPECT_EQ(GetParam().position, ChildrenOf(*node)[0]->GetPosition()) << GetParam().xml;
}

// Expected positions are centres. In the first row "%0.1" of the screen height 600 gives 60. A
// top-left of (10, 20) plus half of 100 × 40 gives (60, 40), and the same point as bottom-right
// gives (-40, 0). With both corners the size is 50 + 30 = 80 by 30 + 10 = 40 around (10, 10),
// overriding both the given size 1 × 1 and the position 99. A position element replaces the x
// attribute too, hence x is 0 in the second row.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelFormTest,
    ::testing::Values(
        PanelCase{"<panel name='skin' width='100' height='%0.1' x='5' y='6' z='0.5'/>", 100, 60, {5, 6, 0.5f}},
        PanelCase{"<panel name='skin' width='100' height='40' x='5'><position><y>7</y></position></panel>", 100, 40,
                  {0, 7, 0}},
        PanelCase{"<panel name='skin' width='100' height='40'><topleft><x>10</x><y>20</y></topleft></panel>", 100,
                  40, {60, 40, 0}},
        PanelCase{"<panel name='skin' width='100' height='40'><bottomright><x>10</x><y>20</y></bottomright></panel>",
                  100, 40, {-40, 0, 0}},
        PanelCase{"<panel name='skin' width='1' height='1'><lefttop><x>-30</x><y>-10</y></lefttop>"
                  "<rightbottom><x>50</x><y>30</y></rightbottom><position><x>99</x></position></panel>",
                  80, 40, {10, 10, 0}}));

TEST_F(NodeFilesTest, APanelPassesColoursOffsetsAndHiddenParts)
{
    IntrusivePtr<RecordingPanel> skin(new RecordingPanel);
    Repository().AddPanel("skin", IntrusivePtr<PanelSkin>(skin.get()));
    // Part names are turned into indices by the skin: "center" becomes 12, "corner_lt" becomes 0,
    // and "nothing", which yields -1, is left out of the set. Colours may be hexadecimal or
    // decimal, and an offset without y takes 0.
    ASSERT_TRUE(Load("<node><panel name='skin' bgcolor='0x80102030' framecolor='255'><hidepart>center</hidepart>"
                     "<hidepart>nothing</hidepart><hidepart>corner_lt</hidepart><bg_offset_lt><x>2</x><y>3</y>"
                     "</bg_offset_lt><bg_offset_rb><x>-4</x></bg_offset_rb></panel><panel name='skin'/></node>"));
    ASSERT_EQ(2u, skin->calls.size());
    const RecordingPanel::Call& c = skin->calls[0];
    EXPECT_EQ(0x80102030u, c.bg);
    EXPECT_EQ(255u, c.frame);
    EXPECT_TRUE(c.hiddenGiven);
    EXPECT_EQ((std::set<int32_t>{0, 12}), c.hidden);
    EXPECT_EQ(Vector2(2, 3), c.lt);
    EXPECT_EQ(Vector2(-4, 0), c.rb);
    // A panel without colour attributes gets 0xFFFFFFFF for both. With no hidepart element a null
    // pointer is passed, not an empty set.
    EXPECT_EQ(0xFFFFFFFFu, skin->calls[1].bg);
    EXPECT_EQ(0xFFFFFFFFu, skin->calls[1].frame);
    EXPECT_FALSE(skin->calls[1].hiddenGiven);
}

TEST_F(NodeFilesTest, AnUnknownPanelIsWarnedAndGivesNoNode)
{
    IntrusivePtr<SceneNode> node = Load("<node><panel name='nope'/></node>");
    ASSERT_TRUE(node);
    // The unknown panel costs just its own child; the surrounding node is still returned.
    EXPECT_FALSE(node->HasChildren());
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_WARNING, "SceneRepository::ParsePanel: invalid panel: nope"));
}

TEST_F(NodeFilesTest, AFrameReachesTheThemesBuilderWithARetimedSample)
{
    WriteFile("nodes/frame_corner.xml", "<node tag='71'><lifetime>100</lifetime></node>");
    // The right edge is "%0.05" of the screen width: 800 × 0.05 = 40.
    const std::string xml =
        "<node><frame><sample>/nodes/frame_corner.xml</sample><topleft><x>-40</x><y>-20</y></topleft>"
        "<bottomright><x>%0.05</x><y>20</y></bottomright><bgcolor>0xFF010203</bgcolor><bgofsw>4</bgofsw>"
        "<bgofsh>6</bgofsh></frame></node>";
    // Without the builder a frame builds nothing.
    IntrusivePtr<SceneNode> plain = Load(xml);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasChildren());

    // The defaults differ from the expected values, so a builder that is not called makes the
    // checks below fail.
    struct Seen {
        int64_t sampleTag = 0, sampleDeath = 0;
        uint32_t bg = 0;
        float w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
        SceneNode* target = nullptr;
    } seen;
    ThemeNodeHooks hooks;
    hooks.mirroredFrame = [&seen](const IntrusivePtr<SceneNode>& sample, uint32_t bg, float w, float h,
                                  SceneNode& target, float l, float t, float r, float b) {
        // Assigned by position in the order of the fields above: sample tag and death time,
        // background, the two offsets, the four edges, then the target.
        seen = {sample->GetTag(), sample->GetDeathTime(), bg, w, h, l, t, r, b, &target};
    };
    Repository().SetThemeHooks(hooks);
    IntrusivePtr<SceneNode> node = Load(xml);
    ASSERT_TRUE(node);
    EXPECT_EQ(71, seen.sampleTag);
    // The sample's lifetime of 100 is turned into a death time counted from the node's current
    // time, so the builder receives a sample that is already moved to the present.
    EXPECT_EQ(node->Now() + 100, seen.sampleDeath);
    EXPECT_EQ(0xFF010203u, seen.bg);
    EXPECT_FLOAT_EQ(4, seen.w);
    EXPECT_FLOAT_EQ(6, seen.h);
    EXPECT_FLOAT_EQ(-40, seen.l);
    EXPECT_FLOAT_EQ(-20, seen.t);
    EXPECT_FLOAT_EQ(40, seen.r);
    EXPECT_FLOAT_EQ(20, seen.b);
    // The builder is handed the very node being loaded, so whatever it adds lands directly in the
    // result.
    EXPECT_EQ(node.get(), seen.target);
}

// --- Compounds ---

TEST_F(NodeFilesTest, ACompoundIsBuiltAtLeastAtItsMinimumSizeOncePerVariant)
{
    // Width is "%1" and height "%0.5" of the compound's size, and hrel places the node by half
    // widths, so each figure checked below reveals the size used for the build.
    AddCompound("<nodecompound name='box' min_width='100' min_height='10'>"
                "<state name='on'><mesh width='%1' height='%0.5'/><position><hrel>1</hrel></position></state>"
                "<other name='x'/></nodecompound>");
    IntrusivePtr<NodeCompound> box = Repository().GetCompound("box");
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(100, box->GetMinWidth());
    // The request of 60 × 40 is raised to the minimum width, giving 100 × 40. The mesh is
    // therefore 100 wide and 40 × 0.5 = 20 high, and hrel 1 gives x = 50.
    IntrusivePtr<SceneNode> a = box->CreateStateNode(60, 40, "on", 0xFF00FF00u);
    ASSERT_TRUE(a);
    // "%" and "hrel" count against the compound's size; the screen's comes back.
    EXPECT_FLOAT_EQ(100, a->GetMesh().width);
    EXPECT_FLOAT_EQ(20, a->GetMesh().height);
    EXPECT_FLOAT_EQ(50, a->GetPosition().x);
    EXPECT_EQ(0xFF00FF00u, a->GetMesh().colors[0]);
    EXPECT_FLOAT_EQ(800, ScreenWidth);
    EXPECT_FLOAT_EQ(600, ScreenHeight);
    EXPECT_EQ(1u, box->GetBuiltCount());
    // Width 80 is also raised to 100, and 40.7 is cut to 40, so this request meets the variant
    // already built. The caller still gets a separate node with the same id.
    IntrusivePtr<SceneNode> b = box->CreateStateNode(80, 40.7f, "on", 0xFF00FF00u);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetId(), b->GetId());
    EXPECT_EQ(1u, box->GetBuiltCount());
    // A changed copy changes no later one.
    a->SetColor(0xFF0000FFu);
    // The copy above was recoloured after it was handed out; the stored variant keeps the colour
    // it was built with.
    EXPECT_EQ(0xFF00FF00u, box->CreateStateNode(60, 40, "on", 0xFF00FF00u)->GetMesh().colors[0]);
    // The colour is part of what identifies a variant: the same size and state in another colour
    // is built separately, which raises the count to 2.
    ASSERT_TRUE(box->CreateStateNode(60, 40, "on", 0xFF0000FFu));
    EXPECT_EQ(2u, box->GetBuiltCount());
    // An unknown state gives a null node, and the caller has to allow for that.
    EXPECT_FALSE(box->CreateStateNode(60, 40, "off", 0));
}

TEST_F(NodeFilesTest, TheEmptyStateNameGivesTheFirstStateByName)
{
    // "aa" stands after "zz" in the file but sorts first, so the empty name picks it. It is
    // defined twice and the later definition wins, hence layer 3.
    AddCompound("<nodecompound name='states'><state name='zz'><layer>1</layer></state>"
                "<state name='aa'><layer>2</layer></state><state name='aa'><layer>3</layer></state></nodecompound>");
    IntrusivePtr<NodeCompound> c = Repository().GetCompound("states");
    ASSERT_TRUE(c);
    EXPECT_EQ(3, c->CreateStateNode(1, 1, "", 0)->GetLayer());
    EXPECT_EQ(1, c->CreateStateNode(1, 1, "zz", 0)->GetLayer());
    // State names are compared with their case, so "AA" does not find "aa".
    EXPECT_FALSE(c->FindState("AA"));
}

// One size request: the minimum width as XML text, the size asked for, and the whole numbers it
// should be reduced to.
struct CompoundSizeCase {
    const char* minWidth;
    float width, height;
    int32_t expectedWidth, expectedHeight;
};

void PrintTo(const CompoundSizeCase& c, std::ostream* os)
{
    *os << qvtest::NameOf("Min", c.minWidth, "size", c.width, "by", c.height);
}

class CompoundSizeTest : public NodeFilesTest, public ::testing::WithParamInterface<CompoundSizeCase> {};

TEST_P(CompoundSizeTest, SizesBecomeWholeNumbersWithinTheInt32Range)
{
    const CompoundSizeCase& c = GetParam();
    AddCompound(std::string("<nodecompound name='sized' min_width='") + c.minWidth +
                "'><state name='s'><mesh width='%1' height='%1'/></state></nodecompound>");
    IntrusivePtr<NodeCompound> compound = Repository().GetCompound("sized");
    // The first request builds the variant and the second repeats it with whole numbers. For 12.9
    // × 7.2 the second asks for 12 × 7; had the first been rounded up to 13, two variants would
    // exist and the count would be 2.
    ASSERT_TRUE(compound->CreateStateNode(c.width, c.height, "s", 0));
    // The whole numbers it was keyed by give the same variant.
    ASSERT_TRUE(compound->CreateStateNode(static_cast<float>(c.expectedWidth), static_cast<float>(c.expectedHeight),
                                          "s", 0));
    EXPECT_EQ(1u, compound->GetBuiltCount()) << c.minWidth << " " << c.width << " " << c.height;
}

// The minimum is applied before the conversion: -0.5 is raised to 0, and of -5e9 and -4e9 the
// larger is still below the range and stops at INT32_MIN. INT32_MAX becomes 2147483648 as a float,
// one past the range, so the repeated request has to be clamped back to the same key.
INSTANTIATE_TEST_SUITE_P(Table, CompoundSizeTest,
                         ::testing::Values(CompoundSizeCase{"0", 12.9f, 7.2f, 12, 7},
                                           CompoundSizeCase{"0", -0.5f, 7, 0, 7},
                                           CompoundSizeCase{"0", 3e9f, 5, INT32_MAX, 5},
                                           CompoundSizeCase{"0", 5, -3e9f, 5, 0},  // the minimum height 0
                                           CompoundSizeCase{"-5e9", -4e9f, 5, INT32_MIN, 5},
                                           CompoundSizeCase{"nan", 40, 4, 0, 4}));  // NaN is the larger width

TEST_F(NodeFilesTest, TheCompoundElementPlacesTheVariantOrWarns)
{
    AddCompound("<nodecompound name='tile'><state name='on'><mesh width='%1' height='%1'/></state></nodecompound>");
    // The corners (10, 10) and (50, 30) give a variant of 40 × 20 centred at (30, 20). The other
    // two elements name a missing state and a missing compound, so one child remains out of three.
    IntrusivePtr<SceneNode> node =
        Load("<node><compound name='tile' state='on' color='0x80FFFFFF'><topleft><x>10</x><y>10</y></topleft>"
             "<bottomright><x>50</x><y>30</y></bottomright></compound>"
             "<compound name='tile' state='off'/><compound name='ghost'/></node>");
    ASSERT_TRUE(node);
    std::vector<SceneNode*> children = ChildrenOf(*node);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(Vector3(30, 20, 0), children[0]->GetPosition());
    EXPECT_FLOAT_EQ(40, children[0]->GetMesh().width);
    EXPECT_FLOAT_EQ(20, children[0]->GetMesh().height);
    EXPECT_EQ(0x80FFFFFFu, children[0]->GetMesh().colors[0]);
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_WARNING, "SceneRepository::ParseCompound: invalid compound: tile, state: off"));
    // Counts the loader's general line, which appears once for the missing state and once for the
    // missing compound.
    int invalid = 0;
    for (const std::string& line : log_.TextsAt(LOG_LEVEL_WARNING))
        invalid += line == "SceneRepository::LoadNode: Invalid compound found";
    EXPECT_EQ(2, invalid);
}

TEST_F(NodeFilesTest, ACompoundThatNamesItselfGivesNoNodeAndAnErrorLine)
{
    // Each compound asks for the other at half size: ring at 400 wide builds other at 200, which
    // asks for ring at 100. The size differs on each round, so the circle has to be recognised by
    // compound and state, not by a variant already under construction.
    AddCompound("<nodecompound name='ring'><state name='a'><layer>6</layer>"
                "<compound name='other' state='b' width='%0.5' height='%0.5'/></state></nodecompound>");
    AddCompound("<nodecompound name='other'><state name='b'><compound name='ring' state='a' width='%0.5'/>"
                "</state></nodecompound>");
    IntrusivePtr<SceneNode> node = Repository().GetCompound("ring")->CreateStateNode(400, 200, "a", 0);
    ASSERT_TRUE(node);
    // The outermost state survives with its own layer; what is refused is the inner request for
    // ring.
    EXPECT_EQ(6, node->GetLayer());
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "NodeCompound::CreateStateNode: compound ring, state a includes itself"))
        << log_.Text();
    // Built again at another size, the circle is refused again rather than remembered.
    EXPECT_TRUE(Repository().GetCompound("ring")->CreateStateNode(300, 200, "a", 0));
}

TEST_F(NodeFilesTest, AStateReachedAgainThroughTheEmptyStateNameIsRefusedToo)
{
    // Neither the outer call nor the inner element names the state, and both resolve to "only".
    // The circle check must therefore use the resolved name, which is also the one in the error
    // line.
    AddCompound("<nodecompound name='first'><state name='only'><layer>4</layer><compound name='first'/></state>"
                "</nodecompound>");
    IntrusivePtr<SceneNode> node = Repository().GetCompound("first")->CreateStateNode(10, 10, "", 0);
    ASSERT_TRUE(node);
    EXPECT_EQ(4, node->GetLayer());
    // The refused inner compound contributes no child, while the state's own layer has been read.
    EXPECT_FALSE(node->HasChildren());
    EXPECT_TRUE(
        log_.Contains(LOG_LEVEL_ERROR, "NodeCompound::CreateStateNode: compound first, state only includes itself"));
}

// --- Event data ---

TEST_F(NodeFilesTest, EventDataCopiesTheTreeWhileAssignmentSharesIt)
{
    IntrusivePtr<SceneNode> templ = Load("<node tag='81'><node tag='82'><layer>1</layer></node></node>");
    // The event holds the same node as templ, not a copy, which is what makes the pointer
    // comparisons below meaningful.
    EventData original("hover", KeyframeNodePtr(templ.get()));
    // Copy construction duplicates the template with its children: the tag matches but the pointer
    // differs, so changes to one tree do not show in the other.
    EventData copy(original);
    EXPECT_EQ("hover", copy.GetName());
    ASSERT_TRUE(copy.GetTemplate());
    EXPECT_NE(templ.get(), copy.GetTemplate().get());
    EXPECT_EQ(81, copy.GetTemplate()->GetTag());
    EXPECT_TRUE(copy.GetTemplate()->HasChildren());

    EventData assigned("other", KeyframeNodePtr());
    // Assignment takes over the name and the pointer itself, so both events refer to one tree and
    // a change through either is seen by both.
    assigned = original;
    EXPECT_EQ("hover", assigned.GetName());
    EXPECT_EQ(templ.get(), assigned.GetTemplate().get());

    // GetNode hands out a copy for showing, not the stored template; the copy carries the
    // template's id.
    KeyframeNodePtr shown = original.GetNode();
    ASSERT_TRUE(shown);
    EXPECT_NE(templ.get(), shown.get());
    EXPECT_EQ(templ->GetId(), shown->GetId());
    // An event without a template gives a null node, so callers have to test the result.
    EXPECT_FALSE(EventData("none", KeyframeNodePtr()).GetNode());
}

}  // namespace
