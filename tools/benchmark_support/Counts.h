#pragma once
// The benchmarks' command lines: optional counts in a fixed order (frames per
// turn, turns, seconds, runs...), each a whole number of 1 or more. Anything
// else, or one argument too many, is refused with a usage line and status 64
// before the benchmark starts: a run on a fallback value would print figures
// of a run nobody asked for, and a count of 0 leaves nothing to divide by.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace benchmark_support {

// The exit status of a command line that is refused (EX_USAGE).
constexpr int kUsageStatus = 64;

// A whole number of 1 or more, at most 9 digits; -1 for anything else.
inline int64_t WholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int64_t value = std::stoll(text);
    return value > 0 ? value : -1;
}

struct Count {
    const char* name;  // as the usage line names it: "frames per turn"
    int& value;        // holds the default until an argument replaces it
};

// "[frames per turn [turns]]"
inline std::string CountsUsage(std::initializer_list<Count> counts)
{
    std::string open, close;
    for (const Count& count : counts) {
        open += std::string(open.empty() ? "" : " ") + "[" + count.name;
        close += "]";
    }
    return open + close;
}

// Reads argv[first] on into the counts, in their order. False when the command
// line holds anything else; the reason and the usage line are then on
// standard error, and the caller ends with kUsageStatus.
inline bool ReadCounts(int argc, char** argv, const char* program, std::initializer_list<Count> counts,
                       int first = 1)
{
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\nusage: %s %s   (whole numbers, 1 or more)\n", program, why.c_str(), program,
                     CountsUsage(counts).c_str());
        return false;
    };
    const Count* count = counts.begin();
    for (int i = first; i < argc; ++i, ++count) {
        if (count == counts.end()) return refuse("one argument too many: \"" + std::string(argv[i]) + "\"");
        const int64_t value = WholeNumber(argv[i]);
        if (value < 0)
            return refuse(std::string(count->name) + " takes a whole number of 1 or more, not \"" + argv[i] + "\"");
        count->value = static_cast<int>(value);
    }
    return true;
}

}  // namespace benchmark_support
