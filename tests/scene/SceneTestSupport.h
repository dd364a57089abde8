#pragma once
// Pieces the scene tests share: a node clock that moves only when told, a
// random source that plays a script, and small node makers.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>

#include "tests/support/FakePerformanceClock.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Random.h"
#include "engine/SceneNode.h"

namespace scenetest {

// The manual performance clock for one scope. The core's timers take their
// next reading from it (and from the clock before it once the scope ends)
// without a jump, so the task loop keeps running its tasks.
class CoreClockScope {
public:
    CoreClockScope() : scope_(new qvtest::ScopedFakePerformanceClock) { Resync(); }
    ~CoreClockScope()
    {
        scope_.reset();
        Resync();
    }
    qvtest::FakePerformanceClock& Clock() { return scope_->clock; }
    // Moves the clock on and lets the system timer read it.
    void AdvanceSystem(int64_t ms)
    {
        Clock().AdvanceMs(ms);
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
    }

private:
    static void Resync()
    {
        Core& core = *Singleton<Core>::Instance();
        for (const TimerPtr& t : {core.GetSystemTimer(), core.GetGameTimer()}) t->SetRunning(t->IsRunning());
    }
    std::unique_ptr<qvtest::ScopedFakePerformanceClock> scope_;
};

// A fresh timer at 0 on the manual performance clock; nodes given it live by it.
class NodeClock {
public:
    NodeClock() : timer_(new ::Timer()) {}
    const TimerPtr& Timer() const { return timer_; }
    // Moves the clock on and lets the timer read it.
    void Advance(int64_t ms)
    {
        scope_.Clock().AdvanceMs(ms);
        timer_->Update();
    }
    void AdvanceTo(int64_t ms) { Advance(ms - timer_->GetNow()); }
    int64_t Now() const { return timer_->GetNow(); }

private:
    CoreClockScope scope_;
    TimerPtr timer_;
};

// Hands out the scripted numbers in order, then counts up from 0.
class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom() : seam_(*this) {}
    explicit ScriptedRandom(std::initializer_list<int32_t> numbers) : script_(numbers), seam_(*this) {}
    void Push(int32_t n) { script_.push_back(n); }
    int32_t Next() override
    {
        ++draws_;
        if (script_.empty()) return fallback_++;
        const int32_t n = script_.front();
        script_.pop_front();
        return n;
    }
    int Draws() const { return draws_; }

private:
    std::deque<int32_t> script_;
    int32_t fallback_ = 0;
    int draws_ = 0;
    platform::ScopedSeam<RandomSource> seam_;
};

inline SceneNodePtr MakeNode(const TimerPtr& timer, const Vector3& position = Vector3())
{
    SceneNodePtr node(new SceneNode);
    node->SetTimer(timer, false, true);
    node->SetPosition(position, true);
    return node;
}

}  // namespace scenetest
