/*
 * Forks a child that takes on another account and exchanges two names in a loop, steered through
 * atomics in memory both processes share. The test writes the wanted state and a pause number; the
 * child rereads the state on each turn, restores the names when told to pause and answers with
 * that number. The destructor stops and reaps the child before the memory goes.
 */
#include "tests/torrent/NameSwapper.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qvtorrent {
namespace {

constexpr int kRun = 0;
constexpr int kPause = 1;
constexpr int kStop = 2;

}  // namespace

NameSwapper::NameSwapper(uid_t uid, gid_t gid, const std::string& first, const std::string& second)
{
    // MAP_SHARED keeps this one memory for both processes after the fork; a private mapping would
    // leave each with its own copy.
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
    shared_ = new (memory) Shared();
    shared_->wanted = kRun;
    // Only system calls after the fork: the test process runs threads.
    const std::string a = first;
    const std::string b = second;
    const pid_t parent = ::getpid();
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(3);
        // Groups go first: once the uid is given up, the child may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        Shared& s = *shared_;
        for (;;) {
            const int wanted = s.wanted.load();
            if (wanted == kStop) ::_exit(0);
            if (wanted == kRun) {
                if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++s.swaps;
                // Bursts of exchanges as fast as they go, then a name left
                // standing up to 2 ms, either way round: checks pass often
                // enough for the acts after them to meet an exchange.
                const uint64_t n = s.swaps.load();
                // Of each 64 counts the first 32 go on without a pause; n = 300 gives 300 % 64 =
                // 44 and sleeps 2375700 % 2000000 = 375700 ns.
                if (n % 64 >= 32) {
                    const struct timespec pause = {0, static_cast<long>((n * 7919) % 2000000)};
                    ::nanosleep(&pause, nullptr);
                }
                continue;
            }
            // Paused: back to the names as they were first.
            if (s.swaps.load() % 2 != 0) {
                if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++s.swaps;
                continue;
            }
            s.paused = s.asked.load();
            ::sched_yield();
        }
    }
}

NameSwapper::~NameSwapper()
{
    if (child_ > 0) {
        shared_->wanted = kStop;
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    if (shared_) ::munmap(shared_, sizeof(Shared));
}

void NameSwapper::Pause()
{
    // A fresh number for each pause, so the answer left from an earlier one cannot end this wait.
    const uint64_t ask = shared_->asked.load() + 1;
    shared_->asked = ask;
    shared_->wanted = kPause;
    while (shared_->paused.load() != ask) {
        int status = 0;
        // A child that has ended, say with 2 because it could not change accounts, would never
        // answer. It is reaped here, and the -1 keeps the destructor from waiting for it again.
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            throw std::runtime_error("the swapper ended");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void NameSwapper::Resume() { shared_->wanted = kRun; }

uint64_t NameSwapper::Swaps() const { return shared_->swaps.load(); }

}  // namespace qvtorrent
