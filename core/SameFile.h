#pragma once
// Whether two paths (Windows form) lead to one file however each is spelled:
// through a link, in another case, one of them relative. A program that
// compares its own path (links resolved) with where it belongs (spelled as
// the settings name it) must not go by the letters.
#include <string>

// Both name the same file (the same identity on the same volume). When either
// is missing: the same name in the same folder, the folders compared the same
// way.
bool IsSameFile(const std::string& a, const std::string& b);
