#pragma once
// The engine's window started once per suite on the headless video driver;
// each case clears, draws, reads the frame back and presents.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "tests/support/PixelProbes.h"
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
    qvtest::Image Render(const std::function<void()>& draw)
    {
        Engine().Clear();
        draw();
        qvtest::Image frame = qvtest::ReadFrame(Engine());
        EXPECT_EQ(kWindowWidth, frame.width);
        EXPECT_EQ(kWindowHeight, frame.height);
        Engine().EndFrame();
        return frame;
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

// The pixel probes every render suite uses.
using qvtest::ExpectProbes;
using qvtest::Image;
using qvtest::Probe;

}  // namespace enginetest
