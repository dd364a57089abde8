// agent_cli: asks the update agent to check and download one torrent into one
// folder, printing each answer of the agent and each status of that torrent in
// that folder from the check's answer on (one line each; a progress bar on a
// terminal). Starts the agent when none runs, as the launcher does.
//
//     agent_cli [--timeout SECONDS] [--log FILE] <torrent url> <target folder>
//
// Exit status: 0 the torrent is complete in that folder, 1 the agent refused
// the request, 2 the time ran out, 3 the agent stopped the torrent on an error
// (its message printed), 64 bad arguments (a timeout that is not a whole
// number of seconds, a target folder that is not absolute).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/protocol/CheckedTask.h"
#include "launcher/AgentClient.h"
#include "platform/Paths.h"
#include "tools/agent_cli/StatusPrinter.h"

namespace {

constexpr uint32_t kPassPauseMs = 10;
// The agent's answer to a check whose torrent's files ("<url>.hash",
// "<url>.z") it could not fetch, and an elevated agent's to a torrent that is
// not the update server's.
constexpr int32_t kTorrentNotFetched = 25;

constexpr int kExitComplete = 0;
constexpr int kExitRefused = 1;
constexpr int kExitTimedOut = 2;
constexpr int kExitAgentError = 3;

class Session : public sigslot::has_slots {
public:
    Session(std::string url, std::string target, StatusPrinter& printer)
        : url_(std::move(url)), target_(std::move(target)), printer_(printer)
    {
    }

    void OnConnection(bool connected)
    {
        printer_.Message(connected ? "connected" : "disconnected");
        // A new connection gets the check again, and waits for its answer again.
        check_.Forget();
        if (!connected) return;
        downloadAsked_ = false;
        check_.Asked(url_, target_);
        if (!Singleton<AgentClient>::Instance()->DoUpdateCheck(url_, target_)) printer_.Message("check not sent");
    }

    void OnResult(const Agent::cmdRequestResult& result)
    {
        printer_.Message("result command=" + ToString(static_cast<int32_t>(result.command)) +
                         " err_code=" + ToString(static_cast<int32_t>(result.err_code)) + " message=\"" +
                         result.err_message + "\"");
        if (result.command == Agent::kCmdTaskCheck && result.err_code == kTorrentNotFetched)
            printer_.Message("the torrent's files could not be fetched from that URL (\"" + url_ + ".hash\", \"" +
                             url_ + ".z\"); an agent running as root takes only the update server's torrents");
        if (result.err_code != 0 && (result.command == Agent::kCmdTaskCheck || result.command == Agent::kCmdTaskDownload))
            Finish(kExitRefused);
        check_.OnResult(result);
    }

    void OnStatus(const Agent::TaskStatus& status)
    {
        if (!check_.Counts(status)) return;
        printer_.Status(status);
        if (CheckedTask::IsAgentError(status)) {
            printer_.Message("agent error: " + status.error_message);
            Finish(kExitAgentError);
            return;
        }
        if (CheckedTask::IsComplete(status)) {
            Finish(kExitComplete);
            return;
        }
        // The check found pieces missing: ask for the download, once.
        if (CheckedTask::FoundMissing(status) && !downloadAsked_) {
            downloadAsked_ = true;
            Singleton<AgentClient>::Instance()->DoUpdateDownload(url_);
        }
    }

    void Finish(int code)
    {
        if (finished_) return;
        finished_ = true;
        Singleton<Core>::Instance()->exitCode = code;
        Singleton<Core>::Instance()->Shutdown(code);
    }
    bool IsFinished() const { return finished_; }

private:
    std::string url_;
    std::string target_;
    StatusPrinter& printer_;
    CheckedTask check_;
    bool downloadAsked_ = false;
    bool finished_ = false;
};

int Usage()
{
    std::fprintf(stderr, "usage: agent_cli [--timeout SECONDS] [--log FILE] <torrent url> <target folder>\n");
    return 64;
}

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "agent_cli: %s\n", message.c_str());
    return 64;
}

// A whole number of seconds, 1 or more, as milliseconds; -1 for anything else.
int64_t TimeoutMs(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int64_t seconds = std::stoll(text);
    return seconds > 0 ? seconds * 1000 : -1;
}

// "/x" or a drive-letter form ("Z:\x"): the agent resolves a target on its
// own working folder, which is not the caller's.
bool IsAbsoluteFolder(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

}  // namespace

int main(int argc, char** argv)
{
    int64_t timeoutMs = 0;
    std::string logFile;
    std::string args[2];
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--timeout" && i + 1 < argc) {
            timeoutMs = TimeoutMs(argv[++i]);
            if (timeoutMs < 0)
                return Refuse("--timeout takes a whole number of seconds above 0, not \"" + std::string(argv[i]) +
                              "\"");
        } else if (arg == "--log" && i + 1 < argc) {
            logFile = argv[++i];
        } else if (positional < 2 && (arg.empty() || arg[0] != '-')) {
            args[positional++] = arg;
        } else {
            return Usage();
        }
    }
    if (positional != 2) return Usage();
    if (!IsAbsoluteFolder(args[1]))
        return Refuse("the target folder must be an absolute path, not \"" + args[1] + "\"");
    const std::string target = args[1][0] == '/' ? platform::FromNative(args[1]) : args[1];

    Core* core = Singleton<Core>::Instance();
    if (!logFile.empty()) {
        auto file = std::make_shared<LogTargetFile>(platform::FromNative(logFile), false);
        LogHolder::GetLog().AddTarget(file);
    }

    StatusPrinter printer(stdout, isatty(STDOUT_FILENO) != 0);
    Session session(args[0], target, printer);
    AgentClient* client = Singleton<AgentClient>::Instance();
    client->ConnectionChanged.connect(&session, &Session::OnConnection);
    client->RequestResultReceived.connect(&session, &Session::OnResult);
    client->TaskStatusReceived.connect(&session, &Session::OnStatus);

    const int64_t start = core->GetSystemTimer()->GetNow();
    TaskList& tasks = core->GetTaskList();
    while (tasks.Run()) {
        if (timeoutMs > 0 && core->GetSystemTimer()->GetNow() - start > timeoutMs && !session.IsFinished()) {
            printer.Message("timed out");
            session.Finish(kExitTimedOut);
            continue;
        }
        SleepMs(kPassPauseMs);
    }
    printer.Finish();
    return core->exitCode;
}
