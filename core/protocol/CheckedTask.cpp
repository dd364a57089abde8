#include "core/protocol/CheckedTask.h"

#include "core/TextUtils.h"

void CheckedTask::Asked(const std::string& url, const std::string& targetpath)
{
    url_ = ToLower(url);
    folder_ = ToLower(targetpath);
    asked_ = true;
    taken_ = false;
}

void CheckedTask::OnResult(const Agent::cmdRequestResult& result)
{
    // Answers come in the order of the requests, and a client has one check
    // in flight at a time: the next answer to a check is this check's.
    if (!asked_ || result.command != Agent::kCmdTaskCheck) return;
    taken_ = result.err_code == 0;
}

void CheckedTask::Forget()
{
    asked_ = false;
    taken_ = false;
}

bool CheckedTask::Counts(const Agent::TaskStatus& status) const
{
    return taken_ && ToLower(status.url) == url_ && ToLower(status.targetpath) == folder_;
}

bool CheckedTask::IsAgentError(const Agent::TaskStatus& status)
{
    return status.is_paused && !status.error_message.empty();
}

bool CheckedTask::FoundMissing(const Agent::TaskStatus& status)
{
    return status.status == 1 && status.is_upload_mode && !IsAgentError(status);
}

bool CheckedTask::IsComplete(const Agent::TaskStatus& status)
{
    return status.status == 2 && status.bytes_done >= status.bytes_total;
}
