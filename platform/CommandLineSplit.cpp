/*
 * Cuts a parameter string into arguments in one pass: the outer loop finds where an argument
 * starts, the inner one builds it up to an unquoted blank or the end.
 */
#include "platform/CommandLineSplit.h"

namespace platform {

std::vector<std::string> SplitParameters(const std::string& text)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < n && isBlank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = text[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') { ++slashes; ++i; }
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    // Three backslashes and a quote give one backslash and a literal quote;
                    // stepping over the quote keeps it from toggling.
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the next round.
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    // Quoting stays on after the pair, so "a""b c" is one argument, a"b c.
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && isBlank(c)) break;
            arg += c;
            ++i;
        }
        // Pushed even when empty, so a bare "" still counts as an argument.
        args.push_back(arg);
    }
    return args;
}

}  // namespace platform
