/*
 * Starts a program with posix_spawn and keeps this process's ends of two pipes, one for the
 * child's output and one for its standard input. ReadLine cuts lines out of buffer_, refilling it
 * from the output pipe, and WaitForLine is built on it. Stop, Wait and HasEnded share pid_ and
 * status_: whichever reaps the child sets pid_ to -1, so later calls neither wait again nor signal
 * a reused pid.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace qvtest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, std::string()) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& errorFile) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess: empty argv");
  int fds[2];
  int lifeline[2];
  // Close-on-exec keeps the child from inheriting the lifeline's write end, which would hold its
  // own standard input open; the dup2 copies lack the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  if (pipe2(lifeline, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("pipe2 failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, ReadLine would never see end of output.
  close(fds[1]);
  close(lifeline[0]);
  // The destructor does not run when this constructor throws, so both remaining ends are closed
  // here.
  if (rc != 0) {
    close(fds[0]);
    close(lifeline[1]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  out_ = fds[0];
  lifeline_ = lifeline[1];
}

ChildProcess::~ChildProcess() {
  Stop();
  CloseOutput();
  if (lifeline_ >= 0) close(lifeline_);
}

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    if (out_ < 0) return false;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // An unfinished last line still counts: "a\nb" yields "a", then "b", then false.
    if (n <= 0) {
      if (buffer_.empty()) return false;
      line.swap(buffer_);
      buffer_.clear();
      return true;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ChildProcess::WaitForLine(const std::string& prefix) {
  std::string line;
  while (ReadLine(line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  throw std::runtime_error("helper program ended before printing \"" + prefix + "\"");
}

void ChildProcess::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

// The check matters because kill with -1 would signal every process it may reach.
bool ChildProcess::Signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

int ChildProcess::Stop() {
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  return Wait();
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return status_;
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status_;
}

bool ChildProcess::HasEnded() {
  if (pid_ <= 0) return true;
  pid_t done;
  while ((done = waitpid(pid_, &status_, WNOHANG)) < 0 && errno == EINTR) {
  }
  // waitpid gives 0 while the child still runs.
  if (done != pid_) return false;
  pid_ = -1;
  return true;
}

}  // namespace qvtest
