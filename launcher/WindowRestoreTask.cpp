/*
 * Compares the guard's count of restore requests with the last one seen and focuses the window
 * when it changed; several requests between two updates focus it once.
 */
#include "launcher/WindowRestoreTask.h"

#include "core/Log.h"
#include "core/SingleInstanceGuard.h"
#include "engine/VexaEngine.h"

// Starting from the current count leaves earlier requests out.
WindowRestoreTask::WindowRestoreTask(const std::unique_ptr<SingleInstanceGuard>& guard)
    : Task("*WindowRestore"), guard_(guard), seen_(guard ? guard->GetRestoreRequests() : 0)
{
}

void WindowRestoreTask::Update()
{
    if (!guard_) return;
    const uint32_t requests = guard_->GetRestoreRequests();
    if (requests == seen_) return;
    seen_ = requests;
    LOG_INFO << "* Window restore requested by another launcher";
    if (IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance()) engine->focus_window(true);
}
