#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Log.h"
#include "core/Singleton.h"

namespace {

// Each manager writes to standard error when it dies, so the child's order of
// destruction shows in its output.
struct Recorder {
    explicit Recorder(const char* name) : name_(name) {}
    ~Recorder()
    {
        std::fprintf(stderr, "~%s;", name_);
        std::fflush(stderr);
    }
    const char* name_;
};

struct FirstManager : Recorder {
    FirstManager() : Recorder("first") {}
};
struct SecondManager : Recorder {
    SecondManager() : Recorder("second") {}
};

TEST(Singleton, SameInstanceEveryTime)
{
    struct Counter {
        int value = 0;
    };
    Singleton<Counter>::Instance()->value = 41;
    ++Singleton<Counter>::Instance()->value;
    EXPECT_EQ(Singleton<Counter>::Instance()->value, 42);
    EXPECT_FALSE(Singleton<Counter>::IsDestroyed());
}

TEST(SingletonDeathTest, ManagersDieInReverseOrderOfCreation)
{
    EXPECT_EXIT(
        {
            Singleton<FirstManager>::Instance();
            Singleton<SecondManager>::Instance();
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "~second;~first;");
}

// Created before the manager it uses, so its destroyer runs after that manager's.
struct LateUser {
    ~LateUser();
};
struct UsedManager {
    int value = 1;
};
LateUser::~LateUser()
{
    std::fprintf(stderr, "late user asks;");
    std::fflush(stderr);
    const int value = Singleton<UsedManager>::Instance()->value;
    std::fprintf(stderr, "manager came back %d;", value);
    std::fflush(stderr);
    _exit(9);
}

TEST(SingletonDeathTest, UseAfterDestructionEndsTheProcessWithCodeZero)
{
    EXPECT_EXIT(
        {
            Singleton<LateUser>::Instance();
            Singleton<UsedManager>::Instance();
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "^late user asks;$");
}

}  // namespace

namespace {

// Destroyed after the log: its destructor's line has no log to go to.
struct LateLogger {
    ~LateLogger()
    {
        LOG_INFO << "too late";
        std::fprintf(stderr, "still running;");
        std::fflush(stderr);
    }
};

TEST(SingletonDeathTest, LateLogStatementKeepsTheExitCode)
{
    if (Singleton<LogHolder>::Exists()) GTEST_SKIP() << "the log already exists in this process";
    EXPECT_EXIT(
        {
            Singleton<LateLogger>::Instance();
            LOG_INFO << "creates the log";
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "still running;");
}

}  // namespace
