// The launcher's asynchronous download queue against the real local update
// server: what is queued, that every transfer ends (failing unless it answered
// 200), the figures it reports and that a pass never waits for the network.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/DownloadManager.h"
#include "core/Singleton.h"
#include "launcher/HttpLimits.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using launchertest::PumpUntil;
using launchertest::QueueRecorder;
using qvtest::ServerRule;
using Strings = std::vector<std::string>;

const std::string kBody(40000, 'q');
const std::string kPath = "/news/img/one.png";

class DownloadQueueTest : public ::testing::Test {
protected:
    DownloadQueueTest()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        qvtest::WriteFile(root_ / kPath, kBody);
        qvtest::WriteFile(root_ / "news/img/two.png", "two");
        server_ = std::make_unique<qvtest::LocalUpdateServer>(root_.path());
    }
    ~DownloadQueueTest() override { DownloadManager::SetStallLimits(DownloadManager::StallLimits()); }

    std::string Url(const std::string& path = kPath) const { return server_->Url(path); }
    Strings Methods(const std::string& path = kPath) const
    {
        Strings methods;
        for (const auto& request : server_->RequestsTo(path)) methods.push_back(request.method);
        return methods;
    }
    bool RunUntilEnded(DownloadManager& manager, const QueueRecorder& recorder, size_t count)
    {
        return PumpUntil([&] { manager.Update(); }, [&] { return recorder.ended.size() >= count; });
    }
    static std::string Text(MemoryFile& file)
    {
        return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()));
    }

    qvtest::TempDir root_;
    std::unique_ptr<qvtest::LocalUpdateServer> server_;
};

ServerRule OnGet(ServerRule rule)
{
    rule.method = "GET";
    return rule;
}

struct RefusedCase {
    const char* name;
    std::string url;  // relative to the server, or as it is when it has a scheme or is empty
    bool withTarget;
    std::vector<ServerRule> rules;
    Strings warnings;  // "%u" stands for the full url
};

// Nothing that cannot be fetched is queued, and Add says so.
TEST_F(DownloadQueueTest, AddIsTrueOnlyWhenQueued)
{
    const std::vector<RefusedCase> cases = {
        {"empty url", "", true, {}, {"DownloadManager::Add failed: invalid parameters"}},
        {"no target", kPath, false, {}, {"DownloadManager::Add failed: invalid parameters"}},
        {"HEAD answers 404", kPath, true, {ServerRule::Status(kPath, 404)},
         {"DownloadManager::GetUrlInfo failed with code #78. Url: %u"}},
        {"HEAD answers a redirect", kPath, true, {ServerRule::Status(kPath, 302)},
         {"DownloadManager::GetUrlInfo failed with code #78. Url: %u"}},
        {"missing file", "/news/img/none.png", true, {}, {"DownloadManager::GetUrlInfo failed with code #78. Url: %u"}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRules(c.rules);
        server_->ClearRequests();
        DownloadManager manager;
        const std::string url = c.url.empty() ? c.url : Url(c.url);
        qvtest::LogCapture log;
        IntrusivePtr<BaseFile> target;
        if (c.withTarget) target = new MemoryFile(0);
        EXPECT_FALSE(manager.Add(url, target, 1));
        Strings expected;
        for (std::string line : c.warnings) {
            const size_t at = line.find("%u");
            if (at != std::string::npos) line.replace(at, 2, url);
            expected.push_back(line);
        }
        EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING), expected);
        EXPECT_FALSE(log.Contains("URL added"));
        int count = -1, received = -1, expectedBytes = -1;
        manager.GetTotals(count, received, expectedBytes);
        EXPECT_EQ(count, 0);
        if (!c.url.empty()) {
            for (const std::string& method : Methods(c.url)) EXPECT_EQ(method, "HEAD");  // never a GET
        }
    }
}

TEST_F(DownloadQueueTest, SameUrlOnlyOnceWhileQueued)
{
    DownloadManager manager;
    QueueRecorder recorder(manager);
    IntrusivePtr<MemoryFile> first(new MemoryFile(0));
    ASSERT_TRUE(manager.Add(Url(), first, 1));
    {
        qvtest::LogCapture log;
        EXPECT_FALSE(manager.Add(Url(), new MemoryFile(0), 2));
        EXPECT_EQ(log.TextsAt(LOG_LEVEL_WARNING), Strings{"DownloadManager::Add failed: URL already added: " + Url()});
    }
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 1));
    EXPECT_TRUE(recorder.ended[0].succeeded);
    EXPECT_EQ(recorder.ended[0].userData, 1);

    // Once it ended the same url is welcome again.
    qvtest::LogCapture log;
    EXPECT_TRUE(manager.Add(Url(), new MemoryFile(0), 3));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "DownloadManager::Add: URL added: " + Url()));
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 2));
    EXPECT_TRUE(recorder.ended[1].succeeded);
}

struct TransferCase {
    const char* name;
    std::vector<ServerRule> rules;
    bool succeeded;
    int code;
    std::string body;  // what the target holds at the end (failures: a prefix of it)
    DownloadManager::QueueLimits limits = {};
    int64_t minReceived = 0;  // bytes stored at the end, at least and at most
    int64_t maxReceived = std::numeric_limits<int32_t>::max();
    int64_t minMs = 0;  // the transfer took at least this long
};

// Every queued transfer ends, and only a whole 200 answer is a success.
TEST_F(DownloadQueueTest, EveryTransferEnds)
{
    DownloadManager::StallLimits limits;
    limits.lowSpeedSeconds = 1;
    DownloadManager::SetStallLimits(limits);
    ServerRule stall = OnGet(ServerRule::Status(kPath, 200));
    stall.delayMs = 30000;
    // 100 bytes a second, far above the stall limit: the body takes 400 s.
    ServerRule trickled = OnGet(ServerRule::Status(kPath, 200));
    trickled.trickleBytesPerSecond = 100;
    ServerRule endless = OnGet(ServerRule::Status(kPath, 200));
    endless.endless = true;
    DownloadManager::QueueLimits shortTime;
    shortTime.itemTimeMs = 1500;
    DownloadManager::QueueLimits smallSize;
    smallSize.itemBytes = static_cast<int64_t>(kBody.size()) - 1;
    const int64_t cap = DownloadManager::QueueLimits::kItemBytes;

    const std::vector<TransferCase> cases = {
        {"200", {}, true, 0, kBody},
        {"no Content-Length", {OnGet(ServerRule::WithoutContentLength(kPath))}, true, 0, kBody},
        {"GET answers 500", {OnGet(ServerRule::Status(kPath, 500))}, false, 78, ""},
        {"GET answers 404", {OnGet(ServerRule::Status(kPath, 404))}, false, 78, ""},
        {"body cut short", {OnGet(ServerRule::BrokenBody(kPath, 100))}, false, 18, kBody},
        {"server silent after the GET", {stall}, false, 28, ""},
        {"trickled past the time bound", {trickled}, false, 28, "", shortTime, 100, 10000, 1500},
        // Refused at the first write that would pass the bound (libcurl writes at most 16 KiB at once).
        {"endless reply up to the size bound", {endless}, false, 63, kBody, {}, cap - CURL_MAX_WRITE_SIZE, cap},
        {"announced length above the size bound", {}, false, 63, "", smallSize, 0, 0},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRules(c.rules);
        DownloadManager manager(c.limits);
        QueueRecorder recorder(manager);
        IntrusivePtr<MemoryFile> target(new MemoryFile(0));
        qvtest::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(manager.Add(Url(), target, 7));
        ASSERT_TRUE(RunUntilEnded(manager, recorder, 1));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(recorder.ended.size(), 1u);
        EXPECT_EQ(recorder.ended[0].succeeded, c.succeeded);
        EXPECT_EQ(recorder.ended[0].code, c.code);
        EXPECT_EQ(recorder.ended[0].userData, 7);
        EXPECT_GE(target->GetSize(), c.minReceived);
        EXPECT_LE(target->GetSize(), c.maxReceived);
        EXPECT_GE(took, std::chrono::milliseconds(c.minMs));
        if (c.succeeded) {
            EXPECT_EQ(Text(*target), c.body);
            EXPECT_EQ(recorder.progressBytes, static_cast<int32_t>(c.body.size()));
            EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Download success: " + Url()));
        } else {
            EXPECT_EQ(Text(*target).substr(0, c.body.size()), c.body);
            EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING,
                                     "Download failed with code #" + std::to_string(c.code) + ". Url: " + Url()));
        }
        int count = -1, received = -1, expected = -1;
        manager.GetTotals(count, received, expected);
        EXPECT_EQ(count, 0);  // ended transfers leave the queue
    }
}

TEST_F(DownloadQueueTest, TotalsCountQueuedBytes)
{
    DownloadManager manager;
    int count = -1, received = -1, expected = -1;
    manager.GetTotals(count, received, expected);
    EXPECT_EQ((std::vector<int>{count, received, expected}), (std::vector<int>{0, 0, 0}));

    // Held at the GET, so both stay queued while the totals are read.
    ServerRule holdOne = OnGet(ServerRule::Status(kPath, 200));
    holdOne.delayMs = 30000;
    ServerRule holdTwo = OnGet(ServerRule::WithoutContentLength("/news/img/two.png"));
    holdTwo.delayMs = 30000;
    ServerRule unsizedHead = ServerRule::WithoutContentLength("/news/img/two.png");
    unsizedHead.method = "HEAD";
    server_->SetRules({holdOne, holdTwo, unsizedHead});
    ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 1));
    ASSERT_TRUE(manager.Add(Url("/news/img/two.png"), new MemoryFile(0), 2));
    manager.GetTotals(count, received, expected);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(expected, static_cast<int>(kBody.size()));  // the one without a length counts 0
    EXPECT_EQ(manager.FindByUrl(Url())->GetUserData(), 1);
    EXPECT_FALSE(manager.FindByUrl(Url() + "x"));
    EXPECT_EQ(manager.FindByHandle(manager.FindByUrl(Url())->GetHandle()), manager.FindByUrl(Url()));
    EXPECT_FALSE(manager.FindByHandle(nullptr));
}

// A caller that already asked with HEAD passes its answers: only the GET follows.
TEST_F(DownloadQueueTest, KnownAnswersSkipTheHead)
{
    DownloadManager manager;
    QueueRecorder recorder(manager);
    DownloadManager::UrlInfo known;
    known.size = 12;
    known.fileTime = 1234567;
    ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 1, &known));
    EXPECT_EQ(manager.FindByUrl(Url())->GetExpected(), 12);
    EXPECT_EQ(manager.FindByUrl(Url())->GetFileTime(), 1234567);
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 1));
    EXPECT_EQ(Methods(), Strings{"GET"});

    server_->ClearRequests();
    ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 2));
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 2));
    EXPECT_EQ(Methods(), (Strings{"HEAD", "GET"}));
}

// A target that stops taking bytes ends its transfer as a write error.
TEST_F(DownloadQueueTest, RefusingTargetFailsTheTransfer)
{
    DownloadManager manager;
    QueueRecorder recorder(manager);
    IntrusivePtr<MemoryFile> closed(new MemoryFile(0));
    closed->Close();
    ASSERT_TRUE(manager.Add(Url(), closed, 1));
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 1));
    EXPECT_FALSE(recorder.ended[0].succeeded);
    EXPECT_EQ(recorder.ended[0].code, 23);
}

// A pass returns at once while the server takes its time: the frame loop that
// runs the queue keeps its pace.
TEST_F(DownloadQueueTest, PassNeverWaitsForTheServer)
{
    ServerRule slow = OnGet(ServerRule::Status(kPath, 200));
    slow.delayMs = 3000;
    server_->SetRules({slow});
    DownloadManager manager;
    QueueRecorder recorder(manager);
    ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 1));
    auto longest = std::chrono::steady_clock::duration::zero();
    int passes = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto start = std::chrono::steady_clock::now();
            manager.Update();
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            ++passes;
        },
        [&] { return !recorder.ended.empty(); }));
    EXPECT_TRUE(recorder.ended[0].succeeded);
    // Three seconds of waiting for the answer spread over many short passes.
    EXPECT_GT(passes, 10);
    EXPECT_LT(longest, std::chrono::milliseconds(1500));
}

// The queue runs as the task "DownloadManager" every 100 ms of the core's clock:
// with the clock standing still nothing moves, however often the list runs.
TEST_F(DownloadQueueTest, RunsAsTaskEveryHundredMilliseconds)
{
    qvtest::FakePerformanceClock& clock = qvtest::FakePerformanceClock::Shared();
    platform::ScopedSeam<platform::PerformanceClock> clockSeam(clock);
    TaskList& tasks = Singleton<Core>::Instance()->GetTaskList();
    tasks.Run();
    DownloadManager manager;
    QueueRecorder recorder(manager);
    ASSERT_TRUE(manager.Add(Url("/news/img/two.png"), new MemoryFile(0), 1));
    for (int i = 0; i < 200; ++i) {
        clock.AdvanceMs(99 * (i == 0));  // just short of the interval, then still
        tasks.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(recorder.ended.empty());
    EXPECT_TRUE(PumpUntil(
        [&] {
            clock.AdvanceMs(100);
            tasks.Run();
        },
        [&] { return !recorder.ended.empty(); }));
    EXPECT_TRUE(recorder.ended[0].succeeded);
}

// Going away with transfers under way frees them; an item a slot kept stays
// usable and never touches the freed multi handle.
TEST_F(DownloadQueueTest, DestroyedWithTransfersRunning)
{
    ServerRule slow = OnGet(ServerRule::Status(kPath, 200));
    slow.delayMs = 30000;
    server_->SetRules({slow});
    DownloadManager::ItemPtr kept;
    {
        DownloadManager manager;
        ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 1));
        ASSERT_TRUE(manager.Add(Url("/news/img/two.png"), new MemoryFile(0), 2));
        for (int i = 0; i < 20; ++i) manager.Update();
        kept = manager.FindByUrl(Url());
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetHandle(), nullptr);
    EXPECT_EQ(kept->GetUserData(), 1);
    kept = nullptr;
}

}  // namespace

namespace {

// With the launcher's bounds a server that never answers holds a blocking
// request for 10 seconds at most, and a queued download ends as well.
TEST_F(DownloadQueueTest, LauncherBoundsEndEveryRequest)
{
    LauncherHttp::ApplyLimits();
    ServerRule silent = ServerRule::Status(kPath, 200);
    silent.delayMs = 60000;
    server_->SetRules({silent});

    const auto start = std::chrono::steady_clock::now();
    int32_t size = 0;
    long fileTime = 0;
    EXPECT_FALSE(DownloadManager::GetUrlInfo(Url(), size, fileTime));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(30));

    DownloadManager manager;
    QueueRecorder recorder(manager);
    DownloadManager::UrlInfo known;
    ASSERT_TRUE(manager.Add(Url(), new MemoryFile(0), 1, &known));
    ASSERT_TRUE(RunUntilEnded(manager, recorder, 1));
    EXPECT_EQ(recorder.ended[0].code, 28);
}

}  // namespace
