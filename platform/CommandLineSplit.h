#pragma once
// A Windows parameter string taken apart as a Windows program's C runtime
// takes apart its command line, so a program started here receives the same
// arguments it would receive there.
#include <string>
#include <vector>

namespace platform {

// Rules: white space (blank, tab) separates arguments outside quotes; a quote
// toggles quoting; 2n backslashes before a quote give n backslashes and the
// quote toggles, 2n+1 give n backslashes and a literal quote; backslashes not
// before a quote are literal; inside quotes "" gives a literal quote.
std::vector<std::string> SplitParameters(const std::string& parameters);

}  // namespace platform
