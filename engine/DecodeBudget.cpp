/*
 * Measures one thread's processor time against a limit; construction and later questions must
 * happen on that same thread.
 */
#include "engine/DecodeBudget.h"

#include "platform/ThreadCpuClock.h"

DecodeBudget::DecodeBudget(int64_t limitNs)
    : limitNs_(limitNs), startNs_(platform::CurrentThreadCpuClock().ThreadNanoseconds())
{
}

bool DecodeBudget::Spent()
{
    if (spent_) return true;
    usedNs_ = platform::CurrentThreadCpuClock().ThreadNanoseconds() - startNs_;
    spent_ = usedNs_ > limitNs_;
    return spent_;
}
