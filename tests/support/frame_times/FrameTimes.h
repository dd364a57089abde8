#pragma once
// Reads what the present recorder (PresentRecorder.c, preloaded into a window
// program) wrote: each presented frame's CLOCK_MONOTONIC time. Gives the
// figures a scenario prints: the longest gap after the first frame and the
// frame rate over the last seconds. Figures to print, never to assert on.
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// The shared library to preload and the variable that names its file.
std::string PresentRecorderLibrary();
inline constexpr char kFrameTimesVariable[] = "QV_FRAME_TIMES_FILE";

// CLOCK_MONOTONIC now, in nanoseconds (the clock the recorder writes).
int64_t MonotonicNowNs();

struct FrameFigures {
    size_t frames = 0;
    double longestGapSeconds = 0;  // between two presents after the first frame
    double endRate = 0;            // frames a second over the last window
};

// The presents in the file, in order (none when it is missing).
std::vector<int64_t> ReadPresentTimes(const std::string& path);
// endNs closes the last window and the last gap: a program that stopped
// presenting shows it. 0 takes the last present.
FrameFigures FiguresOf(const std::vector<int64_t>& presents, double lastSeconds, int64_t endNs = 0);

}  // namespace qvtest
