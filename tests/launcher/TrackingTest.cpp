// Visit tracking against the real local update server and the registry of a
// session of the test's own: the installer's parts, the hits sent (as the
// server saw them) and the state stored.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/PercentEncoding.h"
#include "launcher/RegistryKey.h"
#include "launcher/TrackingData.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using qvtest::ServerRule;
using Strings = std::vector<std::string>;

// Drives TrackingData from the installer's name in the registry to the hit on the server and the
// state stored afterwards. The name yields three parts: the first two go into the hit's path and
// the third into its rr query, while the second also ends the name of the registry value holding
// the state. A state is sent only if it lies above the stored one, and stored only if the sending
// did not fail. Tests therefore write the installer name before creating a TrackingData, and loops
// open a fresh session for each case because stored states would otherwise block later ones.
const std::string kKey = "Software\\Quarvel\\Ashgrove 2";

class TrackingTest : public ::testing::Test {
protected:
    TrackingTest() : server_(www_.path()) {}

    // With no value nothing is written, so the case meets a missing InstallerName rather than an
    // empty one.
    void SetInstallerName(const std::optional<std::string>& value)
    {
        if (value) RegistryKey::OpenOrCreate(kKey).WriteString("InstallerName", *value);
    }
    // The second part completes the value's name: "34" reads TrackingStateAID34.
    std::string Stored(const std::string& second)
    {
        std::string value;
        RegistryKey::OpenForReading(kKey).ReadString("TrackingStateAID" + second, value);
        return value;
    }
    // The request targets the server saw under the tracking path.
    Strings Hits()
    {
        Strings targets;
        // Filters on the path but keeps the target, so the query and the percent escapes are
        // compared exactly as they were sent.
        for (const auto& request : server_.Requests())
            if (request.method == "GET" && request.path.rfind("/visit/track-brief/", 0) == 0)
                targets.push_back(request.target);
        return targets;
    }

    launchertest::PrivateSession session_;
    qvtest::TempDir www_;
    // Must stay below www_: members are initialised in declaration order, and the constructor
    // passes www_.path() to the server.
    qvtest::LocalUpdateServer server_;
};

// The parts are listed after defaults are filled in: "0" for a missing or empty first or second
// part, "" for the third.
struct PartsCase {
    const char* name;
    std::optional<std::string> installerName;
    Strings parts;
    std::string hit;  // the loader hit's target, "" for none sent
};

TEST_F(TrackingTest, InstallerPartsAndTheLoaderHit)
{
    // Text up to the first "=" is dropped, a final extension is cut and the rest splits at "=":
    // "installer=12=34=xyz.exe" gives 12, 34 and xyz. Only the last dot after the parts begin
    // counts, so "...exe" leaves ".." and the dot in "my.setup=3=4" cuts nothing. A first part of
    // "0" sends no hit. In the path even dots are escaped, so ".." cannot climb; in the query they
    // stay.
    const std::vector<PartsCase> cases = {
        {"no value", std::nullopt, {"0", "0", ""}, ""},
        {"without \"=\"", "setup.exe", {"0", "0", ""}, ""},
        {"three parts", "installer=12=34=xyz.exe", {"12", "34", "xyz"}, "/visit/track-brief/12/34/loader/?rr=xyz"},
        {"without extension", "inst=5=6=ref", {"5", "6", "ref"}, "/visit/track-brief/5/6/loader/?rr=ref"},
        {"empty second part", "inst=12==r.exe", {"12", "0", "r"}, "/visit/track-brief/12/0/loader/?rr=r"},
        {"one part", "inst=7.exe", {"7", "0", ""}, "/visit/track-brief/7/0/loader/"},
        {"first part default", "inst=0=9=r.exe", {"0", "9", "r"}, ""},
        {"a dot before the parts", "my.setup=3=4", {"3", "4", ""}, "/visit/track-brief/3/4/loader/"},
        {"parts that would change the URL", "i=a b/..=c?d#e=r&x y=1.exe", {"a b/..", "c?d#e", "r&x y"},
         "/visit/track-brief/a%20b%2F%2E%2E/c%3Fd%23e/loader/?rr=r%26x%20y"},
        {"a part that climbs", "i=..=..=...exe", {"..", "..", ".."}, "/visit/track-brief/%2E%2E/%2E%2E/loader/?rr=.."},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases have "0" as second part and share TrackingStateAID0; without a new session
        // the first one's stored "loader" would make the next send_state return false.
        launchertest::PrivateSession fresh;
        SetInstallerName(c.installerName);
        // The server outlives the cases, so earlier requests must go before Hits() is compared.
        server_.ClearRequests();
        TrackingData tracking("Ashgrove 2", server_.BaseUrl());
        EXPECT_EQ((Strings{tracking.GetPart(0), tracking.GetPart(1), tracking.GetPart(2)}), c.parts);

        qvtest::LogCapture log;
        EXPECT_TRUE(tracking.send_state(TrackingData::kLoader));
        EXPECT_EQ(Hits(), c.hit.empty() ? Strings{} : Strings{c.hit});
        // The URL is logged even when no hit is sent; 4 is the index of "loader".
        EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "TrackingData::send_state: url: " + tracking.GetTrackingUrl(4)));
        EXPECT_EQ(Stored(c.parts[1]), "loader");  // stored also when nothing was sent
        EXPECT_EQ(tracking.GetStoredState(), TrackingData::kLoader);
    }
}

// Each state goes at most once, and never after a later one.
TEST_F(TrackingTest, StatesOnlyGrow)
{
    SetInstallerName("inst=12=34=xyz.exe");
    TrackingData tracking("Ashgrove 2", server_.BaseUrl());
    // -1 means nothing stored and lies below the lowest state, 0, so any state may follow.
    EXPECT_EQ(tracking.GetStoredState(), -1);
    EXPECT_TRUE(tracking.send_state(TrackingData::kLoader));
    EXPECT_FALSE(tracking.send_state(TrackingData::kLoader));
    EXPECT_TRUE(tracking.send_state(TrackingData::kReady));
    EXPECT_FALSE(tracking.send_state(TrackingData::kLoader));
    EXPECT_FALSE(tracking.send_state(TrackingData::kReady));
    // Five calls but two hits: the refused ones return false without reaching the server.
    EXPECT_EQ(Hits(), (Strings{"/visit/track-brief/12/34/loader/?rr=xyz", "/visit/track-brief/12/34/ready/?rr=xyz"}));
    EXPECT_EQ(Stored("34"), "ready");

    // The game stores what comes after; the launcher then sends nothing at all.
    ASSERT_TRUE(tracking.StoreState(TrackingData::kLaunched));
    // A second object finds the state through the registry, as another process would. Launched is
    // 6, so ready, 5, is refused.
    TrackingData later("Ashgrove 2", server_.BaseUrl());
    EXPECT_EQ(later.GetStoredState(), TrackingData::kLaunched);
    server_.ClearRequests();
    EXPECT_FALSE(later.send_state(TrackingData::kReady));
    EXPECT_TRUE(Hits().empty());
    EXPECT_FALSE(later.send_state(-1));
    // Growth alone would not stop this index, so the upper bound has to be checked as well.
    EXPECT_FALSE(later.send_state(TrackingData::kStateCount));
}

// A hit that fails leaves the state unchanged, so it is tried again.
TEST_F(TrackingTest, FailedHitIsTriedAgain)
{
    SetInstallerName("inst=12=34.exe");
    // An answer with status 500 counts as a failure although the server was reached. Had the state
    // been stored anyway, the second send_state below would return false.
    server_.SetRules({ServerRule::Status("/visit/track-brief/12/34/loader/", 500)});
    TrackingData tracking("Ashgrove 2", server_.BaseUrl());
    EXPECT_FALSE(tracking.send_state(TrackingData::kLoader));
    EXPECT_EQ(tracking.GetStoredState(), -1);
    server_.ClearRules();
    EXPECT_TRUE(tracking.send_state(TrackingData::kLoader));
    EXPECT_EQ(tracking.GetStoredState(), TrackingData::kLoader);
}

// The answer is never read: a long one is counted as it streams in and
// dropped, with its length announced or not.
TEST_F(TrackingTest, LongAnswerIsCountedNotKept)
{
    const std::string path = "/visit/track-brief/12/34/loader/";
    const std::string block = "sixteen bytes..\n";
    // 8 << 20 is 8388608 bytes; the 16-byte block divides it evenly, so 524288 repeats give
    // exactly the length expected below.
    const int64_t length = int64_t{8} << 20;
    ServerRule announced;
    announced.path = path;
    announced.body = block;
    announced.repeat = length / static_cast<int64_t>(block.size());
    ServerRule streamed = announced;
    // Without the announced length, the count can come only from the bytes that arrive.
    streamed.noContentLength = true;
    for (const auto& [name, rule] : {std::pair{"with its length", announced}, std::pair{"streamed", streamed}}) {
        SCOPED_TRACE(name);
        launchertest::PrivateSession fresh;
        SetInstallerName("inst=12=34.exe");
        server_.SetRules({rule});
        TrackingData tracking("Ashgrove 2", server_.BaseUrl());
        EXPECT_TRUE(tracking.send_state(TrackingData::kLoader));
        EXPECT_EQ(tracking.GetLastAnswerBytes(), length);
        EXPECT_EQ(tracking.GetStoredState(), TrackingData::kLoader);
    }
    server_.ClearRules();
}

TEST_F(TrackingTest, StateNames)
{
    // Names match in any case but only whole: "LOADER" gives 4, "readyx" gives -1. The numbers fix
    // the order in which states may grow.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"bounce", 0}, {"LOADER", 4}, {"Ready", 5}, {"launched", 6}, {"charged", 10}, {"", -1}, {"readyx", -1},
    };
    for (const auto& [name, index] : cases) EXPECT_EQ(TrackingData::GetStateIndex(name), index) << name;
    // No installer name is set, so the second part is "0" and this is the value read. Unknown text
    // counts as nothing stored.
    RegistryKey::OpenOrCreate(kKey).WriteString("TrackingStateAID0", "something else");
    EXPECT_EQ(TrackingData("Ashgrove 2", server_.BaseUrl()).GetStoredState(), -1);
}

TEST_F(TrackingTest, ReferrerOnLinks)
{
    struct Case {
        std::string installerName, link, withReferrer;
    };
    // A link without a query gets "/?rr=", or "?rr=" if it already ends in a slash; one with a "?"
    // gets "&rr=", even after a bare "?q". Without a third part the link stays as it is.
    const std::vector<Case> cases = {
        {"setup.exe", "http://x.example/a", "http://x.example/a"},
        {"i=1=2=r.exe", "http://x.example/a", "http://x.example/a/?rr=r"},
        {"i=1=2=r.exe", "http://x.example/a/", "http://x.example/a/?rr=r"},
        {"i=1=2=r.exe", "http://x.example/a?b=1", "http://x.example/a?b=1&rr=r"},
        {"i=1=2=a&b c.exe", "http://x.example/?q", "http://x.example/?q&rr=a%26b%20c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installerName + " " + c.link);
        launchertest::PrivateSession fresh;
        SetInstallerName(c.installerName);
        TrackingData tracking("Ashgrove 2", server_.BaseUrl());
        std::string link = c.link;
        tracking.AddReferrer(link);
        EXPECT_EQ(link, c.withReferrer);
    }
}

TEST(PercentEncoding, OnlyUnreservedCharactersStay)
{
    EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(PercentEncode("a b/c?d#e&f=g%"), "a%20b%2Fc%3Fd%23e%26f%3Dg%25");
    // Bytes above 0x7F must be handled as unsigned, and small ones keep two digits: 0x01 becomes
    // "%01".
    EXPECT_EQ(PercentEncode(std::string("\xE9\x01", 2)), "%E9%01");
    EXPECT_EQ(PercentEncode(""), "");
    // The path variant escapes dots too, because a plain ".." segment would be resolved as the
    // parent folder.
    EXPECT_EQ(PercentEncodePathSegment("a.b.."), "a%2Eb%2E%2E");
}

}  // namespace
