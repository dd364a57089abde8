#pragma once
// libtorrent's own disk store with a gate on its flushes: while the gate is
// held, every release of a torrent's files (what flush_cache asks for) is
// done, but its completion waits until the gate opens, as a slow disk would
// make it wait. Held for hashes too, a check's pieces are read and hashed but
// their results wait the same way.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <libtorrent/session_params.hpp>

namespace qvtorrent {

class FlushGate {
public:
    // A disk store constructor for the session, wrapping libtorrent's default;
    // the gate must outlive the session.
    lt::disk_io_constructor_type Constructor();

    void Hold();
    // Holds the results of piece hashes (a check's reads) until Release.
    void HoldHashes();
    // The hash of this piece was computed and waits behind the gate.
    bool HashHeld(int piece);
    // Opens the gate: the completions waiting behind it run.
    void Release();
    // Completions waiting behind the gate.
    size_t HeldCount();

private:
    friend class HeldFlushDiskIo;
    // Runs the completion now, or keeps it while the gate is held.
    void Complete(std::function<void()> handler);
    void CompleteHash(int piece, std::function<void()> handler);
    void Attach(lt::io_context* io);

    std::mutex mutex_;
    bool held_ = false;
    bool hashesHeld_ = false;
    std::set<int> heldPieces_;
    lt::io_context* io_ = nullptr;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace qvtorrent
