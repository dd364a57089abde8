/*
 * Decides whether an address may connect and keeps the numbers behind that decision. CheckConnect
 * adds to a lasting total of tries per address and, for untrusted attempts, works on a short-lived
 * record. GetBanRemaining reads the records and Dump the totals, both under the lock CheckConnect
 * takes.
 */
#include "agent/ConnectHistory.h"

#include <cstdio>

#include "core/BaseFile.h"
#include "core/Log.h"
#include "core/protocol/NetClock.h"
#include "platform/Sockets.h"

bool ConnectHistory::CheckConnect(uint32_t address, bool trusted)
{
    platform::ScopedRecursiveLock lock(lock_);
    const int64_t now = GetNetClockMs();
    // Counted before the trusted check, so that trusted addresses appear in the dump as well.
    ++tries_[address];
    if (trusted) return true;

    // Drops records more than 1000 ms old. A ban puts the time ahead, so a banned record stays
    // until a second after the ban's end.
    records_.remove_if([now](const IntrusivePtr<IPRegItem>& r) { return r->time + kWindowMs < now; });
    for (IntrusivePtr<IPRegItem>& record : records_) {
        if (record->address != address) continue;
        // A banned record's time lies ahead: it keeps both its time and count.
        // Attempts within the same millisecond count too, or a fast burst
        // would never reach the ban.
        if (record->time <= now) {
            record->time = now;
            ++record->count;
        }
        // The attempt let in made the count 1; 20 refused ones bring it to 21, over the limit, and
        // the ban starts. The count returns to 0, so refusals after the ban are counted afresh.
        if (record->count > kMaxRefused) {
            record->time = now + kBanMs;
            record->count = 0;
            LOG_WARNING << "DoS: IP banned: " << platform::InetNtoa(address) << " for " << kBanMs / 60000 << " min";
        }
        return false;
    }
    // Reached only when the address has no record, which keeps the list at one record per address.
    records_.push_back(IntrusivePtr<IPRegItem>(new IPRegItem(address, now, 1)));
    return true;
}

int64_t ConnectHistory::GetBanRemaining(uint32_t address)
{
    platform::ScopedRecursiveLock lock(lock_);
    const int64_t now = GetNetClockMs();
    for (const IntrusivePtr<IPRegItem>& record : records_)
        if (record->address == address) return record->time - now > 0 ? record->time - now : 0;
    return 0;
}

void ConnectHistory::Dump(const std::string& path, const std::map<uint32_t, int>& activeByAddress)
{
    if (path.empty()) return;
    std::string text = "                 IP:      Try:   Active:\n";
    int totalTries = 0;
    int totalActive = 0;
    size_t addresses = 0;
    {
        // The lock covers only the building of the text; the file is written after its release, so
        // a slow disk does not hold up CheckConnect.
        platform::ScopedRecursiveLock lock(lock_);
        addresses = tries_.size();
        for (const auto& entry : tries_) {
            auto active = activeByAddress.find(entry.first);
            int connected = active == activeByAddress.end() ? 0 : active->second;
            char line[96];
            std::snprintf(line, sizeof(line), "%17s%10d%10d\n", platform::InetNtoa(entry.first).c_str(), entry.second,
                          connected);
            text += line;
            totalTries += entry.second;
            totalActive += connected;
        }
    }
    char total[128];
    std::snprintf(total, sizeof(total), "Total ip: %d, try: %d, active: %d", static_cast<int>(addresses), totalTries,
                  totalActive);
    text += total;

    IntrusivePtr<File> file(new File());
    if (!file->Open(path, File::kWriteNew)) return;
    file->Write(text.data(), static_cast<int32_t>(text.size()));
    file->Close();
}
