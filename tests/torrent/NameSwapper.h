#pragma once
// Another account's process that keeps exchanging two names of a folder it
// may write (renameat2 with RENAME_EXCHANGE, in bursts as fast as it can and
// with pauses of up to 2 ms), so that a name checked a moment ago may now be
// a link and back again.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace qvtorrent {

class NameSwapper {
public:
    // Forks a child that runs as the account and starts exchanging at once.
    NameSwapper(uid_t uid, gid_t gid, const std::string& first, const std::string& second);
    ~NameSwapper();
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    // Returns once the child stands still with an even number of exchanges
    // made: each name names what it named at the start.
    void Pause();
    void Resume();
    // Exchanges made so far; failed ones (the account may not) are not counted.
    uint64_t Swaps() const;
    bool Running() const { return child_ > 0; }

private:
    struct Shared {
        std::atomic<int> wanted;      // kRun, kPause or kStop
        std::atomic<uint64_t> asked;  // pauses asked for
        std::atomic<uint64_t> paused;  // pauses the child stands in
        std::atomic<uint64_t> swaps;
    };

    Shared* shared_ = nullptr;
    pid_t child_ = -1;
};

}  // namespace qvtorrent
