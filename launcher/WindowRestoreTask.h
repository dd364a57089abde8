#pragma once
// Brings the launcher's window to the front whenever another launcher, started
// while this one runs, asked for it through the launcher guard (the second one
// then ends). Runs as the task "*WindowRestore".
#include <cstdint>
#include <memory>

#include "core/Task.h"

class SingleInstanceGuard;

class WindowRestoreTask : public Task {
public:
    static constexpr int64_t kIntervalMs = 250;

    // The holder must outlive the task; the guard in it may go (a hand-over to
    // a newer launcher lets it go) and then nothing is asked any more.
    explicit WindowRestoreTask(const std::unique_ptr<SingleInstanceGuard>& guard);
    void Update() override;

private:
    const std::unique_ptr<SingleInstanceGuard>& guard_;
    uint32_t seen_ = 0;
};
