#include "core/TaskList.h"

#include <cstdio>

#include "core/Clock.h"
#include "core/Log.h"

TaskList::TaskList() : systemTimer_(new Timer())
{
    systemTimer_->SetName("*SystemTimer");
}

TaskList::~TaskList() { Clear(); }

bool TaskList::Add(Task* task, int64_t intervalMs)
{
    if (!task) return false;
    if (task->GetName().empty()) LOG_WARNING << "Unnamed task added";
    if (!task->OnAdd()) return false;
    task->paused_ = false;
    task->alive_ = true;
    task->interval_ = intervalMs;
    task->lastRun_ = systemTimer_->GetNow();
    tasks_.push_back(TaskPtr(task));
    return true;
}

bool TaskList::Remove(Task* task)
{
    if (tasks_.empty()) return false;
    // Entries dropped earlier in a running pass are null until its clean-up, so a
    // null task must not match them.
    for (const TaskPtr& entry : tasks_) {
        if (entry && entry.get() == task) {
            entry->Kill();
            return true;
        }
    }
    LOG_WARNING << "Cannot remove task: task not found";
    return false;
}

void TaskList::KillAll()
{
    for (const TaskPtr& entry : tasks_)
        if (entry) entry->Kill();
    clearAll_ = true;
}

void TaskList::Clear()
{
    // A task's destructor may remove or add tasks: it finds the list already
    // empty, and what it adds is released in the next round.
    while (!tasks_.empty()) {
        std::list<TaskPtr> released;
        released.swap(tasks_);
    }
}

bool TaskList::Run()
{
    if (shutdownRequested_.exchange(false, std::memory_order_acq_rel) && shutdownHandler_) shutdownHandler_();

    systemTimer_->Update();
    if (passCounter_ > kStatisticsWindow) passCounter_ = 0;
    const bool statisticsPass = passCounter_ == 0;

    // A list iterator stays valid while tasks are appended, so tasks added during
    // the pass are visited in the same pass.
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        TaskPtr& entry = *it;
        if (!entry) continue;
        if (!entry->alive_) {
            TaskPtr dropped = entry;
            dropped->OnRemove();
            entry.reset();
            continue;
        }
        // The task may be removed and released by its own Update: hold it.
        TaskPtr task = entry;
        const int64_t t0 = GetPerformanceCounter();
        if (systemTimer_->GetNow() - task->lastRun_ >= task->interval_) {
            if (!task->paused_) task->Update();
            systemTimer_->Update();
            task->lastRun_ = systemTimer_->GetNow();
        }
        const int64_t elapsed = GetPerformanceCounter() - t0;
        if (!statisticsPass) {
            task->ticksInWindow_ += elapsed;
            windowTicks_ += elapsed;
        } else {
            if (windowTicks_ != 0) {
                task->loadShare_ = static_cast<float>(task->ticksInWindow_) / static_cast<float>(windowTicks_);
                task->averageTicks_ = task->ticksInWindow_ / kStatisticsWindow;
            }
            task->ticksInWindow_ = 0;
        }
    }
    if (statisticsPass) windowTicks_ = 0;
    ++passCounter_;

    if (clearAll_) {
        Clear();
        clearAll_ = false;
    } else {
        tasks_.remove_if([](const TaskPtr& entry) { return !entry; });
    }
    SleepMs(1);
    return !tasks_.empty();
}

std::string TaskList::GetStatisticsText() const
{
    std::string text;
    int32_t smallCount = 0;
    float smallShare = 0.0f;
    char line[512];
    for (const TaskPtr& task : tasks_) {
        if (!task) continue;
        if (task->loadShare_ < 0.01f) {
            ++smallCount;
            smallShare += task->loadShare_;
            continue;
        }
        // "%s [%d], %.01f%% (%d ms)\n", with the name appended whole whatever its length.
        text += task->GetName();
        std::snprintf(line, sizeof line, " [%d], %.01f%% (%d ms)\n", static_cast<int32_t>(task->interval_), static_cast<double>(task->loadShare_ * 100.0f),
                      static_cast<int32_t>(TicksToMs(task->averageTicks_)));
        text += line;
    }
    if (smallCount > 0) {
        std::snprintf(line, sizeof line, "+ %d tasks, %.01f%%", smallCount, static_cast<double>(smallShare * 100.0f));
        text += line;
    }
    return text;
}
