#pragma once
// A helper program started for a test: its standard output is a pipe the test
// reads lines from (ready lines, so nothing waits on a clock), its standard error
// goes to the test's own or is appended to a file. Stopped with SIGTERM (then reaped) when destroyed.
// Its standard input is a pipe that only this process holds open: our helper
// scripts, given --exit-with-stdin, end when it reaches end of file, so a test
// that crashes or is killed leaves no helper behind to hold up the test runner.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

class ChildProcess {
 public:
  // argv[0] is the program's path; it is not looked up on PATH.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Its standard error appended to errorFile (created when missing).
  ChildProcess(const std::vector<std::string>& argv, const std::string& errorFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Next line of output without its line break; false at end of output (the
  // program closed it or ended).
  bool ReadLine(std::string& line);
  // Reads lines until one begins with prefix and returns the rest of that line;
  // throws when the output ends first.
  std::string WaitForLine(const std::string& prefix);
  // Stops reading output; further output is discarded by the system.
  void CloseOutput();

  bool Signal(int sig);
  // Sends SIGTERM unless it has ended, waits, and returns the wait status.
  int Stop();
  // Waits for the program to end by itself and returns the wait status.
  int Wait();
  // Without waiting: true (and the wait status kept for Wait) once it ended.
  bool HasEnded();
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int lifeline_ = -1;
  std::string buffer_;
  int status_ = 0;
};

}  // namespace qvtest
