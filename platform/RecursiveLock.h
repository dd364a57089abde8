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

// Holds a RecursiveLock for its scope.
class ScopedRecursiveLock {
public:
    explicit ScopedRecursiveLock(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedRecursiveLock() { lock_.Unlock(); }
    ScopedRecursiveLock(const ScopedRecursiveLock&) = delete;
    ScopedRecursiveLock& operator=(const ScopedRecursiveLock&) = delete;

private:
    RecursiveLock& lock_;
};

}  // namespace platform
