// Blocking GET and HEAD against the real local update server: what is asked for
// (the server's request record), what comes back, and the warning of each failure.
#include "core/DownloadManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <utime.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/LogCapture.h"

namespace {

using qvtest::ServerRule;

// Scripts a server on this machine with rules, makes one blocking call and compares its result,
// the target's bytes, the recorded requests and the captured warnings. A fetch sends a HEAD first
// and goes on to the GET only if that answer is acceptable, while an info query needs the HEAD
// alone. The stall limits belong to DownloadManager itself and outlive a test, so the fixture puts
// the defaults back when it is destroyed. The log capture has to be renewed wherever earlier
// warnings would spoil a comparison.
const std::string kBody = "payload of the test file\n";

class DownloadManagerTest : public ::testing::Test {
protected:
    // The files are written before the server starts on their directory, and the log is renewed
    // last, so that nothing logged during setup counts as a warning of the test.
    DownloadManagerTest()
    {
        // Loopback only: no proxy of the environment may take the requests elsewhere.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        qvtest::WriteFile(root_ / "static/build/file.txt", kBody);
        qvtest::WriteFile(root_ / "static/build/with blank.txt", "blank");
        qvtest::WriteFile(root_ / "static/build/empty.txt", "");
        server_ = std::make_unique<qvtest::LocalUpdateServer>(root_.path());
        ClearLog();
    }
    // Without this reset a one-second stall window or a two-second total set by one test would
    // also apply to the tests after it.
    ~DownloadManagerTest() override { DownloadManager::SetStallLimits(DownloadManager::StallLimits()); }

    // The warnings logged since the last ClearLog.
    std::vector<std::string> Warnings() const { return log_->TextsAt(LOG_LEVEL_WARNING); }
    // The new capture is built before the old one is destroyed, so LogCapture has to cope with two
    // existing for a moment.
    void ClearLog() { log_ = std::make_unique<qvtest::LogCapture>(); }
    std::unique_ptr<qvtest::LogCapture> log_ = std::make_unique<qvtest::LogCapture>();
    // Keeps the order in which the server recorded the requests, so a comparison checks the
    // sequence as well as the number.
    std::vector<std::string> Methods(const std::string& path) const
    {
        std::vector<std::string> methods;
        for (const auto& request : server_->RequestsTo(path)) methods.push_back(request.method);
        return methods;
    }
    // Copies by length rather than up to a zero byte, and takes the whole file whatever its
    // current position.
    std::string Contents(MemoryFile& file) const
    {
        return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()));
    }

    // Members are destroyed in reverse order, so the server goes before the directory it serves
    // from.
    qvtest::TempDir root_;
    std::unique_ptr<qvtest::LocalUpdateServer> server_;
};

using Strings = std::vector<std::string>;

// One row of the fetch table. For a failing row, body is only the expected start of the target,
// and an empty body there means the contents are not compared.
struct FetchCase {
    const char* name;
    std::vector<ServerRule> rules;
    bool ok;
    int code;          // in the warning; 0 for none
    Strings methods;   // the requests the server saw
    std::string body;  // what the target holds afterwards
    int64_t maxBytes = 0;  // the fetch's bound; 0 for none
};

// Narrows a rule to the GET, so the HEAD gets the normal answer and the failure shows up in the
// second request. The rule is taken by value, which leaves the caller's own unchanged.
ServerRule OnGet(ServerRule rule)
{
    rule.method = "GET";
    return rule;
}

TEST_F(DownloadManagerTest, GetUrlFileCases)
{
    const std::string path = "/static/build/file.txt";
    // The length claimed is 100 bytes while kBody has 25, so the transfer ends early and the 25
    // bytes received remain in the target.
    const ServerRule broken = ServerRule::BrokenBody(path, 100);
    const ServerRule unsized = ServerRule::WithoutContentLength(path);
    ServerRule redirect = ServerRule::Status(path, 302);
    // Four times the 25 bytes of kBody, so 100. Four repeats land exactly on the bound and five,
    // 125 bytes, go past it.
    const int64_t bound = static_cast<int64_t>(kBody.size()) * 4;
    // Being limited to the GET, this rule lets the HEAD report 25 bytes and pass the check against
    // the bound; the GET then has to be checked again for itself.
    ServerRule longer;  // the GET alone sends more than the HEAD said
    longer.path = path;
    longer.method = "GET";
    longer.body = kBody;
    longer.repeat = 5;
    // Copied from the rule above and so also limited to the GET. The body has no end, which leaves
    // the bound as the thing that finishes the transfer.
    ServerRule endless = longer;
    endless.endless = true;
    // With no length in either answer there is nothing to compare beforehand, so the bound must be
    // enforced while the bytes arrive.
    ServerRule unsizedLong = ServerRule::WithoutContentLength(path);
    unsizedLong.body = kBody;
    unsizedLong.repeat = 5;
    // No method is set, so HEAD and GET both get this answer. Its 100 bytes equal the bound and
    // are accepted: the bound itself is still allowed.
    ServerRule atBound;
    atBound.path = path;
    atBound.body = kBody;
    atBound.repeat = 4;

    const std::vector<FetchCase> cases = {
        {"200 on both", {}, true, 0, {"HEAD", "GET"}, kBody},
        {"404 on HEAD: no GET", {ServerRule::Status(path, 404)}, false, 78, {"HEAD"}, ""},
        {"redirect on HEAD is not followed", {redirect}, false, 78, {"HEAD"}, ""},
        {"500 on the GET only", {OnGet(ServerRule::Status(path, 500))}, false, 78, {"HEAD", "GET"}, ""},
        {"GET body cut short", {OnGet(broken)}, false, 18, {"HEAD", "GET"}, kBody},
        {"no Content-Length", {unsized}, true, 0, {"HEAD", "GET"}, kBody},
        // With a bound the body never passes it: a length claimed past it is
        // never fetched, a body sent past it ends the transfer at once.
        {"bounded: within", {}, true, 0, {"HEAD", "GET"}, kBody, bound},
        {"bounded: at the bound", {atBound}, true, 0, {"HEAD", "GET"}, kBody + kBody + kBody + kBody, bound},
        {"bounded: claims two GiB", {ServerRule::BrokenBody(path, int64_t{2} << 30)}, false, 63, {"HEAD"}, "", bound},
        {"bounded: the GET claims more than the HEAD", {longer}, false, 63, {"HEAD", "GET"}, "", bound},
        {"bounded: no length, more than the bound", {unsizedLong}, false, 63, {"HEAD", "GET"}, "", bound},
        {"bounded: endless", {endless}, false, 63, {"HEAD", "GET"}, "", bound},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules, request record and log are all renewed for each row; otherwise a row would be
        // compared with leftovers of the one before.
        server_->SetRules(c.rules);
        server_->ClearRequests();
        ClearLog();

        IntrusivePtr<MemoryFile> target(new MemoryFile(0));
        if (c.maxBytes > 0) {
            EXPECT_EQ(DownloadManager::GetUrlFile(server_->Url(path), target.get(), 0, c.maxBytes), c.ok);
            // Checked for failing rows too: an aborted transfer must not leave more than the bound
            // in the target.
            EXPECT_LE(target->GetSize(), c.maxBytes);
        } else {
            EXPECT_EQ(DownloadManager::GetUrlFile(server_->Url(path), target.get()), c.ok);
        }
        EXPECT_EQ(Methods(path), c.methods);
        if (c.ok) {
            EXPECT_EQ(Contents(*target), c.body);
            EXPECT_TRUE(Warnings().empty());
        } else {
            if (!c.body.empty()) {
                EXPECT_EQ(Contents(*target).substr(0, c.body.size()), c.body);  // the partial body stays
            }
            // The list is compared as a whole, so a failure has to log exactly one warning, even
            // when two requests were sent.
            EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #" + std::to_string(c.code) +
                                          ". Url: " + server_->Url(path)});
        }
    }
}

TEST_F(DownloadManagerTest, BodyIsWrittenAtTheTargetsPosition)
{
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    // Leaves the position at 7, where the body has to begin; a fetch that rewound the file would
    // overwrite the prefix.
    target->Write("prefix:", 7);
    ASSERT_TRUE(DownloadManager::GetUrlFile(server_->Url("/static/build/file.txt"), IntrusivePtr<BaseFile>(target)));
    EXPECT_EQ(Contents(*target), "prefix:" + kBody);

    IntrusivePtr<MemoryFile> empty(new MemoryFile(0));
    // A body of zero bytes is a success, not a failed transfer.
    EXPECT_TRUE(DownloadManager::GetUrlFile(server_->Url("/static/build/empty.txt"), empty.get()));
    EXPECT_EQ(empty->GetSize(), 0);
}

TEST_F(DownloadManagerTest, BlankInTheUrlIsSentAsPercent20)
{
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    const std::string url = server_->Url("/static/build/with blank.txt");
    ASSERT_TRUE(DownloadManager::GetUrlFile(url, target.get()));
    EXPECT_EQ(Contents(*target), "blank");
    // The server's record is looked up by the unescaped path, while target holds the request as it
    // was sent. Two entries are expected, the HEAD and the GET.
    const auto requests = server_->RequestsTo("/static/build/with blank.txt");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) EXPECT_EQ(request.target, "/static/build/with%20blank.txt");

    // The warning names the escaped URL.
    EXPECT_FALSE(DownloadManager::GetUrlFile(server_->Url("/missing file"), target.get()));
    EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #78. Url: " +
                                  server_->Url("/missing%20file")});
}

TEST_F(DownloadManagerTest, TargetThatTakesNothingFailsTheGet)
{
    // The cast selects the overload that takes a plain pointer, since the call also accepts an
    // IntrusivePtr.
    EXPECT_FALSE(DownloadManager::GetUrlFile(server_->Url("/static/build/file.txt"), static_cast<BaseFile*>(nullptr)));
    EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #23. Url: " +
                                  server_->Url("/static/build/file.txt")});
    // A closed memory file stores nothing either.
    IntrusivePtr<MemoryFile> closed(new MemoryFile(0));
    closed->Close();
    // Drops the warning of the null target, so that the count below belongs to the closed file
    // alone.
    ClearLog();
    EXPECT_FALSE(DownloadManager::GetUrlFile(server_->Url("/static/build/file.txt"), closed.get()));
    EXPECT_EQ(Warnings().size(), 1u);
}

// A server that accepts the GET and then sends nothing is given up on after the
// low-speed window instead of blocking the caller for as long as it likes.
TEST_F(DownloadManagerTest, StalledGetIsAbandoned)
{
    DownloadManager::StallLimits limits;
    // Only this limit is changed; the others keep their defaults.
    limits.lowSpeedSeconds = 1;
    DownloadManager::SetStallLimits(limits);
    ServerRule stall;
    stall.path = "/static/build/file.txt";
    // The HEAD is answered normally, so the stall is met in the GET. Its 30-second delay lies far
    // beyond the one-second window.
    stall.method = "GET";
    stall.delayMs = 30000;
    server_->SetRules({stall});

    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    EXPECT_FALSE(DownloadManager::GetUrlFile(server_->Url("/static/build/file.txt"), target.get()));
    EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #28. Url: " +
                                  server_->Url("/static/build/file.txt")});
}

TEST_F(DownloadManagerTest, NobodyListening)
{
    // The address is taken while the server is still running; after Stop nothing accepts
    // connections there.
    const std::string url = server_->Url("/static/build/file.txt");
    server_->Stop();
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    EXPECT_FALSE(DownloadManager::GetUrlFile(url, target.get()));
    EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #7. Url: " + url});
    // Starting from 5 shows that a failing call really writes both outputs, -1 for the size and 0
    // for the time.
    int32_t size = 5;
    long time = 5;
    EXPECT_FALSE(DownloadManager::GetUrlInfo(url, size, time));
    EXPECT_EQ(size, -1);
    EXPECT_EQ(time, 0);
}

// Addresses from downloaded documents must not reach local files or other schemes.
TEST_F(DownloadManagerTest, OnlyWebAddressesAreFetched)
{
    // The file exists, so the call can fail only because of the scheme and not because there is
    // nothing to read.
    const std::string local = "file://" + (root_ / "static/build/file.txt");
    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    EXPECT_FALSE(DownloadManager::GetUrlFile(local, target.get()));
    EXPECT_EQ(target->GetSize(), 0);
    int32_t size = 0;
    long fileTime = 0;
    EXPECT_FALSE(DownloadManager::GetUrlInfo(local, size, fileTime));
    EXPECT_EQ(size, -1);
    // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(Warnings(), (Strings{"DownloadManager::GetUrlFile failed with code #1. Url: " + local,
                                   "DownloadManager::GetUrlInfo failed with code #1. Url: " + local}));
}

TEST_F(DownloadManagerTest, GetUrlInfoGivesLengthAndFileTime)
{
    // A fixed time in whole seconds, so the value that comes back through the Last-Modified header
    // can be compared exactly.
    const long mtime = 1700000000;
    struct utimbuf times = {mtime, mtime};
    ASSERT_EQ(utime((root_ / "static/build/file.txt").c_str(), &times), 0);

    int32_t size = 0;
    long fileTime = 0;
    ASSERT_TRUE(DownloadManager::GetUrlInfo(server_->Url("/static/build/file.txt"), size, fileTime));
    EXPECT_EQ(size, static_cast<int32_t>(kBody.size()));
    EXPECT_EQ(fileTime, mtime);
    // Asking for information must not transfer the body, so no GET may appear.
    EXPECT_EQ(Methods("/static/build/file.txt"), Strings{"HEAD"});
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(DownloadManagerTest, GetUrlInfoCases)
{
    const std::string path = "/static/build/file.txt";
    const ServerRule unsized = ServerRule::WithoutContentLength(path);
    ServerRule plainBody;  // an answer of the server's own: no Last-Modified
    plainBody.path = path;
    plainBody.body = "abc";
    struct Case {
        const char* name;
        std::vector<ServerRule> rules;
        bool ok;
        int32_t size;
        // Matters only for successful rows: false there means that the time comes back as -1.
        bool hasTime;
    };
    const std::vector<Case> cases = {
        {"no Content-Length leaves the size at -1", {unsized}, true, -1, true},
        {"no Last-Modified gives -1", {plainBody}, true, 3, false},
        {"404", {ServerRule::Status(path, 404)}, false, -1, false},
        {"500", {ServerRule::Status(path, 500)}, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRules(c.rules);
        ClearLog();
        // Neither 123 is an expected result, so an output the call left untouched would be
        // noticed.
        int32_t size = 123;
        long fileTime = 123;
        EXPECT_EQ(DownloadManager::GetUrlInfo(server_->Url(path), size, fileTime), c.ok);
        EXPECT_EQ(size, c.size);
        if (c.ok) {
            EXPECT_EQ(fileTime > 0, c.hasTime) << fileTime;
            if (!c.hasTime) {
                EXPECT_EQ(fileTime, -1);
            }
            EXPECT_TRUE(Warnings().empty());
        } else {
            // A failed call gives 0, whereas a successful one without Last-Modified gives -1, so
            // the two can be told apart.
            EXPECT_EQ(fileTime, 0);
            EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlInfo failed with code #78. Url: " + server_->Url(path)});
        }
    }
}

}  // namespace

// With a total time-out a blocking call ends within it, the HEAD and the GET
// sharing the time: each alone would fit, both together do not.
TEST_F(DownloadManagerTest, TotalTimeOutBoundsTheWholeCall)
{
    const std::string path = "/static/build/file.txt";
    ServerRule slowHead = ServerRule::Status(path, 200);
    slowHead.method = "HEAD";
    // The HEAD and the GET take 1.2 seconds each, 2.4 together: either fits into the 2-second
    // limit set below, but the sum does not.
    slowHead.delayMs = 1200;
    ServerRule slowGet = slowHead;
    slowGet.method = "GET";
    server_->SetRules({slowHead, slowGet});

    IntrusivePtr<MemoryFile> target(new MemoryFile(0));
    // Shows that the delays alone do no harm, so the later failure must come from the limit.
    ASSERT_TRUE(DownloadManager::GetUrlFile(server_->Url(path), target.get()));  // no bound yet

    DownloadManager::StallLimits limits;
    limits.totalTimeoutSeconds = 2;
    DownloadManager::SetStallLimits(limits);
    ClearLog();
    EXPECT_FALSE(DownloadManager::GetUrlFile(server_->Url(path), target.get()));
    EXPECT_EQ(Warnings(), Strings{"DownloadManager::GetUrlFile failed with code #28. Url: " + server_->Url(path)});

    int32_t size = 0;
    long fileTime = 0;
    // The info query has a single request, so this one has to exceed the limit by itself.
    slowHead.delayMs = 30000;
    server_->SetRules({slowHead});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DownloadManager::GetUrlInfo(server_->Url(path), size, fileTime));
    // The limit is 2 seconds and the server's delay 30; checking against 20 leaves room for a slow
    // machine and still proves that the call did not wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // not the server's 30
}
