#include "core/protocol/FastExpireHash.h"

#include "BuildSettings.h"
#include "core/Log.h"
#include "core/MD5.h"
#include "core/TextUtils.h"

namespace {
// File-time units (100 ns) in one minute.
constexpr uint64_t kFileTimePerMinute = 600000000ull;
// The length of a token; longer ones are cut there in the log.
constexpr size_t kTokenLength = 32;

// A received token as its refusal line shows it, in brackets: up to 32
// characters as they came, control bytes and backslashes as \xNN; a longer one
// cut after 32, then "...] (" its length " bytes)". Any local process can send
// a refused token, so the line must stay one bounded line.
std::string LoggedToken(const std::string& token)
{
    static const char kHex[] = "0123456789abcdef";
    const size_t shown = token.size() < kTokenLength ? token.size() : kTokenLength;
    std::string out = "[";
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (token.size() > kTokenLength) return out + "...] (" + std::to_string(token.size()) + " bytes)";
    return out + "]";
}

}  // namespace

int64_t FastExpireHash::GetMinuteNumber() { return static_cast<int64_t>(GetUtcFileTime() / kFileTimePerMinute); }

std::string FastExpireHash::Get(const std::string& key, int64_t minute)
{
    MD5 md5;
    return md5.Hash(std::string(BuildSettings::kTokenSalt) + key + std::to_string(minute), true);
}

std::string FastExpireHash::Get(const std::string& key) { return Get(key, GetMinuteNumber()); }

bool FastExpireHash::IsValid(const std::string& key, const std::string& token)
{
    const int64_t minute = GetMinuteNumber();
    for (int64_t i = 0; i <= 1; ++i)
        if (Get(key, minute - i) == token) return true;
    // Only the token received is logged; the expected ones never are.
    LOG_INFO << "FastExpireHash::IsValid" << ": Comparing: " << LoggedToken(token);
    return false;
}
