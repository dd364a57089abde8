#pragma once
// The engine's window started headless with the frame clock replaced, and
// events pushed through SDL's own queue into the frame loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "tests/support/FakeFrameClock.h"
#include "engine/VexaEngine.h"

namespace enginetest {

inline SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    return e;
}

inline SDL_Event TextEvent(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
}

inline SDL_Event FingerEvent(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A 200 × 100 window, no frame-rate cap, no modifier held.
class LoopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = VexaEngine::GetInstance();
        engine_->SetWindowSize(200, 100);
        ASSERT_TRUE(engine_->Start());
        engine_->SetMaxFPS(0);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override
    {
        SDL_SetModState(KMOD_NONE);
        engine_->Stop();
        engine_.reset();
        VexaEngine::ReleaseInstance();
    }

    // Queues the events (nothing older) and runs the loop until the update
    // hook ends it.
    void RunWith(const std::vector<SDL_Event>& events)
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event e : events) ASSERT_EQ(1, SDL_PushEvent(&e));
        engine_->Run();
    }

    qvtest::FakeFrameClock clock_;
    platform::ScopedSeam<platform::FrameClock> seam_{clock_};
    IntrusivePtr<VexaEngine> engine_;
};

}  // namespace enginetest
