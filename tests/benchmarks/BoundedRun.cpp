/*
 * Starts a program in its own process group with both output streams on pipes, gathers what it
 * prints and turns its end into a RunResult. RunBounded builds the environment and the pipes,
 * spawns, then hands the read ends to ReadUntilEnd, which alternates between asking whether the
 * program has ended and emptying the pipes through Drain. ReadUntilEnd does not reap, because the
 * process number has to stay taken until the last signal to the group is sent; RunBounded collects
 * the status after that.
 */
#include "tests/benchmarks/BoundedRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/TempDir.h"

extern char** environ;

namespace benchmarktest {
namespace {

using Clock = std::chrono::steady_clock;

// How long a program asked to stop at the bound has to end before its group is killed.
constexpr auto kStopGrace = std::chrono::seconds(15);

bool IsSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& assignments, const std::string& tmp)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    auto set = [&env](const std::string& assignment) {
        // The name keeps its "=", so that "TMPDIR=" does not match a longer name such as
        // "TMPDIR_OLD=". Each assignment therefore needs one.
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        for (std::string& e : env)
            if (e.compare(0, name.size(), name) == 0) {
                e = assignment;
                return;
            }
        env.push_back(assignment);
    };
    for (const std::string& a : assignments) set(a);
    set("TMPDIR=" + tmp);
    if (IsSanitized()) {
        // The test programs' own default (tests/support/SanitizerDefaults.cpp),
        // which the benchmarks do not link: the software GL driver's threads
        // make the leak check at exit fault otherwise.
        std::string options = "ASAN_OPTIONS=";
        // Options already set are kept in front: "ASAN_OPTIONS=detect_leaks=0" becomes
        // "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0".
        for (const std::string& e : env)
            if (e.compare(0, options.size(), options) == 0 && e.size() > options.size()) options = e + ":";
        set(options + "intercept_tls_get_addr=0");
    }
    return env;
}

// Appends what is there to read; false at end of file.
bool Drain(int fd, std::string& into)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the pipe is empty but still open for writing. End of file and other errors
        // give false, on which ReadUntilEnd closes the descriptor while it is waiting.
        return n < 0 && errno == EAGAIN;
    }
}

// Reads both pipes until the program has ended (without reaping it) or the
// deadline passes; true when it ended. Children it left behind may hold the
// pipes open: the program's own end is what counts.
bool ReadUntilEnd(pid_t pid, int (&fds)[2], std::string* (&into)[2], Clock::time_point deadline)
{
    for (;;) {
        // Zeroed because waitid also returns 0 when nothing has ended yet; si_pid then stays 0 and
        // does not equal pid.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            // One last read after the end is known: what the program wrote just before exiting may
            // still be in the pipes.
            for (int i = 0; i < 2; ++i)
                if (fds[i] >= 0) Drain(fds[i], *into[i]);
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        pollfd polled[2];
        nfds_t count = 0;
        // Closed pipes are left out. With both closed, count is 0 and poll merely sleeps, so the
        // loop does not spin.
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) polled[count++] = pollfd{fds[i], POLLIN, 0};
        // Short waits: the program's end is noticed by waitid, not by the pipes.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        poll(polled, count, static_cast<int>(ms < 50 ? ms : 50));
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0 && !Drain(fds[i], *into[i])) {
                close(fds[i]);
                fds[i] = -1;
            }
    }
}

}  // namespace

bool RunResult::ExitedWith(int code) const
{
    // A program that answers SIGTERM by exiting with 0 still does not pass, since hung is tested
    // first.
    return !hung && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == code;
}

std::string RunResult::Describe() const
{
    char text[160];
    if (hung) std::snprintf(text, sizeof text, "still running after %.0f s (stopped)", seconds);
    else if (WIFEXITED(waitStatus))
        std::snprintf(text, sizeof text, "exited with %d after %.1f s", WEXITSTATUS(waitStatus), seconds);
    else if (WIFSIGNALED(waitStatus))
        std::snprintf(text, sizeof text, "killed by signal %d after %.1f s", WTERMSIG(waitStatus), seconds);
    else std::snprintf(text, sizeof text, "ended with wait status %d after %.1f s", waitStatus, seconds);
    return text;
}

RunResult RunBounded(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     int boundSeconds)
{
    if (argv.empty()) throw std::invalid_argument("RunBounded: empty argv");
    qvtest::TempDir tmp("qv-bounded-run");
    const std::vector<std::string> env = ChildEnvironment(environment, tmp.path());
    std::vector<char*> envp, args;
    // The pointers lead into the strings of env and argv, so neither may change before the spawn.
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the program; the copies dup2 makes on its
    // standard streams lose the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for the child's own process number, which is what lets kill(-pid) below reach
    // the program and its children.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the pipes would not reach end of file while it
    // reads.
    close(out[1]);
    close(err[1]);
    // posix_spawn returns the error number itself, so strerror is given rc and not errno.
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // Drain reads until EAGAIN and would block on an open, empty pipe without this. The write ends
    // are separate open files, so the program's own writes still block as usual.
    for (int fd : {out[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    RunResult result;
    int fds[2] = {out[0], err[0]};
    std::string* into[2] = {&result.output, &result.errors};
    if (!ReadUntilEnd(pid, fds, into, start + std::chrono::seconds(boundSeconds))) {
        result.hung = true;
        kill(-pid, SIGTERM);
        ReadUntilEnd(pid, fds, into, Clock::now() + kStopGrace);
    }
    // The group still exists while its leader is unreaped: nothing else can
    // have taken its number.
    if (result.hung) kill(-pid, SIGKILL);
    // Reaping comes after the group kill, as it frees the process number.
    while (waitpid(pid, &result.waitStatus, 0) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The grace is not counted: a run bounded at 60 s that needs 10 s more to stop reports 60, not
    // 70.
    if (result.hung) result.seconds = boundSeconds;
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return result;
}

}  // namespace benchmarktest
