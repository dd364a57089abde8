// The game's stand-in as the launcher starts it: its one argument checked as
// a launch token of the current or the previous minute, its record line, the
// game's guard held while it runs and the tracking state it stores.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/protocol/FastExpireHash.h"
#include "core/SingleInstanceGuard.h"
#include "launcher/TrackingData.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kGame = STAND_IN_GAME;

struct TokenCase {
    const char* name;
    std::function<std::vector<std::string>(int64_t minute)> arguments;
    int exitCode;
    std::string record;  // the record's start
};

std::string Token(int64_t minute) { return FastExpireHash::Get(Constants::kGameLaunchKey, minute); }

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

class StandInGameTest : public ::testing::Test {
protected:
    StandInGameTest()
    {
        setenv("QV_GAME_ARGS_FILE", record_.c_str(), 1);
        setenv("QV_GAME_SECONDS", "0", 1);
    }
    ~StandInGameTest() override
    {
        unsetenv("QV_GAME_ARGS_FILE");
        unsetenv("QV_GAME_SECONDS");
    }
    // Runs the game once with the arguments made for the minute it starts in;
    // a run that crossed into another minute is made again (the token's
    // minute would be a different one by then).
    int Run(const std::function<std::vector<std::string>(int64_t)>& arguments, std::string& line)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::remove(record_.c_str());
            const int64_t minute = FastExpireHash::GetMinuteNumber();
            std::vector<std::string> argv{kGame};
            for (const std::string& a : arguments(minute)) argv.push_back(a);
            qvtest::ChildProcess game(argv);
            const int status = game.Wait();
            if (FastExpireHash::GetMinuteNumber() != minute) continue;
            line = qvtest::FileExists(record_) ? qvtest::ReadFile(record_) : "";
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ADD_FAILURE() << "every run crossed a minute";
        return -1;
    }
    int32_t StoredState() { return TrackingData(Constants::kGameTitle, "http://127.0.0.1:1").GetStoredState(); }

    launchertest::PrivateSession session_;
    qvtest::TempDir folder_;
    std::string record_ = folder_ / "launched.txt";
};

TEST_F(StandInGameTest, TokenCases)
{
    const std::vector<TokenCase> cases = {
        {"current minute", [](int64_t m) { return std::vector<std::string>{Token(m)}; }, 0, "args=1 valid=1 "},
        {"previous minute", [](int64_t m) { return std::vector<std::string>{Token(m - 1)}; }, 0, "args=1 valid=1 "},
        {"two minutes old", [](int64_t m) { return std::vector<std::string>{Token(m - 2)}; }, 1, "args=1 valid=0 "},
        {"next minute", [](int64_t m) { return std::vector<std::string>{Token(m + 1)}; }, 1, "args=1 valid=0 "},
        {"upper case", [](int64_t m) { return std::vector<std::string>{Upper(Token(m))}; }, 1, "args=1 valid=0 "},
        {"another key", [](int64_t m) { return std::vector<std::string>{FastExpireHash::Get("another key!", m)}; }, 1,
         "args=1 valid=0 "},
        {"no argument", [](int64_t) { return std::vector<std::string>{}; }, 1, "args=0 valid=0 "},
        {"a second argument", [](int64_t m) { return std::vector<std::string>{Token(m), "x"}; }, 1, "args=2 valid=0 "},
        {"empty argument", [](int64_t) { return std::vector<std::string>{""}; }, 1, "args=1 valid=0 "},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        launchertest::PrivateSession fresh;
        std::string line;
        EXPECT_EQ(Run(c.arguments, line), c.exitCode);
        EXPECT_EQ(line.rfind(c.record, 0), 0u) << line;
        EXPECT_EQ(line.find(Token(FastExpireHash::GetMinuteNumber())), std::string::npos);  // never the token
        EXPECT_EQ(line.find(Token(FastExpireHash::GetMinuteNumber() - 1)), std::string::npos);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        EXPECT_EQ(StoredState(), c.exitCode == 0 ? TrackingData::kLaunched : -1);
    }
}

// The record names the working folder and the game's own path.
TEST_F(StandInGameTest, RecordsWhereItRuns)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    std::string line;
    const int code = Run([](int64_t m) { return std::vector<std::string>{Token(m)}; }, line);
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(code, 0);
    char real[4096];
    ASSERT_NE(realpath(folder_.path().c_str(), real), nullptr);
    char exe[4096];
    ASSERT_NE(realpath(kGame.c_str(), exe), nullptr);
    EXPECT_EQ(line, "args=1 valid=1 cwd=" + std::string(real) + " exe=" + exe + "\n");
}

// Without QV_GAME_ARGS_FILE the record goes beside the game.
TEST_F(StandInGameTest, RecordBesideTheGameByDefault)
{
    qvtest::TempDir install;
    const std::string copy = install / "core.exe";
    qvtest::WriteFile(copy, qvtest::ReadFile(kGame));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    unsetenv("QV_GAME_ARGS_FILE");
    qvtest::ChildProcess game({copy});
    EXPECT_EQ(WEXITSTATUS(game.Wait()), 1);
    EXPECT_EQ(qvtest::ReadFile(install / "launched.txt").rfind("args=0 valid=0 cwd=", 0), 0u);
}

// A valid start holds the game's guard for QV_GAME_SECONDS; then it is free again.
TEST_F(StandInGameTest, HoldsTheGameGuardWhileRunning)
{
    setenv("QV_GAME_SECONDS", "60", 1);
    qvtest::ChildProcess game({kGame, Token(FastExpireHash::GetMinuteNumber())});
    // The record is created before its line is written: wait for the whole line.
    auto recorded = [&] {
        if (!qvtest::FileExists(record_)) return false;
        const std::string text = qvtest::ReadFile(record_);
        return !text.empty() && text.back() == '\n';
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorded() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(recorded());
    // A token of this minute is still valid in the next one.
    EXPECT_EQ(qvtest::ReadFile(record_).rfind("args=1 valid=1", 0), 0u);
    {
        SingleInstanceGuard probe(Constants::kGameTitle);
        EXPECT_TRUE(probe.IsAlreadyRunning());
    }
    game.Stop();
    SingleInstanceGuard after(Constants::kGameTitle);
    EXPECT_FALSE(after.IsAlreadyRunning());
}

}  // namespace
