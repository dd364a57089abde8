#pragma once
// The agent's BitTorrent session and its downloads, one Item per torrent a
// launcher asked about. Adding a torrent only checks the data on disk and
// seeds it (upload mode); downloading is switched on per item later.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/error_code.hpp>
#include <libtorrent/fwd.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include "agent/TorrentFileSizes.h"
#include "core/Counted.h"
#include "core/Task.h"
#include "core/protocol/AgentRecords.h"
#include "core/sigslot.h"
#include "platform/TargetFolder.h"

class TorrentManager {
public:
    class Item : public Counted {
    public:
        // savePath: the target's native path, resolved once by the caller.
        Item(const std::string& url, const std::string& targetPath, const std::string& savePath, int64_t id);

        // True lets the torrent download what it misses, and looks for peers
        // at once when pieces are missing; false keeps it to checking and
        // seeding. Resumes a paused torrent either way. A torrent that has
        // every piece keeps its finish: it has nothing to fetch, so no new
        // finish would come to be told.
        void SetDownloadEnabled(bool enabled);
        // No check runs or is asked for, and the torrent has every piece.
        bool HasEveryPiece() const;
        // Upload mode and a recheck of the data on disk; from here on every
        // status is the check's until its recheck has read every piece.
        void StartCheck();
        // The session's end of a recheck (its checked alert), or a disk error
        // that stopped it. At the end, a file longer than the torrent says is
        // cut back to its size.
        void CheckEnded();
        // The session's end of a pause: its disk writes for the torrent are done.
        void Paused();
        void CheckFailed();
        bool IsDownloadEnabled() const;
        // The torrent's name (the top folder of its content), "" before it is added.
        std::string GetName() const;
        // The torrent's files, as paths below the target ("name\sub\file"),
        // pad files left out; none before it is added.
        std::vector<std::string> GetFilePaths() const;
        // The same files with their sizes in the torrent.
        std::vector<TorrentFileSize> GetFileSizes() const;
        // Whether the session's state may be told to a launcher now. Finished
        // and seeding count only once that finish was announced (its marker
        // step ran): a launcher told "finished" earlier looks for a marker that
        // is not written yet. Any other state forgets the announcement.
        bool TellsState(lt::torrent_status::state_t state);
        // The status a launcher is told of the item now; false when it is told
        // nothing this time (no torrent, or a finish not announced yet).
        // While a check runs it is "checking", whatever the torrent still shows.
        // A torrent stopped on an error is told paused with the error's text,
        // never finished.
        bool MakeStatus(Agent::TaskStatus& status);
        // Stops the torrent on a fault of its files the session does not stop
        // it for (a write that failed, a finish whose files could not be made
        // whole): paused, its finish not told, and every status tells text
        // until the next check or download switch-on.
        void StopOnError(const std::string& text);
        const std::string& GetStopError() const { return stopError_; }
        // The download was switched on, and no check or switch-off came since
        // (whatever mode the session put the torrent in on a failed write).
        bool IsDownloading() const { return downloading_; }

        std::string url;         // lower-cased
        std::string targetPath;  // as requested, Windows form (the saved list and the statuses keep it)
        // The session's save path: the native path the target resolved to when
        // the item was made. Every later check and write for the item (the
        // switch-on, the marker step, a check that reuses the item) takes this
        // path as it is, so none of them can land in another folder that the
        // target's name, in another case, comes to match.
        std::string savePath;
        // The folder itself: by its save path, or, for a root agent, held
        // open since it was judged. The agent's own acts there go through it,
        // and the session writes through its SessionPath().
        std::shared_ptr<platform::TargetFolder> folder;
        int64_t id = 0;          // the game id of the asking launcher
        lt::torrent_handle handle;
        // The torrent's current finish was announced and its marker stands
        // (set by the step that writes it).
        bool finishAnnounced = false;

    private:
        // With pieces missing: asks the tracker and the DHT for peers at once,
        // forgetting the peers remembered from seeding when no seed is connected.
        void SeekPeers();

        bool checking = false;    // a recheck was asked for and has not ended
        std::string stopError_;   // why the agent stopped the torrent; "" while it runs
        bool downloading_ = false;
        bool pausing_ = false;            // stopped on an error, the session's pause not ended yet
        bool recheckWhenPaused_ = false;  // a check was asked for meanwhile
        bool checkAgain = false;  // another was asked for while it ran
    };
    using ItemPtr = IntrusivePtr<Item>;

    // The session's connection limit, read when the manager is built (the
    // agent's registry setting; 25 unless it was set).
    static void SetMaxConnections(int32_t connections);
    // Whether a manager exists (the agent's quit hook asks).
    static bool IsAlive();

    TorrentManager();
    // The session's disk store: libtorrent's own when none is given (a test
    // puts one around it that holds its flushes).
    explicit TorrentManager(lt::disk_io_constructor_type diskIo);
    ~TorrentManager();
    TorrentManager(const TorrentManager&) = delete;
    TorrentManager& operator=(const TorrentManager&) = delete;

    // Fetches url + ".hash" and, when the torrent is new or changed, url + ".z";
    // puts the torrent into the session in upload mode and rechecks it. Null on
    // failure, with GetLastError telling why.
    ItemPtr add(const std::string& url, const std::string& targetPath, int64_t id);
    void AddItem(const ItemPtr& item);
    // Takes the torrent out of the session (its files stay on disk) and drops the item.
    void RemoveItem(const ItemPtr& item);
    void RemoveAll();
    // The item's download switch (Item::SetDownloadEnabled), announced as a
    // change of the list.
    void SetDownloadEnabled(const ItemPtr& item, bool enabled);
    ItemPtr FindByUrl(const std::string& url) const;
    // utf8: compare the save path instead of the target path. Letter case and
    // a trailing separator do not matter.
    ItemPtr FindByTargetPath(const std::string& path, bool utf8) const;
    ItemPtr FindByHandle(const lt::torrent_handle& handle) const;
    void SetPaused(bool paused);

    // One pass of the alert pump (the task's work).
    void Update();
    bool OnAlert(lt::alert* alert);
    void Shutdown();

    const lt::error_code& GetLastError() const { return lastError_; }
    const std::list<ItemPtr>& GetItems() const { return items_; }
    lt::session* GetSession() const { return session_.get(); }

    // A torrent of an item finished (also after a recheck that found it
    // complete) and its data has since been flushed to its files; it is still
    // the item's, and still finished. The receiver writes its marker and then
    // lets the finish be told (finishAnnounced), or stops the torrent.
    sigslot::signal1<ItemPtr> itemChanged;
    // The item list must be saved: an item came, went or was added again, a
    // download was switched, or the manager shuts down.
    sigslot::signal0 itemsChanged;

private:
    // Takes the item out without announcing it.
    void Forget(const ItemPtr& item);
    // itemsChanged while the session runs (the list saved at shutdown is final).
    void ListChanged();

    lt::error_code lastError_;
    std::list<ItemPtr> items_;
    // The folders of torrents taken out of the session: the session may still
    // name them by their descriptors' numbers, which must not come to name
    // another folder before it is gone.
    std::vector<std::shared_ptr<platform::TargetFolder>> leftFolders_;
    std::unique_ptr<lt::session> session_;
    TaskPtr task_;
};
