#pragma once
// The application object: its name, exit code, storage folder, the task loop and
// the two clocks. Created through Singleton<Core>; belongs to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/TaskList.h"
#include "core/Timer.h"

class Core {
public:
    using QuitHook = std::function<bool()>;
    using ActivationHook = std::function<void()>;

    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    TaskList& GetTaskList() { return taskList_; }
    TimerPtr GetSystemTimer() const { return taskList_.GetTimer(); }
    TimerPtr GetGameTimer() const { return gameTimer_; }

    bool IsActive() const { return active_; }
    void SetActive(bool active);
    int64_t GetLastActiveChange() const { return lastActiveChange_; }

    // Kills every task unless the quit hook refuses; main thread only.
    void Shutdown(int32_t exitCode);
    // Safe from any thread: the main thread performs Shutdown(exitCode) at the start
    // of its next pass.
    void RequestShutdown(int32_t exitCode);

    void SetQuitHook(QuitHook hook) { quitHook_ = std::move(hook); }
    void SetOnActivate(ActivationHook hook) { onActivate_ = std::move(hook); }
    void SetOnDeactivate(ActivationHook hook) { onDeactivate_ = std::move(hook); }

    // Read and written directly by the programs' start-up.
    std::string name;
    int32_t exitCode = 0;
    // The storage folder with a trailing backslash, or empty.
    std::string storagePath;

private:
    int64_t lastActiveChange_ = 0;
    TaskList taskList_;
    QuitHook quitHook_;
    ActivationHook onActivate_;
    ActivationHook onDeactivate_;
    TimerPtr gameTimer_;
    bool active_ = true;
    std::atomic<int32_t> requestedExitCode_{0};
};
