// Scenes read from the node XML files in scenes/ drawn by the scene graph on a
// headless 128 × 96 window, checked by probes whose colours follow from the
// node arithmetic (colours tinted per channel as c × t / 255, alpha blending,
// keyframe steps truncated toward zero). Textures are made at test time; a
// case whose probes fail saves its frame as a PNG in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RepositoryTestSupport.h"
#include "core/Core.h"
#include "engine/NodeCompound.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/PixelProbes.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// One scene graph for the binary: the clock, the data folder and the window.
class SceneEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        clock_ = new qvtest::ScopedFakePerformanceClock;
        folder_ = new enginetest::ScratchFolder;
        // The settings file the graph reads, and writes at exit, stays in the scratch folder.
        Singleton<Core>::Instance()->storagePath = folder_->Path() + "/";
        ForcedScreenWidth = kWidth;
        ForcedScreenHeight = kHeight;
        started_ = Singleton<SceneGraph>::Instance()->IsStarted();
        // Node time 0 means "not yet started" to a keyframe channel; scenes
        // begin later, as they do in the program.
        clock_->clock.AdvanceMs(1000);
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
        MakeTextures();
    }
    void TearDown() override
    {
        delete folder_;
        delete clock_;
    }

    static qvtest::FakePerformanceClock& Clock() { return clock_->clock; }
    static enginetest::ScratchFolder& Folder() { return *folder_; }
    static bool Started() { return started_; }

private:
    static void MakeTextures()
    {
        enginetest::WritePng(folder_->DataFile("textures/white.png"), 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
        enginetest::WritePng(folder_->DataFile("textures/orange_16x8.png"), 16, 8,
                             std::vector<uint32_t>(128, 0xFFFF8000u));
        // Four 8 × 8 frames in a row: red, green, blue, yellow.
        const uint32_t frames[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
        std::vector<uint32_t> grid(32 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) grid[y * 32 + x] = frames[x / 8];
        enginetest::WritePng(folder_->DataFile("textures/frames.png"), 32, 8, grid);
    }

    static inline qvtest::ScopedFakePerformanceClock* clock_ = nullptr;
    static inline enginetest::ScratchFolder* folder_ = nullptr;
    static inline bool started_ = false;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);

using qvtest::ExpectProbes;
using qvtest::Probe;

class NodeFileSceneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SceneEnvironment::Started()) << "the scene graph's window did not start"; }
    void TearDown() override
    {
        for (const SceneNodePtr& node : shown_) Graph().RemoveNode(node.get(), true, true, false);
        // Particles are roots of their own.
        const SceneGraph::DrawSet left = Graph().GetDrawSet();
        for (const VisualNodePtr& node : left) Graph().RemoveNode(node.get(), true, true, false);
    }

    static SceneGraph& Graph() { return *Singleton<SceneGraph>::Instance(); }
    static int64_t Now() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

    // A scene file of the source tree copied into the data folder.
    static std::string InstallScene(const std::string& name)
    {
        const char* source = std::getenv("QV_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/tests/repository/scenes/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_FALSE(text.str().empty()) << "missing scene " << name;
        std::ofstream(SceneEnvironment::Folder().DataFile("scenes/" + name), std::ios::binary) << text.str();
        return "/scenes/" + name;
    }

    // The node file's copy, moved onto now and added to the scene.
    SceneNodePtr Show(const std::string& sceneName)
    {
        SceneNodePtr node = repotest::Repository().GetNode(InstallScene(sceneName), Now());
        EXPECT_TRUE(node) << sceneName;
        if (node) Show(node);
        return node;
    }
    void Show(const SceneNodePtr& node)
    {
        Graph().AddNode(node.get(), true, true);
        shown_.push_back(node);
    }

    // The clock and the system timer moved on, then one scene update.
    static void Advance(int64_t ms)
    {
        SceneEnvironment::Clock().AdvanceMs(ms);
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
        Graph().Update();
    }

    static qvtest::Image Frame()
    {
        qvtest::Image frame = qvtest::DrawFrame(Graph());
        EXPECT_EQ(kWidth, frame.width);
        EXPECT_EQ(kHeight, frame.height);
        return frame;
    }

    std::vector<SceneNodePtr> shown_;
};

using qvtest::kBlack;
using qvtest::kBlue;
using qvtest::kGreen;
using qvtest::kRed;
using qvtest::kWhite;
using qvtest::kYellow;

TEST_F(NodeFileSceneTest, LayersComeBeforeDepthAndNearerNodesDrawOver)
{
    ASSERT_TRUE(Show("layers.xml"));
    Advance(0);
    // White at alpha 128 over blue: 255 × 128/255 + 0 and 255 × 128/255 + 255 × 127/255.
    ExpectProbes(Frame(),
                 {{64, 30, kBlue, "blue background"},
                  {20, 70, kBlue, "blue background, bottom left"},
                  {94, 48, kRed, "red, nearer"},
                  {86, 40, kRed, "red, its top-left corner"},
                  {34, 38, kGreen, "green on layer 1"},
                  {26, 30, kGreen, "green, its anchored corner"},
                  {47, 38, kBlue, "right of the green"},
                  {64, 66, {128, 128, 255}, "half-transparent white"},
                  {64, 84, kBlack, "below everything"},
                  {8, 48, kBlack, "left of everything"},
                  {120, 48, kBlack, "right of everything"}},
                 "layers");
}

TEST_F(NodeFileSceneTest, AParentTintsAndClipsItsChildrenFrameAfterFrame)
{
    ASSERT_TRUE(Show("tint_clip.xml"));
    Advance(0);
    const std::vector<Probe> probes = {{34, 33, {128, 128, 128}, "tinted child"},
                                       {17, 33, {128, 128, 128}, "tinted child at the clip's left"},
                                       {51, 33, {128, 128, 128}, "tinted child at the clip's right"},
                                       {58, 33, kBlack, "tinted child beyond the clip"},
                                       {10, 33, kBlack, "tinted child before the clip"},
                                       {34, 63, kWhite, "child that ignores the tint"},
                                       {60, 63, kBlack, "untinted child beyond the clip"},
                                       {34, 50, kBlack, "between the children"}};
    ExpectProbes(Frame(), probes, "tint_clip_1");
    Advance(16);
    ExpectProbes(Frame(), probes, "tint_clip_2");
}

TEST_F(NodeFileSceneTest, KeyframesMoveAndColourTheNodeAtTheStartBetweenKeysAndAfterTheLast)
{
    ASSERT_TRUE(Show("keyframes.xml"));
    Advance(0);
    ExpectProbes(Frame(), {{24, 48, kRed, "at the start"}, {64, 48, kBlack, "not yet in the middle"}}, "keys_0");
    Advance(500);
    // Halfway: red falls 255 - 127.5, truncated to 128; blue rises to 127.
    ExpectProbes(Frame(),
                 {{64, 48, {128, 0, 127}, "halfway"},
                  {57, 42, {128, 0, 127}, "halfway, top-left"},
                  {24, 48, kBlack, "left the start"}},
                 "keys_500");
    Advance(1000);
    ExpectProbes(Frame(), {{104, 48, kBlue, "after the last key"}, {64, 48, kBlack, "left the middle"}}, "keys_1500");
}

TEST_F(NodeFileSceneTest, ASpawnerFromANodeFileEmitsMovingParticlesThatDie)
{
    ASSERT_TRUE(Show("spawner.xml"));
    // The first burst: a particle where the spawner is, which itself is not drawn.
    Advance(0);
    ExpectProbes(Frame(), {{24, 48, kRed, "new particle"}, {44, 48, kBlack, "nothing yet"}}, "spawner_0");
    Advance(200);
    ExpectProbes(Frame(), {{44, 48, kRed, "first particle after 200 ms"}, {24, 48, kBlack, "spawner"}},
                 "spawner_200");
    Advance(300);
    ExpectProbes(Frame(),
                 {{74, 48, kRed, "first particle after 500 ms"},
                  {24, 48, kRed, "second particle"},
                  {44, 48, kBlack, "between them"}},
                 "spawner_500");
    Advance(600);
    // The first has died; the second is 600 ms old; a third has just come.
    ExpectProbes(Frame(),
                 {{84, 48, kRed, "second particle after 600 ms"},
                  {24, 48, kRed, "third particle"},
                  {104, 48, kBlack, "where the first would be"},
                  {54, 48, kBlack, "between them"}},
                 "spawner_1100");
}

TEST_F(NodeFileSceneTest, BareTexturesShowAtTheirSizeAndFramesComeFromTheGrid)
{
    ASSERT_TRUE(Show("textures.xml"));
    Advance(0);
    const qvtest::Rgb orange{255, 128, 0};
    ExpectProbes(Frame(),
                 {{64, 48, orange, "natural size, centre"},
                  {58, 46, orange, "natural size, top-left"},
                  {70, 50, orange, "natural size, bottom-right"},
                  {75, 48, kBlack, "beyond its width"},
                  {64, 55, kBlack, "beyond its height"},
                  {24, 48, kBlack, "the texture that did not load"},
                  {104, 24, kBlue, "frame 2"},
                  {95, 15, kBlue, "frame 2, top-left"},
                  {113, 33, kBlue, "frame 2, bottom-right"},
                  {104, 72, kYellow, "frame 3"},
                  {95, 63, kYellow, "frame 3, top-left"}},
                 "textures");
}

TEST_F(NodeFileSceneTest, ACompoundStateAndADimensionFitTheirRectangles)
{
    IntrusivePtr<XMLElement> theme = repotest::Repository().GetXML(InstallScene("compound.xml"));
    ASSERT_TRUE(theme);
    const XMLElement* nodeElement = nullptr;
    for (const auto& child : theme->GetChildren()) {
        if (child.first == "nodecompound")
            repotest::Repository().AddCompound(child.second->GetAttribute("name"),
                                               IntrusivePtr<NodeCompound>(new NodeCompound(*child.second)));
        if (child.first == "node") nodeElement = child.second.get();
    }
    ASSERT_TRUE(nodeElement);
    SceneNodePtr node = repotest::Repository().LoadNode(*nodeElement, SceneNodePtr(), "compound.xml");
    repotest::Repository().ClearCompounds();
    ASSERT_TRUE(node);
    Show(node);
    Advance(0);
    // The strip's 0x40 grey tinted by the bar's green: (0, 64, 0).
    ExpectProbes(Frame(),
                 {{20, 61, kGreen, "bar, top-left"},
                  {70, 75, kGreen, "bar, bottom-right"},
                  {44, 68, {0, 64, 0}, "strip in the bar's middle"},
                  {32, 68, {0, 64, 0}, "strip, left"},
                  {44, 61, kGreen, "bar above the strip"},
                  {78, 68, kBlack, "right of the bar"},
                  {94, 23, kYellow, "fitted quad, centre"},
                  {77, 11, kYellow, "fitted quad, top-left"},
                  {111, 35, kYellow, "fitted quad, bottom-right"},
                  {94, 42, kBlack, "below the fitted quad"}},
                 "compound");
}

}  // namespace
