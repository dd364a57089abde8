/*
 * Uses a named shared record to find out whether another program holds the name. The owner
 * publishes its window in one word; later copies raise a counter in another, which the owner reads
 * to notice their requests.
 */
#include "core/SingleInstanceGuard.h"

#include "core/Constants.h"
#include "platform/InstanceGuard.h"

namespace {
constexpr size_t kWindowWord = 0;
constexpr size_t kRestoreRequestsWord = 1;
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const std::string& name, Use use)
{
    const platform::RecordAccess access =
        use == kLook ? platform::RecordAccess::kLookOnly : platform::RecordAccess::kOwnWhenFree;
    view_ = platform::OpenSharedRecord(Constants::kInstanceMappingPrefix + name, nullptr, access);
    alreadyRunning_ = view_ && view_->AlreadyExisted();
    owner_ = view_ && use == kHold && !alreadyRunning_;
    // Needs owner_ decided first: an owner starts with no window, while for any other guard the
    // call does nothing and leaves the running program's window in place.
    SetWindow(0);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::ActivateWindow()
{
    if (!alreadyRunning_ || !view_ || view_->Word(kWindowWord) == 0) return false;
    view_->IncrementWord(kRestoreRequestsWord);
    return true;
}

void SingleInstanceGuard::SetWindow(uint32_t window)
{
    if (owner_) view_->SetWord(kWindowWord, window);
}

uint32_t SingleInstanceGuard::GetRestoreRequests() const
{
    return view_ ? view_->Word(kRestoreRequestsWord) : 0;
}
