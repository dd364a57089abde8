#pragma once
// A start of the launcher measured from outside while it runs: its peak
// resident size (VmHWM) until it shows its first post, or until the peak
// passes a limit (a start that would take gigabytes is not waited out), and
// what the start logged.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/launcher_e2e/LauncherWorld.h"

namespace launchertest {

// The end of the post build: its last step shows the first post.
inline constexpr char kPostsShown[] = "MainScreen::SwitchToPost: 0";
// A safety limit, not a speed measure: a start with two posts takes a few
// seconds in the sanitizer build, half a minute on a machine under load.
inline constexpr int kMainScreenSeconds = 240;

// The process's peak resident size (VmHWM) in kB; -1 when it cannot be read.
long PeakResidentKb(pid_t pid);

struct StartFigures {
    pid_t pid = 0;
    bool shown = false;
    long peakKb = -1;
    double seconds = 0;
    std::vector<std::string> lines;  // the log of this start when the wait ended
};

// Readies the next start to be measured on its own: its log holds what it
// says alone (the launcher empties a long log at a start anyway), and the
// pictures' crash guard is clear (a start ended while it built its posts,
// past a limit, leaves it set, and the next start would show no picture).
void PrepareMeasuredStart(LauncherWorld& world);

// Waits until the launcher, started after PrepareMeasuredStart, shows its
// first post, or its peak passed peakLimitKb (when above 0), or it ended, or
// the safety limit ran out; the peak is read while it runs.
StartFigures WaitUntilPostsShown(LauncherWorld& world, LauncherProcess& launcher, long peakLimitKb);
// Prepares, starts the launcher and waits as above; the launcher is ended on
// return.
StartFigures StartUntilPostsShown(LauncherWorld& world, long peakLimitKb);

}  // namespace launchertest
