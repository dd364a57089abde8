#include "tests/support/frame_times/FrameTimes.h"

#include <time.h>

#include <algorithm>
#include <fstream>

namespace qvtest {

std::string PresentRecorderLibrary() { return QV_PRESENT_RECORDER_PATH; }

int64_t MonotonicNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::vector<int64_t> ReadPresentTimes(const std::string& path)
{
    std::vector<int64_t> presents;
    std::ifstream in(path);
    for (long long ns = 0; in >> ns;) presents.push_back(ns);
    return presents;
}

FrameFigures FiguresOf(const std::vector<int64_t>& presents, double lastSeconds, int64_t endNs)
{
    FrameFigures figures;
    figures.frames = presents.size();
    if (presents.empty()) return figures;
    const int64_t end = std::max(endNs, presents.back());
    int64_t longest = end - presents.back();
    for (size_t i = 1; i < presents.size(); ++i) longest = std::max(longest, presents[i] - presents[i - 1]);
    figures.longestGapSeconds = static_cast<double>(longest) / 1e9;
    const int64_t windowStart = end - static_cast<int64_t>(lastSeconds * 1e9);
    const auto inWindow = std::count_if(presents.begin(), presents.end(), [&](int64_t t) { return t > windowStart; });
    figures.endRate = static_cast<double>(inWindow) / lastSeconds;
    return figures;
}

}  // namespace qvtest
