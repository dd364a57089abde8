#pragma once
// A pausable millisecond clock on the performance counter. As a task it advances
// on every pass; a paused timer keeps its time and resumes without a jump.
#include <cstdint>

#include "core/Task.h"

class Timer : public Task {
public:
    // Starts at 0 and running; its owner gives it a name.
    Timer();

    // Reads the counter and, unless paused, advances the clock by the difference.
    void Update() override;
    void SetRunning(bool run);
    bool IsRunning() const { return !IsPaused(); }
    // The current time in milliseconds.
    int64_t GetNow() const { return now_; }

private:
    int64_t accumulatedTicks_ = 0;
    int64_t now_ = 0;
    int64_t lastReading_ = 0;
};

using TimerPtr = IntrusivePtr<Timer>;
