// The road of one update with the real agent, the real client, the local
// update server and a seeder: register, check, download, the statuses and the
// completion marker; statuses go to their launcher only; a restart resumes.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "BuildSettings.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/MD5.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/CheckedTask.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/FastExpireHash.h"
#include "core/protocol/NetDatagram.h"
#include "launcher/AgentClient.h"
#include "platform/Paths.h"
#include "tests/agent_e2e/AgentSandbox.h"
#include "tests/protocol/ProtocolSupport.h"
#include "tests/support/LocalSwarm.h"

namespace fs = std::filesystem;
using agenttest::AgentSandbox;
using agenttest::RunLoopUntil;

namespace {

// The test is the launcher: it drives the agent client as the main screen does.
class Launcher : public sigslot::has_slots {
public:
    Launcher(std::string url, std::string target) : url_(std::move(url)), target_(std::move(target))
    {
        AgentClient* client = Singleton<AgentClient>::Instance();
        client->ConnectionChanged.connect(this, &Launcher::OnConnection);
        client->TaskStatusReceived.connect(this, &Launcher::OnStatus);
        client->RequestResultReceived.connect(this, &Launcher::OnResult);
    }

    void OnConnection(bool connected)
    {
        connections.push_back(connected);
        if (connected && autoCheck) Singleton<AgentClient>::Instance()->DoUpdateCheck(url_, target_);
    }
    void OnResult(const Agent::cmdRequestResult& result) { results.push_back(result); }
    void OnStatus(const Agent::TaskStatus& status)
    {
        statuses.push_back(status);
        // Asked once the check is over: a status taken while it still runs shows
        // every piece missing too, and switching a torrent the check then finds
        // complete removes its marker for good.
        if (autoDownload && status.status == 1 && status.is_upload_mode && status.bytes_done < status.bytes_total &&
            !downloadAsked) {
            downloadAsked = true;
            downloadAskedAt = statuses.size();
            Singleton<AgentClient>::Instance()->DoUpdateDownload(url_);
        }
    }
    bool Complete() const
    {
        return !statuses.empty() && statuses.back().status == 2 &&
               statuses.back().bytes_done == statuses.back().bytes_total && statuses.back().bytes_total > 0;
    }

    bool autoCheck = true;
    bool autoDownload = true;
    bool downloadAsked = false;
    size_t downloadAskedAt = 0;
    std::vector<bool> connections;
    std::vector<Agent::TaskStatus> statuses;
    std::vector<Agent::cmdRequestResult> results;

private:
    std::string url_;
    std::string target_;
};

std::string MarkerFor(const std::string& torrentName)
{
    const std::string digest = MD5().Hash(ToLower(torrentName) + BuildSettings::kMarkerSalt);
    std::string bytes;
    bytes += static_cast<char>(digest.size() & 0xFF);
    bytes += static_cast<char>(digest.size() >> 8);
    return bytes + digest;
}

class AgentDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        sandbox.InstallAgent();
        fs::create_directories(target);
    }

    // Starts the installed agent and waits until it serves (it updates itself
    // from the demo list first and restarts).
    void StartAgent()
    {
        qvtest::ChildProcess starter({sandbox.InstalledExe()});
        starter.CloseOutput();
        ASSERT_TRUE(agenttest::WaitFor([&] {
            return sandbox.InstalledAgents().size() == 1 && agenttest::AgentPortOpen() &&
                   sandbox.CountInLog("CommandServer started") > servedBefore;
        })) << sandbox.ReadLog();
        servedBefore = sandbox.CountInLog("CommandServer started");
        starter.Wait();
    }

    AgentSandbox sandbox;
    qvtest::LocalSwarm swarm{[] {
        qvtest::LocalSwarm::Options options;
        options.serverPort = 12180;
        options.dataSize = 8 << 20;
        return options;
    }()};
    std::string target = sandbox.Root() + "/install";
    int servedBefore = 0;
};

TEST_F(AgentDownload, CheckThenDownloadReportsEachStageAndWritesTheMarker)
{
    StartAgent();
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    Launcher launcher(data.url, platform::FromNative(target));
    ASSERT_TRUE(RunLoopUntil([&] { return launcher.Complete(); })) << sandbox.ReadLog();

    ASSERT_FALSE(launcher.results.empty());
    bool checkAnswered = false;
    for (const auto& result : launcher.results) {
        if (result.command == Agent::kCmdTaskCheck) {
            checkAnswered = true;
            EXPECT_EQ(result.err_code, 0) << result.err_message;
        }
        if (result.command == Agent::kCmdTaskDownload) {
            EXPECT_EQ(result.err_code, 0) << result.err_message;
        }
    }
    EXPECT_TRUE(checkAnswered);
    ASSERT_TRUE(launcher.downloadAsked);

    // Before the download: checking or available, always in upload mode.
    for (size_t i = 0; i < launcher.downloadAskedAt; ++i) {
        const Agent::TaskStatus& s = launcher.statuses[i];
        EXPECT_TRUE(s.status == 0 || s.status == 1) << i;
        EXPECT_TRUE(s.is_upload_mode) << i;
        EXPECT_EQ(s.url, ToLower(data.url));
        EXPECT_EQ(s.id, 3);
    }
    const Agent::TaskStatus& available = launcher.statuses[launcher.downloadAskedAt - 1];
    EXPECT_EQ(available.status, 1);
    EXPECT_LT(available.bytes_done, available.bytes_total);
    EXPECT_EQ(available.bytes_total, data.totalSize);

    // After it: out of upload mode, ending complete, finished only once every
    // byte is there. The bytes done may step back by up to a piece when a
    // block in flight is given up or a piece fails its check, never more.
    int64_t best = 0;
    bool leftUploadMode = false;
    for (size_t i = launcher.downloadAskedAt; i < launcher.statuses.size(); ++i) {
        const Agent::TaskStatus& s = launcher.statuses[i];
        leftUploadMode = leftUploadMode || !s.is_upload_mode;
        if (leftUploadMode) {
            EXPECT_FALSE(s.is_upload_mode) << i;
        }
        if (s.status != 0) {
            EXPECT_GE(s.bytes_done, best - data.pieceSize) << i;
            best = std::max<int64_t>(best, s.bytes_done);
        }
        EXPECT_LE(s.bytes_done, s.bytes_total) << i;
        if (s.status == 2) {
            EXPECT_EQ(s.bytes_done, s.bytes_total) << i;
        }
    }
    EXPECT_TRUE(leftUploadMode);
    EXPECT_EQ(launcher.statuses.back().status, 2);
    EXPECT_EQ(launcher.statuses.back().bytes_done, data.totalSize);

    const std::string marker = target + "/" + data.name + "/complete.sign";
    ASSERT_TRUE(agenttest::WaitFor([&] { return fs::exists(marker); })) << sandbox.ReadLog();
    EXPECT_EQ(qvtest::ReadFile(marker), MarkerFor(data.name));
    // Complete means every piece checked; the last blocks may still be on
    // their way to the files.
    agenttest::WaitFor([&] {
        for (const qvtest::SwarmFile& file : data.files)
            if (qvtest::ReadFile(target + "/" + file.path) != qvtest::ReadFile(data.SeedFile(file))) return false;
        return true;
    });
    for (const qvtest::SwarmFile& file : data.files)
        EXPECT_EQ(qvtest::ReadFile(target + "/" + file.path), qvtest::ReadFile(data.SeedFile(file))) << file.path;

    // The self-update at start-up swapped the demo list's files in and restarted.
    EXPECT_TRUE(sandbox.LogHas("Self-Update: replacing file: "));
    EXPECT_TRUE(sandbox.LogHas("Self-Update: nothing to update."));
}

// A client that checks a folder and switches the download on at one moment of
// that check, whatever the check finds: with the check request, on the
// agent's answer to it (the check has begun), or once the check told the
// torrent finished.
enum class SwitchOn { kBeforeTheCheck, kDuringTheCheck, kAfterTheCheck };

class SwitchingClient : public sigslot::has_slots {
public:
    using Clock = std::chrono::steady_clock;

    SwitchingClient(std::string url, std::string target, SwitchOn when)
        : url_(std::move(url)), target_(std::move(target)), when_(when)
    {
        AgentClient* client = Singleton<AgentClient>::Instance();
        client->TaskStatusReceived.connect(this, &SwitchingClient::OnStatus);
        client->RequestResultReceived.connect(this, &SwitchingClient::OnResult);
    }

    void Check()
    {
        check_.Asked(url_, target_);
        Singleton<AgentClient>::Instance()->DoUpdateCheck(url_, target_);
        if (when_ == SwitchOn::kBeforeTheCheck) SwitchOnNow();
    }
    void OnResult(const Agent::cmdRequestResult& result)
    {
        check_.OnResult(result);
        // The agent answers a check once it has begun it.
        if (when_ == SwitchOn::kDuringTheCheck && check_.IsTaken() && !switched) SwitchOnNow();
        if (result.command != Agent::kCmdTaskDownload) return;
        downloadResult = result;
        answeredAt = Clock::now();
        statusesBeforeAnswer = statuses.size();
    }
    void OnStatus(const Agent::TaskStatus& status)
    {
        if (!check_.Counts(status)) return;
        statuses.push_back(status);
        arrivals.push_back(Clock::now());
        if (switched) return;
        if (when_ == SwitchOn::kAfterTheCheck && CheckedTask::IsComplete(status)) SwitchOnNow();
    }
    bool Answered() const { return downloadResult.command == Agent::kCmdTaskDownload; }
    // Statuses that came after the answer to the download request.
    size_t StatusesAfterTheAnswer() const { return Answered() ? statuses.size() - statusesBeforeAnswer : 0; }

    bool switched = false;
    Agent::cmdRequestResult downloadResult;
    Clock::time_point answeredAt;
    size_t statusesBeforeAnswer = 0;
    std::vector<Agent::TaskStatus> statuses;
    std::vector<Clock::time_point> arrivals;

private:
    void SwitchOnNow()
    {
        switched = true;
        Singleton<AgentClient>::Instance()->DoUpdateDownload(url_);
    }

    std::string url_;
    std::string target_;
    SwitchOn when_;
    CheckedTask check_;
};

// A whole folder has nothing to fetch: the download switched on before, during
// or after its check leaves the torrent finished, still told and marked.
TEST_F(AgentDownload, DownloadSwitchedOnForAWholeFolderKeepsItsFinish)
{
    StartAgent();
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    Launcher connection(data.url, platform::FromNative(target));
    connection.autoCheck = false;
    connection.autoDownload = false;
    ASSERT_TRUE(RunLoopUntil([&] { return Singleton<AgentClient>::Instance()->IsConnected(); }));
    const struct {
        const char* name;
        SwitchOn when;
    } cases[] = {{"BeforeTheCheck", SwitchOn::kBeforeTheCheck},
                 {"DuringTheCheck", SwitchOn::kDuringTheCheck},
                 {"AfterTheCheck", SwitchOn::kAfterTheCheck}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = sandbox.Root() + "/" + c.name;
        fs::create_directories(folder);
        fs::copy(data.seedSavePath + "/" + data.name, folder + "/" + data.name, fs::copy_options::recursive);
        const std::string marker = folder + "/" + data.name + "/complete.sign";
        SwitchingClient client(data.url, platform::FromNative(folder), c.when);
        client.Check();
        bool markerLost = false;
        // A few statuses after the answer, the last of them finished.
        ASSERT_TRUE(RunLoopUntil([&] {
            if (client.Answered() && client.StatusesAfterTheAnswer() > 0 && !fs::exists(marker) &&
                c.when == SwitchOn::kAfterTheCheck)
                markerLost = true;
            return client.StatusesAfterTheAnswer() >= 3 && CheckedTask::IsComplete(client.statuses.back());
        }, 30)) << client.StatusesAfterTheAnswer() << " statuses after the answer\n" << sandbox.ReadLog();
        EXPECT_EQ(client.downloadResult.err_code, 0) << client.downloadResult.err_message;
        const auto firstAfter = client.arrivals[client.statusesBeforeAnswer] - client.answeredAt;
        EXPECT_LT(firstAfter, std::chrono::seconds(2))
            << std::chrono::duration_cast<std::chrono::milliseconds>(firstAfter).count() << " ms";
        EXPECT_EQ(client.statuses.back().status, 2);
        EXPECT_EQ(client.statuses.back().bytes_done, data.totalSize);
        EXPECT_EQ(qvtest::ReadFile(marker), MarkerFor(data.name));
        EXPECT_FALSE(markerLost) << "the marker of a whole torrent went";
    }
}

// A raw launcher of another game, to see what reaches it.
std::vector<uint8_t> PayloadOf(const DataGram& message)
{
    IntrusivePtr<MemoryFile> payload = CopyDataGramPayload(message);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(payload->GetData());
    return std::vector<uint8_t>(bytes, bytes + payload->GetSize());
}

TEST_F(AgentDownload, StatusesReachOnlyTheLauncherOfTheirGame)
{
    StartAgent();
    protocol_test::RawPeer other;
    ASSERT_TRUE(other.Connect(Agent::kPort));
    DataGram registration(Agent::kCmdClientRegister, Agent::kDataGramCapacity);
    Agent::cmdClientRegister record;
    record.gameid = 1;
    record.hash = FastExpireHash::Get(Constants::kRegistrationKey);
    Agent::WriteClientRegister(*registration.GetBody(), record);
    ASSERT_TRUE(other.SendBytes(protocol_test::Frame(PayloadOf(registration), 7)));

    const qvtest::SwarmTorrent& launcherTorrent = swarm.Torrent("launcher");
    Launcher launcher(launcherTorrent.url, platform::FromNative(target));
    ASSERT_TRUE(RunLoopUntil([&] { return launcher.Complete(); })) << sandbox.ReadLog();
    ASSERT_TRUE(RunLoopUntil([&] { return launcher.statuses.size() >= launcher.downloadAskedAt + 3; }));

    // The other launcher got keep-alives at most, never a status.
    std::vector<uint8_t> wire;
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> more = other.ReadSome();
        wire.insert(wire.end(), more.begin(), more.end());
    }
    for (const NetDatagramHeader& header : [&] {
             std::vector<NetDatagramHeader> headers;
             MemoryFile file(0);
             if (!wire.empty()) file.Write(wire.data(), static_cast<int32_t>(wire.size()));
             file.Seek(0, BaseFile::kFromStart);
             while (file.GetSize() - file.GetPosition() >= NetDatagram::kHeaderSize) {
                 NetDatagramHeader h;
                 ReadDatagramHeader(file, h);
                 headers.push_back(h);
                 file.Seek(h.size, BaseFile::kFromCurrent);
             }
             return headers;
         }())
        EXPECT_EQ(header.flags, NetDatagram::kFlagKeepAlive);
}

// The task list as the agent stores it: one entry.
std::string TaskListOf(const std::string& url, const std::string& target, int64_t id, bool downloadEnabled)
{
    MemoryFile file;
    file.Open();
    file << int32_t{1} << uint16_t{1} << url << target << id << downloadEnabled;
    return std::string(file.GetData(), static_cast<size_t>(file.GetSize()));
}

struct StopCase {
    const char* name;
    bool kill;  // SIGKILL: no orderly stop, nothing saved on the way out
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class AgentStoppedMidDownload : public AgentDownload, public ::testing::WithParamInterface<StopCase> {};

// Stopped in order or killed, the agent finds its download again: the list is
// saved at every change, not only on the way out.
TEST_P(AgentStoppedMidDownload, ResumesWhereItStopped)
{
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    // Slow enough that a status shows the download partway however late the
    // agent sends it (the limit is not held exactly: a few MiB may come at once).
    swarm.SetSeederUploadLimit(1 << 18);
    StartAgent();
    Launcher launcher(data.url, platform::FromNative(target));
    ASSERT_TRUE(RunLoopUntil([&] {
        return !launcher.statuses.empty() && !launcher.statuses.back().is_upload_mode &&
               launcher.statuses.back().bytes_done > data.totalSize / 4;
    })) << sandbox.ReadLog();
    ASSERT_LT(launcher.statuses.back().bytes_done, data.totalSize) << "the limit did not hold the download back";
    const int32_t doneAtStop = launcher.statuses.back().bytes_done;
    // Saved when the download was switched on.
    const std::string saved = TaskListOf(ToLower(data.url), platform::FromNative(target), 3, true);
    EXPECT_EQ(qvtest::ReadFile(sandbox.TaskListPath()), saved);

    // The launcher asks again as it would after any restart of the agent.
    launcher.downloadAsked = false;
    const size_t before = launcher.statuses.size();
    if (GetParam().kill)
        sandbox.KillInstalledAgents();
    else
        sandbox.StopInstalledAgents();
    EXPECT_EQ(qvtest::ReadFile(sandbox.TaskListPath()), saved) << sandbox.ReadLog();
    EXPECT_FALSE(fs::exists(sandbox.TaskListPath() + ".new"));
    swarm.SetSeederUploadLimit(0);

    // The client starts the agent again, which reloads ".tasks".
    ASSERT_TRUE(RunLoopUntil([&] { return launcher.Complete(); })) << sandbox.ReadLog();
    EXPECT_TRUE(sandbox.LogHas("Server::load_items ..."));
    // The bytes done may step back by up to a piece at any time (a block in
    // flight given up, a piece failing its check); a kill may also lose the
    // few pieces still on their way to the disk.
    const int64_t lost = (1 + (GetParam().kill ? 4 : 0)) * int64_t{data.pieceSize};
    for (size_t i = before; i < launcher.statuses.size(); ++i) {
        const Agent::TaskStatus& s = launcher.statuses[i];
        if (s.status == 0) continue;  // the recheck of what is on disk
        EXPECT_GE(s.bytes_done, doneAtStop - lost) << i;
    }
    EXPECT_TRUE(fs::exists(target + "/" + data.name + "/complete.sign"));
    EXPECT_TRUE(fs::exists(sandbox.TaskListPath()));
}

INSTANTIATE_TEST_SUITE_P(Stops, AgentStoppedMidDownload,
                         ::testing::Values(StopCase{"Stopped", false}, StopCase{"Killed", true}));

}  // namespace

namespace {

// agent_cli: starts the agent itself, prints one line per status and ends with
// 0 once the torrent is complete.
TEST_F(AgentDownload, CommandLineClientPrintsEachStatusUntilComplete)
{
    const qvtest::SwarmTorrent& game = swarm.Torrent("game");
    qvtest::ChildProcess cli({AgentSandbox::BuiltTool("agent_cli"), "--timeout", "180", game.url, target});
    std::vector<std::string> lines;
    for (std::string line; cli.ReadLine(line);) lines.push_back(line);
    int status = cli.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "connected");
    std::vector<std::string> statuses;
    for (const std::string& line : lines)
        if (line.rfind("status=", 0) == 0) statuses.push_back(line);
    ASSERT_FALSE(statuses.empty());
    const std::string total = std::to_string(game.totalSize);
    EXPECT_EQ(statuses.back().rfind("status=2 state=finished progress=1.0000 ", 0), 0u) << statuses.back();
    EXPECT_NE(statuses.back().find("bytes_done=" + total + " bytes_total=" + total), std::string::npos);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "result command=8004 err_code=0 message=\"\""), lines.end());
    EXPECT_TRUE(fs::exists(target + "/" + game.name + "/complete.sign"));
    EXPECT_EQ(sandbox.InstalledAgents().size(), 1u);
}

// agent_cli with its standard error on its output: the lines and the wait status.
struct CliRun {
    std::vector<std::string> lines;
    int status = 0;
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

CliRun RunCli(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", AgentSandbox::BuiltTool("agent_cli")};
    argv.insert(argv.end(), args.begin(), args.end());
    qvtest::ChildProcess cli(argv);
    CliRun run;
    for (std::string line; cli.ReadLine(line);) run.lines.push_back(line);
    run.status = cli.Wait();
    return run;
}

// The torrent installed in one folder, then asked for in another: the agent
// still has the first folder's finished task when the second check comes, and
// the tool ends with 0 only once the second folder is complete.
TEST_F(AgentDownload, CommandLineClientInstallsIntoASecondFolder)
{
    const qvtest::SwarmTorrent& game = swarm.Torrent("game");
    for (const std::string& folder : {target, sandbox.Root() + "/second install"}) {
        const CliRun run = RunCli({"--timeout", "180", game.url, folder});
        ASSERT_TRUE(WIFEXITED(run.status)) << folder;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << folder << "\n" << ::testing::PrintToString(run.lines);
        EXPECT_TRUE(fs::exists(folder + "/" + game.name + "/complete.sign"))
            << folder << "\n" << ::testing::PrintToString(run.lines);
    }
    EXPECT_EQ(sandbox.InstalledAgents().size(), 1u);
}

// What agent_cli refuses itself with 64, before it starts an agent: a timeout
// that is not a whole number of seconds above 0, a target that is not absolute
// (the agent would resolve it in its own working folder).
TEST_F(AgentDownload, CommandLineClientRefusesBadArguments)
{
    const std::string url = swarm.Torrent("game").url;
    struct Row {
        const char* timeout;
        std::string folder;
        std::string message;
    };
    const Row rows[] = {
        {"abc", target, "agent_cli: --timeout takes a whole number of seconds above 0, not \"abc\""},
        {"1.5", target, "agent_cli: --timeout takes a whole number of seconds above 0, not \"1.5\""},
        {"0", target, "agent_cli: --timeout takes a whole number of seconds above 0, not \"0\""},
        {"-3", target, "agent_cli: --timeout takes a whole number of seconds above 0, not \"-3\""},
        {"20s", target, "agent_cli: --timeout takes a whole number of seconds above 0, not \"20s\""},
        {"20", "install", "agent_cli: the target folder must be an absolute path, not \"install\""},
        {"20", "./install", "agent_cli: the target folder must be an absolute path, not \"./install\""},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli({"--timeout", row.timeout, url, row.folder});
        ASSERT_TRUE(WIFEXITED(run.status)) << row.message;
        EXPECT_EQ(WEXITSTATUS(run.status), 64) << row.message;
        EXPECT_TRUE(run.Has(row.message)) << row.message << "\n" << ::testing::PrintToString(run.lines);
        EXPECT_TRUE(sandbox.InstalledAgents().empty()) << row.message;
    }
}

// A check the agent answers with 25: the torrent's files could not be fetched
// from the URL, which the tool says in words, then ends with 1.
TEST_F(AgentDownload, CommandLineClientExplainsATorrentThatCouldNotBeFetched)
{
    const std::string url = swarm.BaseUrl() + "/static/build/nothing-here.torrent";
    const CliRun run = RunCli({"--timeout", "120", url, target});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << ::testing::PrintToString(run.lines);
    const auto result = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
        return line.rfind("result command=8002 err_code=25 ", 0) == 0;
    });
    const size_t at = static_cast<size_t>(result - run.lines.begin());
    ASSERT_LT(at + 1, run.lines.size()) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[at + 1], "the torrent's files could not be fetched from that URL (\"" + url + ".hash\", \"" + url +
                             ".z\"); an agent running as root takes only the update server's torrents");
}

}  // namespace
