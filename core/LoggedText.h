#pragma once
// Text that a peer or a server sent, as a log line carries it. Any local
// process can send the agent a request, and a server any body: what they sent
// must stay one bounded line, and an ordinary value must still read whole.
#include <cstddef>
#include <string>

// The bounds per field, each above every ordinary value of its field.
constexpr size_t kLoggedTokenBound = 32;  // a token: 32 hexadecimal characters
constexpr size_t kLoggedHashBound = 64;   // a ".hash" body: 40 of them
constexpr size_t kLoggedUrlBound = 512;
constexpr size_t kLoggedPathBound = 512;  // a folder or a file path
constexpr size_t kLoggedNameBound = 256;  // an application instance name
constexpr size_t kLoggedMessageBound = 1024;  // a message that quotes such values

// The text with control bytes as \xNN, and a backslash as \x5c where an "x"
// follows it (elsewhere, as in a Windows path, it reads as itself), so that
// every "\x" of the line starts an escape. A text longer than bound bytes is
// cut after bound and followed by "... (" its length " bytes)".
std::string LoggedText(const std::string& text, size_t bound);

// The same in brackets, the length after them: "[abc]", "[abc...] (900000 bytes)".
std::string LoggedTextInBrackets(const std::string& text, size_t bound);
