#pragma once
// A start of the launcher measured from outside while it runs: its peak
// resident size (VmHWM) until it shows its first post, or until the peak
// passes a limit (a start that would take gigabytes is not waited out).
#include <sys/types.h>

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
    bool shown = false;
    long peakKb = -1;
    double seconds = 0;
};

// Waits until the launcher shows its first post since the log held
// shownBefore such lines, or its peak passed peakLimitKb (when above 0), or
// it ended, or the safety limit ran out; the peak is read while it runs.
StartFigures WaitUntilPostsShown(LauncherWorld& world, LauncherProcess& launcher, int shownBefore,
                                 long peakLimitKb);
// Starts the launcher and waits as above; the launcher is ended on return.
StartFigures StartUntilPostsShown(LauncherWorld& world, long peakLimitKb);

}  // namespace launchertest
