#pragma once
// A cached file's modification time as the HTTP server gives it: whole seconds
// since 1970.
#include <string>

// -1 when the file's times cannot be read.
long GetCacheFileTime(const std::string& path);
bool SetCacheFileTime(const std::string& path, long secondsSince1970);
