#pragma once
// Windows command-line splitting (CommandLineToArgvW's rules), so that a line
// built for a program splits here as the program would split it there:
// - blanks and tabs separate arguments outside quotes;
// - 2n backslashes before a quote give n backslashes, and the quote opens or
//   closes a quoted part; 2n+1 backslashes before a quote give n backslashes
//   and a literal quote; backslashes before anything else are literal;
// - inside a quoted part, two quotes give a literal quote and end the part.
#include <string>
#include <vector>

namespace platform {

// A whole command line: the first argument is the program name, which ends at
// the first blank, or, when it starts with a quote, at the next quote (no
// backslash rules apply to it). The empty line gives no arguments.
std::vector<std::string> SplitCommandLine(const std::string& line);

// Parameters alone (what follows the program name), every one by the rules above.
std::vector<std::string> SplitCommandLineArguments(const std::string& parameters);

}  // namespace platform
