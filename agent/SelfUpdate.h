#pragma once
// The agent's own files against the server's list of them ("name=md5" lines,
// a trailing "*" marking a file stored zlib-compressed on the server).
#include <cstdint>
#include <map>
#include <string>

#include "core/Inflate.h"

struct AgentFileHash {
    std::string md5;  // lower-case hexadecimal
    bool compressed = false;
};

// What one self-update check may take, so that a broken or hostile update
// server cannot hold the agent's start-up (or its command server) for ever:
// the whole check's time, after which it is skipped, and the bytes it holds at
// once (the list, the downloaded files and their inflated forms together).
struct SelfUpdateLimits {
    int64_t timeMs = 120000;
    int64_t memoryBytes = static_cast<int64_t>(kSelfUpdateInflateLimit);
};
SelfUpdateLimits GetSelfUpdateLimits();
void SetSelfUpdateLimits(const SelfUpdateLimits& limits);

// The value part of a list entry.
AgentFileHash ParseAgentFileHash(const std::string& text);

// The lower-case hexadecimal MD5 of a local file, "-1" when it cannot be opened.
std::string GetFileMD5(const std::string& path);

// A list entry's name may only name a file inside the agent's folder: no
// absolute form (leading "\" or "/", a drive letter, a "\\" share), no ".."
// segment, no ":" (a drive or an alternate stream), no "/" separator, no
// empty name or segment.
bool IsSafeAgentFileName(const std::string& name);

// Entry names to their values, for every line of the list that is an entry.
std::map<std::string, AgentFileHash> ParseAgentFileList(const std::string& text);

namespace Tools {
// The entries whose local copy (below folder) differs; the URL folder the list
// came from, "" when no list could be read. An unsafe name always differs (it
// is never looked at on disk).
std::string GetAgentFilesToUpdate(const std::string& folder, std::map<std::string, AgentFileHash>& files);
std::string GetAgentFilesToUpdate(std::map<std::string, AgentFileHash>& files);
}  // namespace Tools
