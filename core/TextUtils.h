#pragma once
// Helpers on the programs' 8-bit strings: numbers, case, replacement, lines,
// code pages, the command line and the clock as Windows file times.
#include <cstdint>
#include <string>
#include <vector>

// Numbers and text. Malformed text gives 0 (or what was read before it).
int32_t StrToInt(const std::string& text);      // atoi; out-of-range values stop at the int32 limits
float StrToFloat(const std::string& text);      // atof, narrowed to float
int64_t StrToInt64(const std::string& text);    // 0 unless every character is one of "-0123456789"
bool StrToBool(const std::string& text);        // "1", "on", "yes", "true" in any case

std::string ToString(int32_t value);
std::string ToString(uint32_t value);
std::string ToString(int64_t value);
std::string ToString(uint64_t value);
std::string ToString(long long value);
std::string ToString(unsigned long long value);
std::string ToString(const char* text);
// Sixteen upper-case hexadecimal digits: a 64-bit address whole.
std::string PointerToString(const void* pointer);

// Case changes of A-Z only (the C locale is never changed).
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
std::string ToLowerAscii(const std::string& text);

// Replaces every occurrence of from by to, searching from the end towards the
// start so that no replacement is searched again; of overlapping occurrences the
// later one wins ("aaa", "aa" -> "x" gives "ax"). An empty from changes nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
// Every " " as "%20".
std::string EscapeSpaces(const std::string& url);
// The lines of a text: "\n\r", "\r\n" and a lone "\r" count as "\n"; a text
// ending in a line break gives a last empty line, the empty text one empty line.
std::vector<std::string> SplitLines(const std::string& text);

// Code pages (1251, 1252, 65001; 0 is the ANSI code page, UTF-8). A failed
// conversion logs its error number and gives "".
std::u16string ToWide(const std::string& text, uint32_t codePage);
std::string ToNarrow(const std::u16string& text, uint32_t codePage);
std::string ToNarrow(const std::u16string& text);  // to UTF-8
// UTF-8 to an ANSI code page; a length below 0 means a zero-terminated text.
std::string Utf8ToCodePage(const char* bytes, int32_t length, uint32_t codePage);
std::string Utf8ToCodePage(const std::string& text, uint32_t codePage);
// UTF-8 to bytes by a decoder of its own: a code point keeps its low 8 bits
// (one byte; two for a code point above U+FFFF), a byte that cannot start a
// sequence is "?"; a sequence cut off by the end is "?" too.
std::string Utf8ToLatin1(const char* bytes, int32_t length);

// The command line: element 0 is the program's own path.
std::vector<std::string> GetCommandLineArgs();

// The time now as a Windows file time (local wall time when local is set).
uint64_t GetFileTimeNow(bool local);
uint64_t GetUtcFileTime();
