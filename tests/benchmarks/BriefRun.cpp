/*
 * Runs a benchmark once through RunBounded and checks its exit status and the lines on its
 * standard output against the row's figure patterns. All missing patterns are collected before the
 * single expectation, so one failure names each of them beside everything the program printed.
 */
#include "tests/benchmarks/BriefRun.h"

#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/benchmarks/BoundedRun.h"

namespace benchmarktest {

namespace {

std::regex Pattern(const std::string& figure)
{
    std::string pattern;
    // Only "#" is replaced; the rest stays regular expression syntax, so a literal parenthesis
    // must be escaped. "# fps" matches "12 fps" and "0.031 fps", but not "-1 fps".
    for (char c : figure) pattern += c == '#' ? std::string("[0-9]+(\\.[0-9]+)?") : std::string(1, c);
    return std::regex(pattern);
}

}  // namespace

std::vector<std::string> WindowEnvironment()
{
    std::vector<std::string> environment{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2",
                                         "LIBGL_ALWAYS_SOFTWARE=1"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Added last because the sanitizer lets a later option override an earlier one:
    // "detect_leaks=1" becomes "detect_leaks=1:detect_leaks=0".
    environment.push_back("ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                          "detect_leaks=0");
    return environment;
}

void ExpectRunsAndReports(const BriefRun& run)
{
    std::vector<std::string> argv{run.program};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const RunResult result =
        RunBounded(argv, run.window ? WindowEnvironment() : std::vector<std::string>(), run.boundSeconds);
    const std::string printed = "standard output:\n" + result.output + "standard error:\n" + result.errors;
    std::vector<std::string> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    std::string missing;
    for (const std::string& figure : run.figures) {
        const std::regex pattern = Pattern(figure);
        bool found = false;
        for (const std::string& line : lines) found = found || std::regex_match(line, pattern);
        if (!found) missing += "  \"" + figure + "\"\n";
    }
    EXPECT_TRUE(result.ExitedWith(0) && missing.empty())
        << run.program << ": " << result.Describe() << "\n"
        << (missing.empty() ? "" : "no line of the form\n" + missing) << printed;
}

}  // namespace benchmarktest
