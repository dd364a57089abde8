/*
 * Parses recorded present times and reduces them to gap and rate figures. The overload that takes
 * whole presents gets its wall-clock figures from the one that takes bare times, then adds those
 * based on processor time. Both expect the presents in rising time order, as they look only at
 * neighbours and at the last element.
 */
#include "tests/support/frame_times/FrameTimes.h"

#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qvtest {

std::string PresentRecorderLibrary() { return QV_PRESENT_RECORDER_PATH; }

int64_t MonotonicNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::vector<Present> ReadPresents(const std::string& path)
{
    std::vector<Present> presents;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Present present;
        long long ns = 0, worked = -1;
        // A line that does not start with a number is skipped; one that holds the time alone still
        // counts, with workedNs left at -1.
        if (!(fields >> ns)) continue;
        present.ns = ns;
        if (fields >> worked) present.workedNs = worked;
        presents.push_back(present);
    }
    return presents;
}

std::vector<int64_t> ReadPresentTimes(const std::string& path)
{
    std::vector<int64_t> times;
    for (const Present& present : ReadPresents(path)) times.push_back(present.ns);
    return times;
}

FrameFigures FiguresOf(const std::vector<int64_t>& presents, double lastSeconds, int64_t endNs)
{
    FrameFigures figures;
    figures.frames = presents.size();
    if (presents.empty()) return figures;
    const int64_t end = std::max(endNs, presents.back());
    // The wait after the last present is a gap too: presents at 1 s and 2 s with endNs at 5 s give
    // 3 s. With endNs 0 it is zero.
    int64_t longest = end - presents.back();
    for (size_t i = 1; i < presents.size(); ++i) longest = std::max(longest, presents[i] - presents[i - 1]);
    figures.longestGapSeconds = static_cast<double>(longest) / 1e9;
    const int64_t windowStart = end - static_cast<int64_t>(lastSeconds * 1e9);
    // The window leaves out its start: for 2 s ending at 10 s, a present at 8 s is not counted,
    // while those at 8.5, 9 and 10 s are, giving 1.5 a second.
    const auto inWindow = std::count_if(presents.begin(), presents.end(), [&](int64_t t) { return t > windowStart; });
    figures.endRate = static_cast<double>(inWindow) / lastSeconds;
    return figures;
}

FrameFigures FiguresOf(const std::vector<Present>& presents, double lastSeconds, int64_t endNs)
{
    std::vector<int64_t> times;
    for (const Present& present : presents) times.push_back(present.ns);
    FrameFigures figures = FiguresOf(times, lastSeconds, endNs);
    int64_t longest = -1;
    for (size_t i = 1; i < presents.size(); ++i) {
        if (presents[i].workedNs >= 0 && presents[i - 1].workedNs >= 0)
            longest = std::max(longest, presents[i].workedNs - presents[i - 1].workedNs);
    }
    figures.longestWorkedGapSeconds = longest < 0 ? -1.0 : static_cast<double>(longest) / 1e9;
    const int64_t end = std::max(endNs, presents.empty() ? int64_t{0} : presents.back().ns);
    const int64_t windowStart = end - static_cast<int64_t>(lastSeconds * 1e9);
    const Present* first = nullptr;
    size_t inWindow = 0;
    for (const Present& present : presents) {
        if (present.ns <= windowStart || present.workedNs < 0) continue;
        if (!first) first = &present;
        ++inWindow;
    }
    if (first && inWindow > 1) {
        // The rate counts intervals, so 5 presents that took 0.1 s of processor time give 4 / 0.1
        // = 40 a second. The floor of 1 ns keeps the division from meeting zero.
        const int64_t worked = std::max<int64_t>(presents.back().workedNs - first->workedNs, 1);
        figures.endWorkedRate = static_cast<double>(inWindow - 1) * 1e9 / static_cast<double>(worked);
    }
    return figures;
}

}  // namespace qvtest
