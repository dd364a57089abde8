#pragma once
// Managers created on first use and destroyed at process exit in reverse order of
// creation. A use after its destruction ends the process with exit code 0: a
// manager is never brought back to life by a late caller.
//     Singleton<Core>::Instance()->Shutdown(0);
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/ProcessExit.h"

struct SingletonEmpty {};

template <class T, class Tag = SingletonEmpty>
class Singleton : public T {
public:
    static T* Instance()
    {
        if (Singleton* existing = instance_.load(std::memory_order_acquire)) return existing;
        // Creation is serialised: the log's holder may be wanted by two threads at once.
        std::lock_guard<std::recursive_mutex> guard(CreationLock());
        if (Singleton* existing = instance_.load(std::memory_order_acquire)) return existing;
        if (destroyed_.load(std::memory_order_acquire)) platform::EndProcessNow(0);
        auto* created = new Singleton();
        instance_.store(created, std::memory_order_release);
        std::atexit(&Destroy);
        return created;
    }

    static bool IsDestroyed() { return destroyed_.load(std::memory_order_acquire); }
    // Whether the instance exists now, without creating it.
    static bool Exists() { return instance_.load(std::memory_order_acquire) != nullptr; }

private:
    Singleton() = default;

    static void Destroy()
    {
        delete instance_.load(std::memory_order_acquire);
        destroyed_.store(true, std::memory_order_release);
        instance_.store(nullptr, std::memory_order_release);
    }

    static std::recursive_mutex& CreationLock()
    {
        // Recursive: a manager's constructor may create another manager.
        static std::recursive_mutex lock;
        return lock;
    }

    static inline std::atomic<Singleton*> instance_{nullptr};
    static inline std::atomic<bool> destroyed_{false};
};
