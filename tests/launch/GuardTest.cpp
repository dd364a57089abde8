// Single-instance guards between real processes: a holder child that can be
// killed, and a probe started while a guard is held.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestFolders.h"
#include "core/Launch.h"
#include "core/SingleInstanceGuard.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "platform/Seam.h"
#include "platform/SessionUser.h"
#include <sys/stat.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = temp_.path() + "/runtime";
        fs::create_directories(runtime_);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // A fallback below the home lands in the test's folder, not in ours.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        const std::string home = temp_.path() + "/home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        if (savedHome_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", savedHome_.c_str(), 1);
    }

    pid_t StartHolder(const std::string& name, uint32_t window, const std::string& ready)
    {
        std::string windowText = std::to_string(window);
        char* argv[] = {const_cast<char*>(GUARD_HOLDER), const_cast<char*>(name.c_str()), windowText.data(),
                        const_cast<char*>(ready.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, GUARD_HOLDER, nullptr, nullptr, argv, environ));
        return pid;
    }

    qvtest::TempDir temp_{"qv-launch"};
    std::string runtime_;
    std::string savedHome_;
};

TEST_F(GuardTest, SecondHolderSeesTheFirstAndAsksForItsWindow)
{
    SingleInstanceGuard first("Quarvel Update Agent");
    EXPECT_FALSE(first.IsAlreadyRunning());

    SingleInstanceGuard second("Quarvel Update Agent");
    EXPECT_TRUE(second.IsAlreadyRunning());
    EXPECT_FALSE(second.ActivateWindow()) << "the owner stored no window yet";
    EXPECT_FALSE(first.ActivateWindow()) << "the owner has nobody to activate";

    first.SetWindow(0x1234);
    second.SetWindow(0x9999);  // not the owner: changes nothing
    EXPECT_EQ(0u, first.GetRestoreRequests());
    EXPECT_TRUE(second.ActivateWindow());
    EXPECT_TRUE(second.ActivateWindow());
    EXPECT_EQ(2u, first.GetRestoreRequests());

    // Another name is another guard.
    SingleInstanceGuard other("Ashgrove 2");
    EXPECT_FALSE(other.IsAlreadyRunning());
}

// Lookers (the agent asking whether the game still runs, a launcher asking for
// the agent or the game) never take a name: a program starting while one looks
// still becomes the owner, and lookers see only owners.
TEST_F(GuardTest, LookingNeverTakesTheName)
{
    {
        SingleInstanceGuard look("Ashgrove 2", SingleInstanceGuard::kLook);
        EXPECT_FALSE(look.IsAlreadyRunning());
        SingleInstanceGuard otherLook("Ashgrove 2", SingleInstanceGuard::kLook);
        EXPECT_FALSE(otherLook.IsAlreadyRunning());

        SingleInstanceGuard game("Ashgrove 2");
        EXPECT_FALSE(game.IsAlreadyRunning()) << "a look held the name";
        look.SetWindow(0x77);  // a looker writes nothing
        game.SetWindow(0x1234);

        SingleInstanceGuard lateLook("Ashgrove 2", SingleInstanceGuard::kLook);
        EXPECT_TRUE(lateLook.IsAlreadyRunning());
        EXPECT_TRUE(lateLook.ActivateWindow());
        EXPECT_EQ(1u, game.GetRestoreRequests());
        EXPECT_FALSE(look.IsAlreadyRunning()) << "a look reports what it found when it looked";
    }
    // Once the owner is gone, a look finds the name free and leaves it so.
    SingleInstanceGuard look("Ashgrove 2", SingleInstanceGuard::kLook);
    EXPECT_FALSE(look.IsAlreadyRunning());
    SingleInstanceGuard next("Ashgrove 2");
    EXPECT_FALSE(next.IsAlreadyRunning());
}

TEST_F(GuardTest, NameIsFreeOnceTheOwnerIsGone)
{
    auto owner = std::make_unique<SingleInstanceGuard>("launcher");
    owner->SetWindow(7);
    owner.reset();
    SingleInstanceGuard next("launcher");
    EXPECT_FALSE(next.IsAlreadyRunning());
    // A new owner starts without the old owner's window.
    SingleInstanceGuard probe("launcher");
    EXPECT_FALSE(probe.ActivateWindow());
}

TEST_F(GuardTest, KilledOwnerFreesTheName)
{
    const std::string ready = temp_.path() + "/ready";
    pid_t holder = StartHolder("Quarvel Update Agent", 42, ready);
    ASSERT_TRUE(WaitForFile(ready));
    {
        SingleInstanceGuard seen("Quarvel Update Agent");
        EXPECT_TRUE(seen.IsAlreadyRunning());
        EXPECT_TRUE(seen.ActivateWindow());
        EXPECT_EQ(1u, seen.GetRestoreRequests());
    }
    ASSERT_EQ(0, kill(holder, SIGKILL));
    int status = 0;
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    SingleInstanceGuard after("Quarvel Update Agent");
    EXPECT_FALSE(after.IsAlreadyRunning());
    EXPECT_EQ(0u, after.GetRestoreRequests()) << "a new owner starts from a clean record";
}

TEST_F(GuardTest, StartedProgramDoesNotInheritTheGuard)
{
    const std::string folder = temp_.path() + "/bin";
    fs::create_directories(folder);
    const std::string program = folder + "/probe.exe";
    fs::copy_file(LAUNCH_PROBE, program);
    const std::string report = temp_.path() + "/report", release = temp_.path() + "/release";
    setenv("QV_PROBE_OUT", report.c_str(), 1);
    setenv("QV_PROBE_HOLD", release.c_str(), 1);

    auto guard = std::make_unique<SingleInstanceGuard>("launcher");
    ASSERT_FALSE(guard->IsAlreadyRunning());
    const bool launched = Launch(platform::FromNative(program), "", false, false);
    unsetenv("QV_PROBE_HOLD");
    ASSERT_TRUE(launched);
    ASSERT_TRUE(WaitForFile(report));
    RunningProgram probe(std::stoi(ReadProbeReport(report).values["pid"]));
    // The child is alive and would keep an inherited lock; dropping ours must
    // free the name all the same.
    guard.reset();
    SingleInstanceGuard again("launcher");
    EXPECT_FALSE(again.IsAlreadyRunning());

    std::ofstream{release};
    EXPECT_TRUE(probe.WaitForEnd()) << "the probe outlived the test";
}

TEST_F(GuardTest, NamesCannotFormAPath)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"x9Ytrt_Quarvel Update Agent", "x9Ytrt_Quarvel%20Update%20Agent"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {".hidden", "%2Ehidden"},
        {"a\\b", "a%5Cb"},
        {"", "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.file, platform::EscapeRecordName(c.name)) << c.name;

    SingleInstanceGuard escaped("/../../escape");
    EXPECT_FALSE(escaped.IsAlreadyRunning());
    for (const auto& entry : fs::recursive_directory_iterator(temp_.path()))
        if (entry.is_regular_file()) {
            EXPECT_EQ(runtime_ + "/quarvel-guards", entry.path().parent_path().string());
        }
}

TEST_F(GuardTest, UnusableFolderFallsBackToAPrivateOne)
{
    // A regular file where the guards' folder should be: the guard still works,
    // from the private folder below the home.
    std::ofstream(runtime_ + "/quarvel-guards") << "in the way";
    SingleInstanceGuard first("fallback-test");
    SingleInstanceGuard second("fallback-test");
    EXPECT_FALSE(first.IsAlreadyRunning());
    EXPECT_TRUE(second.IsAlreadyRunning());
    EXPECT_TRUE(fs::exists(temp_.path() + "/home/.quarvel-guards/x9Ytrt_fallback-test"));
}

class NoRecords : public platform::SharedRecordSpace {
public:
    std::unique_ptr<platform::SharedRecord> Open(const std::string&, uint32_t* error, platform::RecordAccess) override
    {
        *error = 5;
        return nullptr;
    }
};

TEST_F(GuardTest, GuardWithoutBlockReportsNothing)
{
    NoRecords none;
    platform::ScopedSeam<platform::SharedRecordSpace> seam(none);
    SingleInstanceGuard first("x");
    SingleInstanceGuard second("x");
    first.SetWindow(5);
    EXPECT_FALSE(first.IsAlreadyRunning());
    EXPECT_FALSE(second.IsAlreadyRunning());
    EXPECT_FALSE(second.ActivateWindow());
    EXPECT_EQ(0u, first.GetRestoreRequests());
}

class OtherUser : public platform::SessionUser {
public:
    bool Get(platform::SessionUserInfo* info, uint32_t* error) override
    {
        info->uid = 65534;
        info->gid = 65534;
        info->name = "nobody";
        *error = 0;
        return true;
    }
};

TEST_F(GuardTest, ProgramStartedForAnotherUserUsesThatUsersGuards)
{
    // The runtime folder belongs to us, not to the user the program runs for.
    OtherUser user;
    platform::ScopedSeam<platform::SessionUser> seam(user);
    const std::string name = "elevated-" + std::to_string(getpid());
    {
        SingleInstanceGuard guard(name);
        EXPECT_FALSE(guard.IsAlreadyRunning());
        const std::string file = "/tmp/quarvel-guards-65534/x9Ytrt_" + name;
        struct stat st {};
        ASSERT_EQ(0, stat(file.c_str(), &st));
        EXPECT_EQ(65534u, st.st_uid);
        ASSERT_EQ(0, stat("/tmp/quarvel-guards-65534", &st));
        EXPECT_EQ(65534u, st.st_uid);
        EXPECT_EQ(0700u, st.st_mode & 0777);
        EXPECT_FALSE(fs::exists(runtime_ + "/quarvel-guards/x9Ytrt_" + name));
        fs::remove(file);
    }
}

// The session user of the test, with or without a home folder.
class SeamUser : public platform::SessionUser {
public:
    SeamUser(uid_t uid, std::string home) : uid_(uid), home_(std::move(home)) {}
    bool Get(platform::SessionUserInfo* info, uint32_t* error) override
    {
        info->uid = uid_;
        info->gid = uid_;
        info->name = std::to_string(uid_);
        info->home = home_;
        *error = 0;
        return true;
    }

private:
    uid_t uid_;
    std::string home_;
};

// Without a runtime folder of the user's own, another account that made the
// guards' folder under /tmp first must not switch the guards off: they move
// to the home, or without one to the next free name.
TEST_F(GuardTest, ForeignFolderUnderTheOldNameLeavesTheGuardsWorking)
{
    if (geteuid() != 0) GTEST_SKIP() << "making another account's folder needs root";
    // An account of this test's own, so no other run meets its folders.
    const uid_t uid = 3000000 + static_cast<uid_t>(getpid() % 1000000);
    const std::string squatted = "/tmp/quarvel-guards-" + std::to_string(uid);
    const std::string home = temp_.path() + "/user-home";
    fs::create_directories(home);
    ASSERT_EQ(0, chown(home.c_str(), uid, uid));
    const struct {
        const char* name;
        std::string home;
        std::string folder;  // where the guards then live
    } cases[] = {
        {"with a home", home, home + "/.quarvel-guards"},
        {"without a home", "", squatted + "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {squatted, squatted + "-1"}) fs::remove_all(path);
        ASSERT_EQ(0, mkdir(squatted.c_str(), 0777));
        ASSERT_EQ(0, chmod(squatted.c_str(), 0777));
        ASSERT_EQ(0, chown(squatted.c_str(), uid + 1, uid + 1));

        SeamUser user(uid, c.home);
        platform::ScopedSeam<platform::SessionUser> seam(user);
        {
            SingleInstanceGuard first("foreign-folder");
            SingleInstanceGuard second("foreign-folder");
            EXPECT_FALSE(first.IsAlreadyRunning());
            EXPECT_TRUE(second.IsAlreadyRunning());
            first.SetWindow(9);
            EXPECT_TRUE(second.ActivateWindow());
            EXPECT_EQ(1u, first.GetRestoreRequests());
        }
        struct stat st {};
        ASSERT_EQ(0, stat(c.folder.c_str(), &st));
        EXPECT_EQ(uid, st.st_uid);
        EXPECT_EQ(0700u, st.st_mode & 0777);
        EXPECT_TRUE(fs::exists(c.folder + "/x9Ytrt_foreign-folder"));
        // The other account's folder is left as it was, and empty.
        ASSERT_EQ(0, stat(squatted.c_str(), &st));
        EXPECT_EQ(uid + 1, st.st_uid);
        EXPECT_TRUE(fs::is_empty(squatted));
    }
    for (const std::string& path : {squatted, squatted + "-1"}) fs::remove_all(path);
}

}  // namespace
