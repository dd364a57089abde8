#pragma once
// The process's one scene graph, sized by the forced window size on the
// headless video driver, with frames read back for probe tables. A failing
// table saves its frame as a PNG (under QV_BINARY_DIR/scene-frames).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../engine/EngineTestSupport.h"
#include "SceneTestSupport.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"

namespace scenetest {

constexpr int32_t kSceneWidth = 128;
constexpr int32_t kSceneHeight = 96;

struct Probe {
    int x, y;  // window pixels
    enginetest::Rgb expected;
};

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
    std::vector<uint32_t> Frame()
    {
        Graph().BeginFrame();
        Graph().Render();
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(Graph().GetEngine()->CaptureFrame(pixels, w, h));
        EXPECT_EQ(kSceneWidth, w);
        EXPECT_EQ(kSceneHeight, h);
        Graph().EndFrame();
        pixels.resize(static_cast<size_t>(kSceneWidth) * kSceneHeight);
        return pixels;
    }

    // Checks the probes (a few units per channel); saves the frame when one fails.
    void ExpectProbes(const std::vector<uint32_t>& pixels, const std::vector<Probe>& probes, const std::string& what)
    {
        bool failed = false;
        for (const Probe& p : probes) {
            const enginetest::Rgb got = enginetest::RgbOf(pixels.at(static_cast<size_t>(p.y) * kSceneWidth + p.x));
            const bool ok = std::abs(got.r - p.expected.r) <= kTolerance &&
                            std::abs(got.g - p.expected.g) <= kTolerance && std::abs(got.b - p.expected.b) <= kTolerance;
            EXPECT_TRUE(ok) << what << " at " << p.x << "," << p.y << ": got (" << got.r << ", " << got.g << ", "
                            << got.b << "), expected (" << p.expected.r << ", " << p.expected.g << ", "
                            << p.expected.b << ")";
            failed = failed || !ok;
        }
        if (failed) SaveFrame(pixels, what);
    }

    static void SaveFrame(const std::vector<uint32_t>& pixels, const std::string& what)
    {
        const char* base = std::getenv("QV_BINARY_DIR");
        const std::filesystem::path folder = std::filesystem::path(base ? base : "/tmp") / "scene-frames";
        std::filesystem::create_directories(folder);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("_") + what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        const std::string path = (folder / (name + ".png")).string();
        enginetest::WritePng(path, kSceneWidth, kSceneHeight, pixels);
        ADD_FAILURE() << "frame saved as " << path;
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

    static constexpr int kTolerance = 3;
    static inline enginetest::ScratchFolder* folder_ = nullptr;
};

inline const enginetest::Rgb kBlack{0, 0, 0};
inline const enginetest::Rgb kRed{255, 0, 0};
inline const enginetest::Rgb kGreen{0, 255, 0};
inline const enginetest::Rgb kBlue{0, 0, 255};
inline const enginetest::Rgb kWhite{255, 255, 255};

}  // namespace scenetest
