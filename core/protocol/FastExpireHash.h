#pragma once
// Short-lived tokens proving that a request comes from one of our programs:
// the MD5 of a built-in salt, a key and the current minute. A token stays
// valid until the end of the minute after the one it was made in.
#include <cstdint>
#include <string>

class FastExpireHash {
public:
    // Whole minutes since 1601-01-01 00:00 UTC.
    static int64_t GetMinuteNumber();
    // 32 lower-case hexadecimal characters.
    static std::string Get(const std::string& key, int64_t minute);
    static std::string Get(const std::string& key);
    // True for the token of the current or of the previous minute.
    static bool IsValid(const std::string& key, const std::string& token);
};
