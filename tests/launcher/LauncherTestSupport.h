#pragma once
// What the launcher's suites share: a receiver of the download queue's signals,
// a pump that runs queue passes until something has happened, and a session of
// the test's own (guards, settings and folders never shared with another run).
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DownloadManager.h"
#include "core/sigslot.h"
#include "tests/support/TempDir.h"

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

// The session's folders in a temporary folder for the object's lifetime: the
// runtime folder (single-instance guards), the registry, the data folders.
class PrivateSession {
public:
    PrivateSession()
    {
        for (const char* sub : {"run", "config", "data", "state", "common"}) {
            ::mkdir((root_ / sub).c_str(), 0700);
        }
        Set("XDG_RUNTIME_DIR", root_ / "run");
        Set("XDG_CONFIG_HOME", root_ / "config");
        Set("XDG_DATA_HOME", root_ / "data");
        Set("XDG_STATE_HOME", root_ / "state");
        Set("QV_COMMON_APPDATA", root_ / "common");
    }
    ~PrivateSession()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else ::unsetenv(it->name.c_str());
        }
    }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;
    const std::string& Root() const { return root_.path(); }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    void Set(const char* name, const std::string& value)
    {
        const char* old = ::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        ::setenv(name, value.c_str(), 1);
    }
    qvtest::TempDir root_{"qv-session"};
    std::vector<Saved> saved_;
};

}  // namespace launchertest
