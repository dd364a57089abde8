#pragma once
// The process's one scene graph, sized by the forced window size on the
// headless video driver, with frames read back for probe tables
// (tests/support/PixelProbes.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/EngineTestSupport.h"
#include "SceneTestSupport.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "tests/support/PixelProbes.h"

namespace scenetest {

constexpr int32_t kSceneWidth = 128;
constexpr int32_t kSceneHeight = 96;

using qvtest::ExpectProbes;
using qvtest::Probe;

class SceneFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (folder_) return;
        folder_ = new enginetest::ScratchFolder;
        // Runs after the graph and the settings are gone (registered before them).
        std::atexit([] {
            delete folder_;
            folder_ = nullptr;
        });
        ForcedScreenWidth = kSceneWidth;
        ForcedScreenHeight = kSceneHeight;
        Singleton<SceneGraph>::Instance();
    }
    void SetUp() override { ASSERT_TRUE(Graph().IsStarted()) << "the scene graph's window did not start"; }
    // Every node leaves the scene: the next case starts from an empty one.
    void TearDown() override
    {
        std::vector<VisualNodePtr> nodes(Graph().GetDrawSet().begin(), Graph().GetDrawSet().end());
        for (const auto& entry : Graph().GetPendingSet()) nodes.push_back(entry.second);
        for (const VisualNodePtr& n : nodes) Graph().RemoveNode(n.get(), true, true, false);
    }

    static SceneGraph& Graph() { return *Singleton<SceneGraph>::Instance(); }
    static enginetest::ScratchFolder& Folder() { return *folder_; }

    // One frame: clear, draw the scene, read it back, present.
    qvtest::Image Frame()
    {
        qvtest::Image frame = qvtest::DrawFrame(Graph());
        EXPECT_EQ(kSceneWidth, frame.width);
        EXPECT_EQ(kSceneHeight, frame.height);
        return frame;
    }

    // A solid texture made now.
    static std::string SolidTexture(const std::string& name, uint32_t argb, int size = 8)
    {
        enginetest::WritePng(Folder().DataFile(name), size, size, std::vector<uint32_t>(size * size, argb));
        return "/" + name;
    }

    // A node drawing the whole texture at w × h, centred on its position,
    // filtering off.
    static SceneNodePtr TexturedQuad(const TimerPtr& timer, const std::string& texture, float w, float h,
                                     const Vector3& position)
    {
        SceneNodePtr node = MakeNode(timer, position);
        node->SetTexture(texture);
        node->SetMesh(Mesh(static_cast<float>(node->GetTextureWidth()), static_cast<float>(node->GetTextureHeight()),
                           w, h));
        node->SetSmooth(false);
        return node;
    }

    // An untextured quad of one colour, w × h, centred on its position.
    static SceneNodePtr ColourQuad(const TimerPtr& timer, uint32_t argb, float w, float h, const Vector3& position)
    {
        SceneNodePtr node = MakeNode(timer, position);
        Mesh m(1, 1, w, h);
        m.SetColor(argb);
        node->SetMesh(m);
        return node;
    }

    // Window pixel of a scene position.
    static int Px(float x) { return static_cast<int>(kSceneWidth / 2 + x); }
    static int Py(float y) { return static_cast<int>(kSceneHeight / 2 + y); }

    static inline enginetest::ScratchFolder* folder_ = nullptr;
};

using qvtest::kBlack;
using qvtest::kBlue;
using qvtest::kGreen;
using qvtest::kRed;
using qvtest::kWhite;

}  // namespace scenetest
