#pragma once
// The task a client asked the agent to check, and which of the agent's
// statuses speak of that check. Until the agent has answered the check with 0
// it still reports the task as it stood before (finished, perhaps, on data
// that has since been damaged, or in another folder), so only statuses that
// come after that answer count, and only those of the asked torrent in the
// asked folder. The launcher and agent_cli both follow these rules.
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

    // What a counted status asks of the client. The agent stopped the torrent
    // on an error (paused, with its message): nothing more comes of it.
    static bool IsAgentError(const Agent::TaskStatus& status);
    // The check has ended and found pieces missing, and the agent only seeds:
    // the download is to be asked for. Only then: while the check runs every
    // status shows nothing done yet, and a whole folder needs no download.
    static bool FoundMissing(const Agent::TaskStatus& status);
    // Every byte is there, and the agent has written its marker.
    static bool IsComplete(const Agent::TaskStatus& status);

private:
    // The agent keeps one task per torrent and takes a check for its task's
    // folder in whatever letter case as the same task, keeping its first
    // spelling: torrent and folder compare without case.
    std::string url_;
    std::string folder_;
    bool asked_ = false;
    bool taken_ = false;
};
