/*
 * Wraps libtorrent's default disk store so that a test can hold back chosen completions and let
 * them go later. The disk work itself is done by the inner store without delay; what waits is the
 * handler that tells the session about it. A session gets the wrapper through
 * FlushGate::Constructor, and the wrapper attaches the session's io_context to the gate. Hold and
 * HoldHashes make later completions queue up, and Release posts them to that context. One mutex
 * guards the gate's state, as tests and disk completions may use it from different threads.
 */
#include "tests/torrent/HeldFlushDiskIo.h"

#include <boost/asio/post.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/session.hpp>

namespace qvtorrent {

// Hands every call to the default store; only the completions of a release
// and of a piece's hash go through the gate.
class HeldFlushDiskIo : public lt::disk_interface {
public:
    HeldFlushDiskIo(FlushGate* gate, lt::io_context& io, lt::settings_interface const& settings,
                    lt::counters& counters)
        : gate_(gate), inner_(lt::default_disk_io_constructor(io, settings, counters))
    {
        // Release needs this context to post to. The gate remembers one context, so a second store
        // attached to the same gate would take the place of the first.
        gate_->Attach(&io);
    }
    // Runs before inner_ is destroyed. From here on the gate no longer holds a pointer to the
    // context, and handlers still waiting are dropped without being called.
    ~HeldFlushDiskIo() override { gate_->Attach(nullptr); }

    lt::storage_holder new_torrent(lt::storage_params const& p, std::shared_ptr<void> const& torrent) override
    {
        return inner_->new_torrent(p, torrent);
    }
    void remove_torrent(lt::storage_index_t s) override { inner_->remove_torrent(s); }
    void async_read(lt::storage_index_t s, lt::peer_request const& r,
                    std::function<void(lt::disk_buffer_holder, lt::storage_error const&)> h,
                    lt::disk_job_flags_t f) override
    {
        inner_->async_read(s, r, std::move(h), f);
    }
    bool async_write(lt::storage_index_t s, lt::peer_request const& r, char const* buf,
                     std::shared_ptr<lt::disk_observer> o, std::function<void(lt::storage_error const&)> h,
                     lt::disk_job_flags_t f) override
    {
        return inner_->async_write(s, r, buf, std::move(o), std::move(h), f);
    }
    void async_hash(lt::storage_index_t s, lt::piece_index_t p, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t f,
                    std::function<void(lt::piece_index_t, lt::sha1_hash const&, lt::storage_error const&)> h) override
    {
        // Copied to a local so that the completion captures the gate and not this object, and
        // depends on the gate's lifetime alone.
        FlushGate* gate = gate_;
        inner_->async_hash(s, p, v2, f,
                           [gate, h = std::move(h)](lt::piece_index_t piece, lt::sha1_hash const& hash,
                                                    lt::storage_error const& error) mutable {
                               // The piece, hash and error are captured by value: the handler may
                               // run long after the references passed to this callback have ended.
                               gate->CompleteHash(static_cast<int>(piece),
                                                  [h = std::move(h), piece, hash, error] { h(piece, hash, error); });
                           });
    }
    void async_hash2(lt::storage_index_t s, lt::piece_index_t p, int offset, lt::disk_job_flags_t f,
                     std::function<void(lt::piece_index_t, lt::sha256_hash const&, lt::storage_error const&)> h) override
    {
        // Not gated: HoldHashes has no effect on these block hashes.
        inner_->async_hash2(s, p, offset, f, std::move(h));
    }
    void async_move_storage(lt::storage_index_t s, std::string p, lt::move_flags_t f,
                            std::function<void(lt::status_t, std::string const&, lt::storage_error const&)> h) override
    {
        inner_->async_move_storage(s, std::move(p), f, std::move(h));
    }
    void async_release_files(lt::storage_index_t s, std::function<void()> h) override
    {
        // Without a handler there is nothing to hold back, and passing an empty one through the
        // gate would make Complete call an empty std::function, which throws.
        if (!h) {
            inner_->async_release_files(s);
            return;
        }
        FlushGate* gate = gate_;
        inner_->async_release_files(s, [gate, h = std::move(h)]() mutable { gate->Complete(std::move(h)); });
    }
    void async_check_files(lt::storage_index_t s, lt::add_torrent_params const* resume,
                           lt::aux::vector<std::string, lt::file_index_t> links,
                           std::function<void(lt::status_t, lt::storage_error const&)> h) override
    {
        inner_->async_check_files(s, resume, std::move(links), std::move(h));
    }
    void async_stop_torrent(lt::storage_index_t s, std::function<void()> h) override
    {
        inner_->async_stop_torrent(s, std::move(h));
    }
    void async_rename_file(lt::storage_index_t s, lt::file_index_t i, std::string name,
                           std::function<void(std::string const&, lt::file_index_t, lt::storage_error const&)> h) override
    {
        inner_->async_rename_file(s, i, std::move(name), std::move(h));
    }
    void async_delete_files(lt::storage_index_t s, lt::remove_flags_t o,
                            std::function<void(lt::storage_error const&)> h) override
    {
        inner_->async_delete_files(s, o, std::move(h));
    }
    void async_set_file_priority(
        lt::storage_index_t s, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
        std::function<void(lt::storage_error const&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)> h)
        override
    {
        inner_->async_set_file_priority(s, std::move(prio), std::move(h));
    }
    void async_clear_piece(lt::storage_index_t s, lt::piece_index_t p, std::function<void(lt::piece_index_t)> h) override
    {
        inner_->async_clear_piece(s, p, std::move(h));
    }
    void update_stats_counters(lt::counters& c) const override { inner_->update_stats_counters(c); }
    std::vector<lt::open_file_state> get_status(lt::storage_index_t s) const override { return inner_->get_status(s); }
    void abort(bool wait) override
    {
        // The session stops: nothing may wait behind the gate any more.
        gate_->Release();
        // Comes before the inner abort, while the context is still attached, so waiting handlers
        // are posted and not lost. It also clears both holds, so completions that arrive during
        // the abort run straight away.
        inner_->abort(wait);
    }
    void submit_jobs() override { inner_->submit_jobs(); }
    void settings_updated() override { inner_->settings_updated(); }

private:
    // Not owned; the test keeps it.
    FlushGate* gate_;
    std::unique_ptr<lt::disk_interface> inner_;
};

lt::disk_io_constructor_type FlushGate::Constructor()
{
    // The gate outlives every session it is given to.
    return [this](lt::io_context& io, lt::settings_interface const& settings, lt::counters& counters) {
        return std::unique_ptr<lt::disk_interface>(new HeldFlushDiskIo(this, io, settings, counters));
    };
}

// Affects release completions that arrive from now on; one that has already gone through is not
// called back. Hashes are held separately, by HoldHashes.
void FlushGate::Hold()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void FlushGate::HoldHashes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    hashesHeld_ = true;
}

// Turns true when the piece's hash has been computed and its completion is waiting, not when the
// hash is merely requested. A test can poll it to know that the session has yet to hear of that
// piece.
bool FlushGate::HashHeld(int piece)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return heldPieces_.count(piece) > 0;
}

void FlushGate::Release()
{
    std::vector<std::function<void()>> waiting;
    lt::io_context* io = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        hashesHeld_ = false;
        heldPieces_.clear();
        // The swap empties the queue under the lock, so two calls to Release cannot post the same
        // handler twice. The posting is done after the lock is given up.
        waiting.swap(waiting_);
        io = io_;
    }
    // Completions run on the session's own thread, as the store runs them.
    for (std::function<void()>& handler : waiting)
        if (io) boost::asio::post(*io, std::move(handler));
}

// Counts both kinds together: two held releases and one held hash give 3.
size_t FlushGate::HeldCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

void FlushGate::Complete(std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_) {
            waiting_.push_back(std::move(handler));
            return;
        }
    }
    // Called outside the lock, because the handler may lead back into the gate and std::mutex
    // cannot be locked again by the same thread. When nothing is held, it runs directly on the
    // thread that delivered the completion.
    handler();
}

void FlushGate::CompleteHash(int piece, std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (hashesHeld_) {
            // Recorded under the same lock as the queued handler, so HashHeld never reports a
            // piece whose completion is not yet in the queue.
            heldPieces_.insert(piece);
            waiting_.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

void FlushGate::Attach(lt::io_context* io)
{
    std::lock_guard<std::mutex> lock(mutex_);
    io_ = io;
    // The handlers belong to the session that is going away and must not be posted to the context
    // of a later one.
    if (!io) waiting_.clear();
}

}  // namespace qvtorrent
