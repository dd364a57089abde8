/*
 * Turns a Windows command line into separate arguments in a single left-to-right pass. The program
 * name is cut off first under its own simpler rule, then the remainder goes through the parameter
 * splitter and its arguments are appended. Nothing is kept between calls, and an unclosed quote
 * simply runs to the end of the text.
 */
#include "platform/CommandLine.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLineArguments(const std::string& text)
{
    std::vector<std::string> args;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && IsBlank(text[i])) ++i;
    while (i < n) {
        std::string arg;
        size_t backslashes = 0;
        int quotes = 0;  // 1 inside a quoted part
        while (i < n && !(IsBlank(text[i]) && quotes == 0)) {
            const char c = text[i];
            if (c == '\\') {
                arg += c;
                ++backslashes;
                ++i;
            } else if (c == '"') {
                if (backslashes % 2 == 0) {
                    // The backslashes were copied as they came, so half are taken back: four
                    // before a quote leave two.
                    arg.erase(arg.size() - backslashes / 2);
                    ++quotes;
                } else {
                    arg.erase(arg.size() - backslashes / 2 - 1);
                    arg += '"';
                }
                backslashes = 0;
                ++i;
                // A run of quotes: every third one is a literal quote.
                while (i < n && text[i] == '"') {
                    if (++quotes == 3) {
                        arg += '"';
                        // In "a""b c" the third quote lands here and ends quoting, so the blank
                        // splits it into a"b and c.
                        quotes = 0;
                    }
                    ++i;
                }
                if (quotes == 2) quotes = 0;
            } else {
                arg += c;
                backslashes = 0;
                ++i;
            }
        }
        args.push_back(arg);
        while (i < n && IsBlank(text[i])) ++i;
    }
    return args;
}

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    if (line.empty()) return {};
    std::string program;
    size_t i = 0;
    if (line[0] == '"') {
        for (i = 1; i < line.size() && line[i] != '"'; ++i) program += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && !IsBlank(line[i]); ++i) program += line[i];
    }
    std::vector<std::string> args{program};
    // After an unclosed quote i equals the size, where substr gives an empty string instead of
    // throwing.
    std::vector<std::string> rest = SplitCommandLineArguments(line.substr(i));
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

}  // namespace platform
