#pragma once
// Reads what the present recorder (PresentRecorder.c, preloaded into a window
// program) wrote: each presented frame's CLOCK_MONOTONIC time and the frame
// loop's own processor time then. Gives the figures a scenario prints: the
// longest gap after the first frame and the frame rate over the last seconds.
// The gap in the frame loop's processor time is what the loop itself spent
// between two frames, whatever else the machine ran: the one figure a test
// may bound on a loaded machine.
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// The shared library to preload and the variable that names its file.
std::string PresentRecorderLibrary();
inline constexpr char kFrameTimesVariable[] = "QV_FRAME_TIMES_FILE";

// CLOCK_MONOTONIC now, in nanoseconds (the clock the recorder writes).
int64_t MonotonicNowNs();

struct Present {
    int64_t ns = 0;         // CLOCK_MONOTONIC
    int64_t workedNs = -1;  // the frame loop's CLOCK_THREAD_CPUTIME_ID; -1 when not recorded
};

struct FrameFigures {
    size_t frames = 0;
    double longestGapSeconds = 0;  // between two presents after the first frame
    // The most processor time the frame loop spent between two presents
    // after the first frame (the time after the last one not counted); -1
    // without two presents that carry it.
    double longestWorkedGapSeconds = 0;
    double endRate = 0;  // frames a second over the last window
    // Frames a second of the frame loop's processor time over the last
    // window: the rate the loop's own work allows, however busy the machine
    // (-1 without two presents there that carry it).
    double endWorkedRate = -1;
};

// The presents in the file, in order (none when it is missing).
std::vector<Present> ReadPresents(const std::string& path);
// Their CLOCK_MONOTONIC times alone.
std::vector<int64_t> ReadPresentTimes(const std::string& path);
// endNs closes the last window and the last gap: a program that stopped
// presenting shows it. 0 takes the last present.
FrameFigures FiguresOf(const std::vector<int64_t>& presents, double lastSeconds, int64_t endNs = 0);
// The same, with the longest gap of processor time.
FrameFigures FiguresOf(const std::vector<Present>& presents, double lastSeconds, int64_t endNs = 0);

}  // namespace qvtest
