#pragma once
// Tells whether a program runs in this session: a named 32-byte shared block
// whose first word is the owner's main window. The agent, the launcher and the
// game each hold one named after their title; a second copy finds the block
// taken, asks the first to restore its window and leaves.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class SharedRecord;
}

class SingleInstanceGuard {
public:
    // Holding the block makes this program its owner when nobody else is;
    // looking only tells whether somebody is, and never takes the name (a
    // program starting at that moment must still find it free).
    enum Use { kHold, kLook };
    // The block of "x9Ytrt_" + name.
    explicit SingleInstanceGuard(const std::string& name, Use use = kHold);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool IsAlreadyRunning() const { return alreadyRunning_; }
    // Asks the owner to restore and raise its window; false when this guard is
    // the owner, the block could not be opened or the owner stored no window.
    bool ActivateWindow();
    // Stores this program's window token; only the owner does.
    void SetWindow(uint32_t window);

    // For the owner: the number of restore requests other programs made so far;
    // the owner restores its window whenever the number grows.
    uint32_t GetRestoreRequests() const;

private:
    std::unique_ptr<platform::SharedRecord> view_;
    bool owner_ = false;
    bool alreadyRunning_ = false;
};
