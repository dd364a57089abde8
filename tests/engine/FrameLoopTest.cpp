// The frame loop's pacing, hooks and frame counter with the clock replaced.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "tests/support/FakeFrameClock.h"
#include "engine/VexaEngine.h"

using namespace enginetest;

namespace {

struct Frame {
    uint32_t start;     // clock time seen by the update hook
    size_t delays;      // SDL_Delay calls so far
    int32_t fps;
    int32_t texturesCounted;
};

struct Recorder {
    qvtest::FakeFrameClock* clock = nullptr;
    std::vector<Frame> frames;
    std::vector<std::string> calls;
    size_t stopAfter = 1;
};
Recorder recorder;

bool RecordUpdate()
{
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    recorder.frames.push_back(Frame{recorder.clock->now, recorder.clock->delays.size(), engine->GetFPS(),
                                    engine->GetResourceManager().GetTextureStats().total});
    recorder.calls.push_back("update");
    return recorder.frames.size() >= recorder.stopAfter;
}
void RecordRender() { recorder.calls.push_back("render"); }
bool StopAtOnce()
{
    recorder.calls.push_back("update");
    return true;
}

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = Recorder{};
        recorder.clock = &clock_;
        engine_ = VexaEngine::GetInstance();
        ASSERT_TRUE(engine_->Start());
        engine_->SetUpdateCallback(&RecordUpdate);
        engine_->SetRenderCallback(&RecordRender);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        engine_->Stop();
        engine_.reset();
        VexaEngine::ReleaseInstance();
    }

    qvtest::FakeFrameClock clock_;
    platform::ScopedSeam<platform::FrameClock> seam_{clock_};
    ScratchFolder folder_;
    IntrusivePtr<VexaEngine> engine_;
};

}  // namespace

// The fake clock advances 1 ms per read, so every frame starts one read (1 ms)
// after its period has run out; SDL_Delay(1) is called only while more than
// 3 ms of the period remain, i.e. at elapsed 1, 3, 5, ... below period - 3.
TEST_F(FrameLoopTest, PacesFramesToTheCap)
{
    struct Case {
        int32_t maxFps;
        uint32_t spacing;         // between frame starts
        size_t delaysPerFrame;
    };
    const Case cases[] = {
        {100, 11, 3},     // period 10: delays at elapsed 1, 3, 5
        {50, 21, 8},      // period 20: 1 .. 15
        {3, 334, 165},    // period 333: 1 .. 329
        {0, 1, 0},        // no cap: back to back, no waiting
        {-5, 2, 0},       // period -200: each frame waits for the next millisecond only
    };
    for (const Case& c : cases) {
        recorder.frames.clear();
        recorder.stopAfter = 4;
        clock_.delays.clear();
        engine_->SetMaxFPS(c.maxFps);
        engine_->Run();
        ASSERT_EQ(4u, recorder.frames.size());
        for (size_t i = 1; i < recorder.frames.size(); ++i) {
            EXPECT_EQ(c.spacing, recorder.frames[i].start - recorder.frames[i - 1].start) << "max fps " << c.maxFps;
            EXPECT_EQ(c.delaysPerFrame, recorder.frames[i].delays - recorder.frames[i - 1].delays)
                << "max fps " << c.maxFps;
        }
        for (uint32_t d : clock_.delays) EXPECT_EQ(1u, d);
    }
}

TEST_F(FrameLoopTest, UpdateThenRenderAndTrueEndsBeforeRendering)
{
    recorder.stopAfter = 3;
    engine_->Run();
    EXPECT_EQ((std::vector<std::string>{"update", "render", "update", "render", "update"}), recorder.calls);

    recorder.calls.clear();
    engine_->SetUpdateCallback(nullptr);
    engine_->SetRenderCallback(nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    engine_->Run();  // missing hooks are skipped; the quit event ends the loop
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(FrameLoopTest, QuitAndWindowCloseEndTheLoopAtOnce)
{
    struct Case {
        const char* name;
        SDL_Event event;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    for (const Case& c : {Case{"quit", quit}, Case{"close", close}}) {
        recorder.calls.clear();
        engine_->SetUpdateCallback(&StopAtOnce);
        // A loop that ended inside a drain leaves SDL's end-of-poll marker
        // queued; the next poll would end on it before reaching our event.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event e = c.event;
        ASSERT_EQ(1, SDL_PushEvent(&e)) << c.name;
        engine_->Run();
        EXPECT_TRUE(recorder.calls.empty()) << c.name;
    }
    EXPECT_NE(nullptr, engine_->GetWindow()) << "the window stays for Stop to destroy";
}

// No cap: one frame per millisecond. The frame that reaches a second boundary
// publishes the frames counted since the previous one, itself not included,
// and the texture counters are refreshed once the texture tick's second is over.
TEST_F(FrameLoopTest, FrameCounterAndTextureTick)
{
    engine_->GetResourceManager().GetTexture("/missing.png");
    engine_->SetMaxFPS(0);
    recorder.stopAfter = 2100;
    engine_->Run();
    const uint32_t first = 1000;  // the loop's clocks start at the first read
    for (const Frame& f : recorder.frames) {
        const uint32_t t = f.start - 1;  // the update hook runs one read after the frame's start
        ASSERT_EQ(t < first + 1000 ? 0 : 999, f.fps) << "frame at " << t;
        // The tick runs after the hooks of the first frame past 2000 (at 2001).
        ASSERT_EQ(t > first + 1001 ? 1 : 0, f.texturesCounted) << "frame at " << t;
    }
}

// Focus changes call the hooks, the focus-lost hook given first.
namespace {
std::vector<std::string> focusCalls;
void OnLost() { focusCalls.push_back("lost"); }
void OnGained() { focusCalls.push_back("gained"); }
}  // namespace

TEST_F(FrameLoopTest, FocusEventsCallTheirHooks)
{
    focusCalls.clear();
    engine_->SetFocusCallbacks(&OnLost, &OnGained);
    for (Uint8 kind : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MOVED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        SDL_PushEvent(&e);
    }
    recorder.stopAfter = 1;
    engine_->Run();
    EXPECT_EQ((std::vector<std::string>{"lost", "gained"}), focusCalls);
}
