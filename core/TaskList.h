#pragma once
// The cooperative loop: tasks run in the order they were added, each when its
// interval has passed since the end of its previous run. One Run call is one pass.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/Task.h"
#include "core/Timer.h"

class TaskList {
public:
    // Passes between two statistics passes; also the divisor of the averages.
    static constexpr int32_t kStatisticsWindow = 100;

    TaskList();
    ~TaskList();
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    bool Add(Task* task, int64_t intervalMs);
    bool Add(const TaskPtr& task, int64_t intervalMs) { return Add(task.get(), intervalMs); }
    // Marks the task dead; the next pass drops it.
    bool Remove(Task* task);
    bool Remove(const TaskPtr& task) { return Remove(task.get()); }
    void KillAll();
    // Releases every task at once, without OnRemove.
    void Clear();
    // One pass; false once the list is empty.
    bool Run();

    std::string GetStatisticsText() const;
    TimerPtr GetTimer() const { return systemTimer_; }
    size_t GetTaskCount() const { return tasks_.size(); }

    // A request from any thread, performed by the handler on the main thread at the
    // start of the next pass.
    void PostShutdownRequest() { shutdownRequested_.store(true, std::memory_order_release); }
    void SetShutdownRequestHandler(std::function<void()> handler) { shutdownHandler_ = std::move(handler); }

private:
    std::list<TaskPtr> tasks_;
    bool clearAll_ = false;
    TimerPtr systemTimer_;
    int32_t passCounter_ = 0;
    int64_t windowTicks_ = 0;
    std::atomic<bool> shutdownRequested_{false};
    std::function<void()> shutdownHandler_;
};
