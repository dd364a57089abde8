#pragma once
// CharLowerA / CharUpperA for the programs' ANSI code page, which is UTF-8 here.
//
// ASCII letters always change. A multi-byte UTF-8 letter changes to its Unicode
// simple case mapping only when the mapped character has the same encoded length,
// so that lowering never moves bytes (a name's length and the offsets in it stay
// as they were, as with a single-byte code page). Bytes that are not valid UTF-8
// are left alone.
#include <string>

namespace platform {

std::string CharLower(const std::string& text);
std::string CharUpper(const std::string& text);

// Whether two names are the same without regard to case (as CharLower sees case).
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace platform
