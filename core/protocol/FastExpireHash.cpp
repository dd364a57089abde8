/*
 * Makes and checks tokens that lapse by themselves: each is an MD5 over a fixed salt, a key and
 * the UTC minute number. No issued token is stored, so maker and checker need the same salt and
 * key and clocks that nearly agree.
 */
#include "core/protocol/FastExpireHash.h"

#include "BuildSettings.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/MD5.h"
#include "core/TextUtils.h"

namespace {
// File-time units (100 ns) in one minute.
constexpr uint64_t kFileTimePerMinute = 600000000ull;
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
    // A token made in minute 100 passes in minutes 100 and 101 and fails from 102.
    for (int64_t i = 0; i <= 1; ++i)
        if (Get(key, minute - i) == token) return true;
    // Only the token received is logged; the expected ones never are.
    LOG_INFO << "FastExpireHash::IsValid" << ": Comparing: " << LoggedTextInBrackets(token, kLoggedTokenBound);
    return false;
}
