// Time-limited tokens with the calendar clock in the test's hands, so that no
// case races a minute boundary.
#include <gtest/gtest.h>

#include <string>

#include "BuildSettings.h"
#include "ProtocolSupport.h"
#include "core/MD5.h"
#include "core/protocol/FastExpireHash.h"
#include "platform/WallClock.h"
#include "tests/support/FakeWallClock.h"
#include "tests/support/LogCapture.h"

namespace {

// Checks the minute-based tokens of FastExpireHash: how the minute number is counted, what a token
// is made of, when it is accepted and how a refused one is logged. Tests that depend on the time
// put a fake clock behind the wall-clock seam, set it, make a token, and then move the clock or
// alter the token before checking it. The units here are file-time ticks of 100 ns, so a minute is
// 600000000 of them.
constexpr uint64_t kPerSecond = 10000000ull;
constexpr uint64_t kPerMinute = 60 * kPerSecond;

// 2026-12-15 12:00:00 UTC as a file time.
constexpr uint64_t kNoon = (11644473600ull + 1797336000ull) * kPerSecond;

}  // namespace

TEST(TokenTest, MinuteNumberCountsWholeMinutesSince1601)
{
    // Declared before the seam, so it is destroyed after it and the seam never outlives the clock
    // it refers to.
    qvtest::FakeWallClock clock;
    platform::ScopedSeam<platform::WallClock> seam(clock);
    // 12:00:59 still gives minute 224030160, the same as noon; one second later the number steps
    // to 224030161.
    clock.Set(kNoon + 59 * kPerSecond);
    EXPECT_EQ(FastExpireHash::GetMinuteNumber(), static_cast<int64_t>(kNoon / kPerMinute));
    clock.Set(kNoon + kPerMinute);
    EXPECT_EQ(FastExpireHash::GetMinuteNumber(), static_cast<int64_t>(kNoon / kPerMinute) + 1);
}

TEST(TokenTest, TokenIsTheDigestOfSaltKeyAndMinute)
{
    const std::string token = FastExpireHash::Get("key", 12345);
    // The minute goes in as decimal text straight after the key, with no separator: "key" and
    // 12345 become "key12345" behind the salt.
    EXPECT_EQ(token, MD5().Hash(std::string(BuildSettings::kTokenSalt) + "key12345", true));
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(FastExpireHash::Get("key", 12345), token);
    EXPECT_NE(FastExpireHash::Get("key", 12346), token);
    EXPECT_NE(FastExpireHash::Get("kez", 12345), token);
}

struct CheckCase {
    const char* name;
    int64_t checkedAtSeconds;  // after the token was made at 12:00:59
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase; failures then show the case's name.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class TokenCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TokenCheckTest, AcceptsTheCurrentAndThePreviousMinuteOnly)
{
    const CheckCase& c = GetParam();
    qvtest::FakeWallClock clock;
    platform::ScopedSeam<platform::WallClock> seam(clock);
    protocol_test::LogRecorder log;
    // Made in the last second of its minute, a token has the shortest life: 60 more seconds,
    // against nearly 120 for one made at 12:00:00.
    clock.Set(kNoon + 59 * kPerSecond);
    const std::string token = FastExpireHash::Get(BuildSettings::kRegistrationKey);
    // The sum is signed because an offset may be negative: -60 sets the clock to 11:59:59.
    clock.Set(static_cast<uint64_t>(static_cast<int64_t>(kNoon + 59 * kPerSecond) + c.checkedAtSeconds * 10000000ll));
    EXPECT_EQ(FastExpireHash::IsValid(BuildSettings::kRegistrationKey, token), c.valid);
    // Only the token received is logged, and only when it is refused.
    EXPECT_EQ(log.Has(LOG_LEVEL_INFO, "FastExpireHash::IsValid: Comparing: [" + token + "]"), !c.valid);
}

// From 12:00:59, offsets 1 and 60 reach 12:01:00 and 12:01:59, both one minute on; 61 reaches
// 12:02:00, two on. At -60 the token belongs to the checker's next minute, which is refused too.
INSTANTIATE_TEST_SUITE_P(
    Minutes, TokenCheckTest,
    ::testing::Values(CheckCase{"SameMoment", 0, true}, CheckCase{"NextMinuteStart", 1, true},
                      CheckCase{"EndOfNextMinute", 60, true}, CheckCase{"TwoMinutesOn", 61, false},
                      CheckCase{"MadeAheadOfTheChecker", -60, false}));

TEST(TokenTest, MalformedTokensAreRefused)
{
    qvtest::FakeWallClock clock;
    platform::ScopedSeam<platform::WallClock> seam(clock);
    clock.Set(kNoon);
    std::string token = FastExpireHash::Get(BuildSettings::kRegistrationKey);
    std::string upper = token;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& bad : {std::string(), upper, token.substr(0, 31), token + "0"}) {
        EXPECT_FALSE(FastExpireHash::IsValid(BuildSettings::kRegistrationKey, bad)) << bad;
    }
    // The token is current and well formed here, so only the different key can cause the refusal.
    EXPECT_FALSE(FastExpireHash::IsValid(BuildSettings::kGameLaunchKey, token));
}

// Any local process can send a refused token: its line stays one bounded line,
// while a token of the real length is shown as it came.
TEST(TokenTest, RefusedTokenIsLoggedBounded)
{
    qvtest::FakeWallClock clock;
    platform::ScopedSeam<platform::WallClock> seam(clock);
    clock.Set(kNoon);
    // Two minutes back is the nearest past minute that is refused.
    const std::string stale = FastExpireHash::Get(BuildSettings::kRegistrationKey, FastExpireHash::GetMinuteNumber() - 2);
    const std::string huge(900000, 'a');
    const struct {
        const char* name;
        std::string token;
        // The cut to 32 characters comes before escaping, so the 33-character case loses its line
        // break and shows no escape. The length counts the raw bytes.
        std::string logged;
    } cases[] = {
        {"stale token of 32 characters, whole", stale, "[" + stale + "]"},
        {"900000 characters, cut with its length", huge, "[" + huge.substr(0, 32) + "...] (900000 bytes)"},
        {"line break and other control bytes escaped", "abc\r\nINFO fake line\x7f\\x",
         "[abc\\x0d\\x0aINFO fake line\\x7f\\x5cx]"},
        {"33 characters cut after 32", std::string(32, 'b') + "\n", "[" + std::string(32, 'b') + "...] (33 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the count of one line below from including earlier
        // cases.
        qvtest::LogCapture log;
        EXPECT_FALSE(FastExpireHash::IsValid(BuildSettings::kRegistrationKey, c.token));
        const std::vector<std::string> lines = log.TextsAt(LOG_LEVEL_INFO);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "FastExpireHash::IsValid: Comparing: " + c.logged);
    }
}
