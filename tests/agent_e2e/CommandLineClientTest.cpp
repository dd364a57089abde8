// agent_cli against a scripted agent on the agent's port: which statuses count
// for the folder it asked for. The agent keeps one task per torrent, so until
// it has taken a new check it still reports the task it had, perhaps for
// another folder, perhaps finished; only the asked folder's statuses from the
// check's answer on may end the tool with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/Core.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/protocol/AgentProtocol.h"
#include "platform/Paths.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedAgent.h"

using agenttest::AgentSandbox;
using agenttest::RunLoopUntil;

namespace {

constexpr char kUrl[] = "http://127.0.0.1:1/static/build/game.torrent";

// The running tool and the lines it printed, read on a thread of their own so
// that the loop keeps serving the tool meanwhile.
class RunningCli {
public:
    explicit RunningCli(const std::vector<std::string>& argv) : process_(argv), reader_([this] { Read(); }) {}
    ~RunningCli()
    {
        process_.Signal(SIGKILL);
        process_.Stop();
        reader_.join();
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool Printed(size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size() >= count;
    }
    bool OutputEnded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    bool HasEnded() { return process_.HasEnded(); }
    int Wait() { return process_.Wait(); }

private:
    void Read()
    {
        for (std::string line; process_.ReadLine(line);) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }

    qvtest::ChildProcess process_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool ended_ = false;
    std::thread reader_;
};

// Whose task a scripted status tells of.
enum class Folder {
    kOwn,         // the folder the tool asked for, spelled as it asked
    kOwnLowered,  // the same folder as an earlier check spelled it, lower-cased
    kOther,       // the same torrent's task in another folder
};

// One message of the scripted agent, in order.
struct Step {
    enum Kind { kCheckTaken, kDownloadTaken, kStatus } kind = kStatus;
    Folder folder = Folder::kOwn;
    int state = 0;  // 0 checking, 1 downloading, 2 finished
    int64_t done = 0;
    int64_t total = 0;
    bool uploadMode = false;
    // The line the tool prints for it; empty when it must print none.
    std::string line;

    // A status of its own folder from the check's end (downloading) while
    // the agent only seeds: the check found pieces missing, and the tool asks
    // for the download. A status of the check itself asks for nothing.
    bool AsksDownload() const { return kind == kStatus && !line.empty() && state == 1 && uploadMode; }
};

// The agent's answer that it took the request.
Step CheckTaken()
{
    return {Step::kCheckTaken, Folder::kOwn, 0, 0, 0, false, "result command=8002 err_code=0 message=\"\""};
}
Step DownloadTaken()
{
    return {Step::kDownloadTaken, Folder::kOwn, 0, 0, 0, false, "result command=8004 err_code=0 message=\"\""};
}
// A status the tool counts as its own: it prints it.
Step Own(int state, int64_t done, int64_t total, bool uploadMode, Folder folder = Folder::kOwn)
{
    static const char* const kStates[] = {"checking", "downloading", "finished"};
    return {Step::kStatus, folder, state, done, total, uploadMode,
            "status=" + std::to_string(state) + " state=" + kStates[state]};
}
// A status that says nothing of the tool's folder: it prints nothing for it.
Step Ignored(Folder folder, int state, int64_t done, int64_t total, bool uploadMode)
{
    return {Step::kStatus, folder, state, done, total, uploadMode, ""};
}

struct CliCase {
    const char* name;
    std::vector<Step> steps;  // the last one completes the tool's folder
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CommandLineClient : public ::testing::TestWithParam<CliCase> {
protected:
    void SetUp() override
    {
        ownNative = sandbox.Root() + "/new install";
        ASSERT_TRUE(agent.Start());
    }

    Agent::TaskStatus StatusOf(const Step& step) const
    {
        std::string folder = requestedFolder;
        if (step.folder == Folder::kOwnLowered) folder = ToLower(requestedFolder);
        if (step.folder == Folder::kOther) folder = platform::FromNative(sandbox.Root() + "/old install");
        Agent::TaskStatus status(ToLower(kUrl), folder, 3);
        status.status = step.state;
        status.bytes_done = step.done;
        status.bytes_total = step.total;
        status.progress = step.total > 0 ? static_cast<float>(step.done) / static_cast<float>(step.total) : 0.0f;
        status.is_upload_mode = step.uploadMode;
        return status;
    }

    AgentSandbox sandbox;  // first: the scripted agent's guard lies in its folders
    qvtest::ScriptedAgent agent;
    std::string ownNative;
    std::string requestedFolder;  // as the tool's check spelled it
};

TEST_P(CommandLineClient, EndsWithZeroOnlyOnceItsOwnFolderIsComplete)
{
    RunningCli cli({AgentSandbox::BuiltTool("agent_cli"), "--timeout", "120", kUrl, ownNative});
    ASSERT_TRUE(RunLoopUntil([&] { return agent.Count(Agent::kCmdTaskCheck) >= 1 || cli.OutputEnded(); }))
        << ::testing::PrintToString(cli.Lines());
    ASSERT_EQ(agent.Count(Agent::kCmdTaskCheck), 1) << ::testing::PrintToString(cli.Lines());
    for (const qvtest::AgentRequest& r : agent.Requests())
        if (r.command == Agent::kCmdTaskCheck) requestedFolder = r.targetpath;
    EXPECT_EQ(requestedFolder, platform::FromNative(ownNative));

    std::vector<std::string> expected{"connected"};
    const std::vector<Step>& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (i + 1 == steps.size()) {
            ASSERT_FALSE(cli.HasEnded()) << "ended before its folder was complete, after "
                                         << ::testing::PrintToString(cli.Lines());
        }
        if (step.kind == Step::kCheckTaken) agent.SendResult(Agent::kCmdTaskCheck, 0, "");
        if (step.kind == Step::kDownloadTaken) agent.SendResult(Agent::kCmdTaskDownload, 0, "");
        if (step.kind == Step::kStatus) agent.SendStatus(StatusOf(step));
        if (step.line.empty()) continue;  // the next printed line shows it was read
        expected.push_back(step.line);
        // Lines arrive in the order of the messages: the steps without one
        // before it were read, and did not end the tool.
        ASSERT_TRUE(RunLoopUntil([&] { return cli.Printed(expected.size()) || cli.OutputEnded(); }));
        const std::vector<std::string> lines = cli.Lines();
        ASSERT_GE(lines.size(), expected.size())
            << "ended without printing \"" << step.line << "\", after " << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[expected.size() - 1].substr(0, step.line.size()), step.line)
            << ::testing::PrintToString(lines);
        if (step.AsksDownload()) {
            ASSERT_TRUE(RunLoopUntil([&] { return agent.Count(Agent::kCmdTaskDownload) >= 1; }));
        }
    }

    ASSERT_TRUE(RunLoopUntil([&] { return cli.HasEnded() && cli.OutputEnded(); }));
    const int status = cli.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> lines = cli.Lines();
    EXPECT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    // A download is asked for its own folder only, and once.
    const bool asked = std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.AsksDownload(); });
    EXPECT_EQ(agent.Count(Agent::kCmdTaskDownload), asked ? 1 : 0);
}

constexpr int64_t kSize = 1000;

INSTANTIATE_TEST_SUITE_P(
    Scripts, CommandLineClient,
    ::testing::Values(
        // The game installed elsewhere: its finished task is reported before
        // the agent took the check for the new folder.
        CliCase{"OtherFolderFinishedBeforeTheCheckIsTaken",
                {Ignored(Folder::kOther, 2, 700, 700, true), CheckTaken(), Own(0, 0, kSize, true),
                 Own(1, 0, kSize, true), DownloadTaken(), Own(1, 400, kSize, false), Own(2, kSize, kSize, false)}},
        // The same folder's earlier task, finished before the recheck the new
        // check makes.
        CliCase{"OwnFolderFinishedBeforeTheCheckIsTaken",
                {Ignored(Folder::kOwn, 2, kSize, kSize, true), CheckTaken(), Own(0, 0, kSize, true),
                 Own(2, kSize, kSize, true)}},
        // An agent that has not taken the check asks for no download either.
        CliCase{"OtherFolderLackingPiecesBeforeTheCheckIsTaken",
                {Ignored(Folder::kOther, 1, 100, 700, true), CheckTaken(), Own(2, kSize, kSize, true)}},
        CliCase{"OwnFolderCompletes",
                {CheckTaken(), Own(0, 0, kSize, true), Own(1, 200, kSize, true), DownloadTaken(),
                 Own(1, 600, kSize, false), Own(2, kSize, kSize, false)}},
        CliCase{"OtherFolderFinishedAfterTheCheckIsTaken",
                {CheckTaken(), Own(0, 0, kSize, true), Ignored(Folder::kOther, 2, 700, 700, false),
                 Own(1, 0, kSize, true), DownloadTaken(), Own(2, kSize, kSize, false)}},
        // A check in another letter case finds the agent's task under its first
        // spelling, and the statuses keep that.
        CliCase{"OwnFolderInTheSpellingTheAgentKept",
                {CheckTaken(), Own(0, 0, kSize, true, Folder::kOwnLowered),
                 Own(2, kSize, kSize, true, Folder::kOwnLowered)}}));

}  // namespace
