#pragma once
// Who tried to connect, and the temporary ban of an address that floods the
// listener: each attempt within a second of the previous refused one is
// refused and counted, and the 21st starts a five-minute ban.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/Counted.h"
#include "platform/RecursiveLock.h"

class ConnectHistory {
public:
    static constexpr int64_t kWindowMs = 1000;
    static constexpr int kMaxRefused = 20;
    static constexpr int64_t kBanMs = 300000;

    class IPRegItem : public Counted {
    public:
        IPRegItem(uint32_t a, int64_t t, int c) : address(a), time(t), count(c) {}
        uint32_t address;
        int64_t time;  // the last refused attempt, or the end of a ban
        int count;     // refused attempts since the record was made or the last ban
    };

    // May this address connect now? Every attempt is counted.
    bool CheckConnect(uint32_t address, bool trusted);
    // Milliseconds left of the address's ban; 0 when it is not banned.
    int64_t GetBanRemaining(uint32_t address);
    // Writes the table of addresses with their tries and their connected
    // clients (by address, as the server counts them).
    void Dump(const std::string& path, const std::map<uint32_t, int>& activeByAddress);

private:
    platform::RecursiveLock lock_;
    std::map<uint32_t, int> tries_;
    std::list<IntrusivePtr<IPRegItem>> records_;
};
