#pragma once
// The task a client asked the agent to check, and which of the agent's
// statuses speak of that check. Until the agent has answered the check with 0
// it still reports the task as it stood before (finished, perhaps, on data
// that has since been damaged, or in another folder), so only statuses that
// come after that answer count, and only those of the asked torrent in the
// asked folder. The launcher and agent_cli both follow this rule.
#include <string>

#include "core/protocol/AgentRecords.h"

class CheckedTask {
public:
    // A check of url into targetpath went out: statuses wait for its answer.
    void Asked(const std::string& url, const std::string& targetpath);
    // Every answer of the agent; only the one to the check counts here.
    void OnResult(const Agent::cmdRequestResult& result);
    // The connection that carried the check is gone, and its answer with it.
    void Forget();

    bool IsTaken() const { return taken_; }
    // A status of the checked task, sent after the agent took the check.
    bool Counts(const Agent::TaskStatus& status) const;

private:
    // The agent keeps one task per torrent and takes a check for its task's
    // folder in whatever letter case as the same task, keeping its first
    // spelling: torrent and folder compare without case.
    std::string url_;
    std::string folder_;
    bool asked_ = false;
    bool taken_ = false;
};
