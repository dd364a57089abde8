#pragma once
// One piece of periodic work on the main thread's task loop.
#include <cstdint>
#include <string>

#include "core/Counted.h"

class TaskList;

class Task : public Counted, public Named {
public:
    // A task starts paused and alive; TaskList::Add unpauses it.
    explicit Task(const std::string& name = std::string());
    ~Task() override = default;

    // False refuses the task: TaskList::Add then returns false.
    virtual bool OnAdd() { return true; }
    // The periodic work.
    virtual void Update() {}
    // Called once when the dead task is dropped from the list.
    virtual void OnRemove() {}

    bool IsAlive() const { return alive_; }
    bool IsPaused() const { return paused_; }
    void Kill() { alive_ = false; }
    void SetPaused(bool paused) { paused_ = paused; }

    float GetLoadShare() const { return loadShare_; }
    int64_t GetAverageTicks() const { return averageTicks_; }
    int64_t GetInterval() const { return interval_; }
    void SetInterval(int64_t interval) { interval_ = interval; }
    int64_t GetLastRun() const { return lastRun_; }

private:
    friend class TaskList;

    float loadShare_ = 0.0f;
    int64_t averageTicks_ = 0;
    bool paused_ = true;
    bool alive_ = true;
    int64_t lastRun_ = 0;
    int64_t interval_ = 0;
    int64_t ticksInWindow_ = 0;
};

using TaskPtr = IntrusivePtr<Task>;
