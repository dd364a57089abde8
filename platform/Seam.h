#pragma once
// A process-wide facility behind an interface, so that a test can put its own
// implementation in place in-process. The product only ever uses the default.
#include <atomic>

namespace platform {

template <class Interface>
class Seam {
public:
    static Interface& Get()
    {
        Interface* replaced = current_.load(std::memory_order_acquire);
        return replaced ? *replaced : Default();
    }
    // Returns the implementation that was in place (null for the default).
    static Interface* Replace(Interface* impl) { return current_.exchange(impl, std::memory_order_acq_rel); }

    // Defined by the facility's own source file.
    static Interface& Default();

private:
    static inline std::atomic<Interface*> current_{nullptr};
};

// Puts an implementation in place for one scope (tests).
template <class Interface>
class ScopedSeam {
public:
    explicit ScopedSeam(Interface& impl) : previous_(Seam<Interface>::Replace(&impl)) {}
    ~ScopedSeam() { Seam<Interface>::Replace(previous_); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Interface* previous_;
};

}  // namespace platform
