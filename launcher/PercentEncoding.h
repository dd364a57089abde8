#pragma once
// Text placed into a URL: every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") as "%" and two upper-case hex digits,
// so that outside text can neither add path segments nor query parameters.
#include <string>

std::string PercentEncode(const std::string& text);

// The same for one path segment, its dots encoded too: a segment "..", left as
// it is, would climb out of the path it was put into.
std::string PercentEncodePathSegment(const std::string& text);
