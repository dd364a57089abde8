#pragma once
// What the launcher's suites share: a receiver of the download queue's signals
// and a pump that runs queue passes until something has happened.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DownloadManager.h"
#include "core/sigslot.h"

namespace launchertest {

struct QueueEvent {
    std::string url;
    int64_t userData = 0;
    bool succeeded = false;
    int code = 0;
    int32_t received = 0;
};

// Records what the queue reports, in order.
class QueueRecorder : public sigslot::has_slots {
public:
    explicit QueueRecorder(DownloadManager& manager)
    {
        manager.DownloadSucceeded.connect(this, &QueueRecorder::OnSucceeded);
        manager.DownloadFailed.connect(this, &QueueRecorder::OnFailed);
        manager.DownloadProgress.connect(this, &QueueRecorder::OnProgress);
    }
    void OnSucceeded(DownloadManager::Item& item) { ended.push_back({item.GetUrl(), item.GetUserData(), true, 0, item.GetReceived()}); }
    void OnFailed(DownloadManager::Item& item, int code)
    {
        ended.push_back({item.GetUrl(), item.GetUserData(), false, code, item.GetReceived()});
    }
    void OnProgress(DownloadManager::Item& item) { progressBytes = item.GetReceived(); ++progressCalls; }

    std::vector<QueueEvent> ended;
    int32_t progressBytes = 0;
    int progressCalls = 0;
};

// Runs step (a queue pass, or a task-list pass) until done holds; false when it
// did not within the bound, which lies far beyond any stall limit the tests set.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace launchertest
