#pragma once
// The recursive lock behind the core's Mutex (a critical section on Windows).
#include <mutex>

namespace platform {

class RecursiveLock {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
