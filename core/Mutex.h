#pragma once
// The core's recursive lock: the thread that holds it may lock it again.
#include "platform/RecursiveLock.h"

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }

private:
    platform::RecursiveLock lock_;
};

class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~ScopedLock() { mutex_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex& mutex_;
};
