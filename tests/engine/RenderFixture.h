#pragma once
// The engine's window started once per suite on the headless video driver;
// each case clears, draws, reads the frame back and presents.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/VexaEngine.h"

namespace enginetest {

constexpr int32_t kWindowWidth = 128;
constexpr int32_t kWindowHeight = 96;

class RenderFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new ScratchFolder;
        engine_ = new IntrusivePtr<VexaEngine>(VexaEngine::GetInstance());
        (*engine_)->SetWindowSize(kWindowWidth, kWindowHeight);
        started_ = (*engine_)->Start();
    }
    static void TearDownTestSuite()
    {
        (*engine_)->Stop();
        delete engine_;
        engine_ = nullptr;
        VexaEngine::ReleaseInstance();
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << "the engine's window did not start"; }

    VexaEngine& Engine() { return **engine_; }
    ScratchFolder& Folder() { return *folder_; }

    // Clears, runs draw, reads the frame back and presents it.
    std::vector<uint32_t> Render(const std::function<void()>& draw)
    {
        Engine().Clear();
        draw();
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(Engine().CaptureFrame(pixels, w, h));
        EXPECT_EQ(kWindowWidth, w);
        EXPECT_EQ(kWindowHeight, h);
        Engine().EndFrame();
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels.at(static_cast<size_t>(y) * kWindowWidth + x);
    }

    IntrusivePtr<VexaTexture> SolidPngTexture(const std::string& name, uint32_t argb, int size = 8)
    {
        WritePng(Folder().DataFile(name), size, size, std::vector<uint32_t>(size * size, argb));
        return Engine().GetResourceManager().GetTexture("/" + name);
    }

    static inline ScratchFolder* folder_ = nullptr;
    static inline IntrusivePtr<VexaEngine>* engine_ = nullptr;
    static inline bool started_ = false;
};

// One expected colour at one window pixel, with a tolerance per channel.
struct Probe {
    int x, y;
    Rgb expected;
    int tolerance;
};

// A frame with a failing probe is kept as a PNG beside the build
// ($QV_BINARY_DIR/test-frames/<what>.png) to be looked at.
inline void ExpectProbes(const std::vector<uint32_t>& pixels, const std::vector<Probe>& probes, const char* what)
{
    bool failed = false;
    for (const Probe& p : probes) {
        const Rgb got = RgbOf(pixels.at(static_cast<size_t>(p.y) * kWindowWidth + p.x));
        EXPECT_NEAR(got.r, p.expected.r, p.tolerance) << what << " red at " << p.x << "," << p.y;
        EXPECT_NEAR(got.g, p.expected.g, p.tolerance) << what << " green at " << p.x << "," << p.y;
        EXPECT_NEAR(got.b, p.expected.b, p.tolerance) << what << " blue at " << p.x << "," << p.y;
        failed = failed || std::abs(got.r - p.expected.r) > p.tolerance ||
                 std::abs(got.g - p.expected.g) > p.tolerance || std::abs(got.b - p.expected.b) > p.tolerance;
    }
    if (!failed) return;
    const char* binary = std::getenv("QV_BINARY_DIR");
    const std::string folder = std::string(binary ? binary : ".") + "/test-frames";
    std::string name = what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".png";
    if (WritePng(path, kWindowWidth, kWindowHeight, pixels))
        std::fprintf(stderr, "%s: frame saved as %s\n", what, path.c_str());
}

}  // namespace enginetest
