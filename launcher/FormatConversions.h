#pragma once
// The conversions of a printf-style format, one letter each, so that a format
// read from a language file is used only with the arguments it was written
// for: 'i' an int (d, i, with flags, width and precision but no length), 'f'
// a double (f, e, g, a in either case), '?' anything else. "%%" is no
// conversion; a '*' width or precision counts as '?'.
#include <string>

std::string FormatConversions(const std::string& format);
