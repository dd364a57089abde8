#pragma once
// The completion marker "complete.sign" that the agent writes into a finished
// torrent's folder and the launcher checks before it trusts the folder: one
// length-prefixed string holding the lower-case hexadecimal MD5 of the
// lower-cased torrent name followed by the build's marker salt.
#include <string>

// root\name\complete.sign: where the marker of a torrent saved into root lies.
std::string GetDCSFilePath(const std::string& root, const std::string& torrentName);
// name\complete.sign: the same below the root, for the walks below a folder.
std::string GetDCSFileBelowRoot(const std::string& torrentName);

// What a valid marker of a torrent name holds.
std::string CompletionMarkerContent(const std::string& torrentName);

// True when root\name\complete.sign exists and holds the content of name.
bool CheckDCSFile(const std::string& root, const std::string& name);
