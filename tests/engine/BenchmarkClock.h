#pragma once
// The picture benchmark's clock and anchor: seconds since a time point, one
// plain read of a file (open, read whole, close, as the loader reads it), and
// the median of a run's turns.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BaseFile.h"

namespace enginetest {

inline double Seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double PlainRead(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    File file;
    if (!file.Open(path, File::kRead)) std::abort();
    std::vector<uint8_t> buffer(static_cast<size_t>(file.GetSize()));
    if (file.Read(buffer.data(), static_cast<int32_t>(buffer.size())) != static_cast<int32_t>(buffer.size())) std::abort();
    file.Close();
    return Seconds(start);
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace enginetest
