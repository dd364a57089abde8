#include "agent/TorrentManager.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "BuildSettings.h"
#include "agent/CompletionMarkers.h"
#include "agent/ElevatedWrites.h"
#include "agent/FileFault.h"
#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/DownloadManager.h"
#include "core/Inflate.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/ServerEndpoints.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "platform/Paths.h"

namespace {

std::atomic<bool> g_alive{false};
std::atomic<int32_t> g_maxConnections{25};

// The version the session names itself with to trackers and peers.
constexpr char kUserAgent[] = "QuarvelTorrentManager/1.2.0.0";
constexpr int32_t kUploadRateLimit = 51200;
constexpr int32_t kHashDownloadCapacity = 64;
constexpr int32_t kTorrentDownloadCapacity = 500000;
// Files smaller than this many 16 KiB blocks are read and written without a
// mapping: 16 TiB, so every file.
constexpr int kNeverMapped = 1 << 30;

class TorrentManagerTask : public Task {
public:
    explicit TorrentManagerTask(TorrentManager* manager) : Task("TorrentManager"), manager_(manager) {}
    void Update() override { manager_->Update(); }

private:
    TorrentManager* manager_;
};

// One form for comparing folders: separators unified, no trailing separator,
// lower-cased.
std::string FolderKey(const std::string& path)
{
    std::string key = ToLower(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::string AlertTypeName(const lt::alert* alert)
{
    std::string name = std::string(alert->what()) + "_alert";
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return name;
}

// The form of a ".hash" file: the v1 info-hash in lower-case hexadecimal.
std::string HexText(const lt::sha1_hash& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (char byte : hash) {
        const auto b = static_cast<unsigned char>(byte);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The log is written in the console's code page.
std::string AlertMessageText(const lt::alert* alert)
{
    const std::string message = alert->message();
    return Utf8ToCodePage(message.data(), static_cast<int32_t>(message.size()), 1251);
}

int HashingThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// The torrent's files as paths below the target ("name\sub\file"), pad files
// left out: they are never written to the disk.
std::vector<std::string> FilePathsOf(const lt::torrent_info& info)
{
    std::vector<std::string> paths;
    const lt::file_storage& files = info.files();
    for (lt::file_index_t f : files.file_range()) {
        if (files.pad_file_at(f)) continue;
        std::string path = files.file_path(f);
        std::replace(path.begin(), path.end(), '/', '\\');
        paths.push_back(path);
    }
    return paths;
}

std::vector<TorrentFileSize> FileSizesOf(const lt::torrent_info& info)
{
    std::vector<TorrentFileSize> sizes;
    const lt::file_storage& files = info.files();
    for (lt::file_index_t f : files.file_range()) {
        if (files.pad_file_at(f)) continue;
        std::string path = files.file_path(f);
        std::replace(path.begin(), path.end(), '/', '\\');
        sizes.push_back({path, files.file_size(f)});
    }
    return sizes;
}

// libtorrent's states 0 to 7 as the launcher knows them: 0 checking,
// 1 downloading, 2 finished.
int StatusOfState(int state)
{
    static const int kStatus[] = {0, 0, 1, 1, 2, 2, 1, 0};
    return state >= 0 && state < 8 ? kStatus[state] : 0;
}

// The session's error, with the file it names (in the Windows form) when it names one.
std::string SessionErrorText(const lt::torrent_status& s, const std::string& savePath)
{
    std::string text = s.errc.message();
    if (static_cast<int>(s.error_file) < 0) return text;
    std::shared_ptr<const lt::torrent_info> info = s.handle.torrent_file();
    if (!info || !(s.error_file < info->files().end_file())) return text;
    return FileErrorLine(text, savePath, info->files().file_path(s.error_file));
}

std::string ToText(const MemoryFile& file)
{
    return std::string(file.GetData() ? file.GetData() : "", static_cast<size_t>(file.GetSize()));
}

}  // namespace

// ---------------------------------------------------------------- Item

TorrentManager::Item::Item(const std::string& url_, const std::string& targetPath_, const std::string& savePath_,
                           int64_t id_)
    : url(ToLower(url_)),
      targetPath(targetPath_),
      savePath(savePath_),
      folder(std::make_shared<platform::TargetFolder>(savePath_)),
      id(id_)
{
}

void TorrentManager::Item::SetDownloadEnabled(bool enabled)
{
    if (!handle.is_valid()) return;
    downloading_ = enabled;
    if (enabled) {
        stopError_.clear();
        // Its marker goes, and the next finish is a new one; unless there is
        // nothing left to fetch.
        if (!HasEveryPiece()) finishAnnounced = false;
        handle.unset_flags(lt::torrent_flags::upload_mode);
    } else {
        handle.set_flags(lt::torrent_flags::upload_mode);
    }
    if (handle.flags() & lt::torrent_flags::paused) handle.resume();
    // A check under way looks for peers once it knows what is missing.
    if (enabled && !checking) SeekPeers();
}

void TorrentManager::Item::StartCheck()
{
    handle.set_flags(lt::torrent_flags::upload_mode);
    // The finish must be earned by this check (its marker step runs again).
    finishAnnounced = false;
    stopError_.clear();
    downloading_ = false;
    // libtorrent ignores a recheck asked for while one runs: this one follows
    // when that ends, so that the data is read after the request.
    if (checking) {
        checkAgain = true;
    } else if (pausing_) {
        // Writes under way when the torrent stopped may still fail, and each
        // failure holds its piece back from the next download: the recheck
        // waits until they are done.
        checking = true;
        recheckWhenPaused_ = true;
        return;
    } else {
        checking = true;
        handle.force_recheck();
    }
    if (handle.flags() & lt::torrent_flags::paused) handle.resume();
}

void TorrentManager::Item::Paused()
{
    pausing_ = false;
    if (!recheckWhenPaused_) return;
    recheckWhenPaused_ = false;
    handle.force_recheck();
    handle.resume();
}

void TorrentManager::Item::CheckEnded()
{
    if (!checking) return;
    if (checkAgain) {
        checkAgain = false;
        handle.force_recheck();
        return;
    }
    checking = false;
    FitToTorrentSizes("TorrentManager::CheckEnded", *folder, GetFileSizes());
    if (IsDownloadEnabled()) SeekPeers();
}

bool TorrentManager::Item::HasEveryPiece() const
{
    return handle.is_valid() && !checking && handle.status().is_seeding;
}

void TorrentManager::Item::CheckFailed()
{
    checking = false;
    checkAgain = false;
}

void TorrentManager::Item::SeekPeers()
{
    const lt::torrent_status s = handle.status();
    if (s.total_wanted_done >= s.total_wanted) return;
    // While it seeded, the peers it knows are remembered as seeds that were
    // just let go: it would not call them again for a minute or more, and a
    // seed never calls a peer it takes for a seed. Forgotten, they are new
    // peers again once the tracker (or the DHT) names them.
    if (s.num_seeds == 0) handle.clear_peers();
    handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    handle.force_dht_announce();
}

void TorrentManager::Item::StopOnError(const std::string& text)
{
    // The first fault is the one told: writes under way fail after it too.
    if (!handle.is_valid() || !stopError_.empty()) return;
    LOG_ERROR << "* " << LoggedText(url, kLoggedUrlBound) << " stopped: " << LoggedText(text, kLoggedMessageBound);
    stopError_ = text;
    finishAnnounced = false;
    // The session tells when a pause of its own ends (its writes done).
    pausing_ = !(handle.flags() & lt::torrent_flags::paused);
    handle.pause();
}

bool TorrentManager::Item::IsDownloadEnabled() const
{
    return handle.is_valid() && !(handle.flags() & lt::torrent_flags::upload_mode);
}

bool TorrentManager::Item::TellsState(lt::torrent_status::state_t state)
{
    if (state == lt::torrent_status::finished || state == lt::torrent_status::seeding) return finishAnnounced;
    finishAnnounced = false;
    return true;
}

bool TorrentManager::Item::MakeStatus(Agent::TaskStatus& status)
{
    if (!handle.is_valid()) return false;
    const lt::torrent_status s = handle.status();
    const bool stopped = !stopError_.empty();
    if (!checking && !stopped && !TellsState(s.state)) return false;
    status = Agent::TaskStatus(url, targetPath, id);
    status.status = checking ? 0 : StatusOfState(static_cast<int>(s.state));
    // A finish whose marker step failed is no finish.
    if (stopped && status.status == 2) status.status = 1;
    status.error_message = stopped ? stopError_ : s.errc && !checking ? SessionErrorText(s, savePath) : std::string();
    status.is_upload_mode = static_cast<bool>(s.flags & lt::torrent_flags::upload_mode);
    // The pause asked for may not have reached the session yet; a check
    // asked for resumes the torrent, and an error the torrent still shows
    // before its recheck began is the last check's (one of its own ends it).
    status.is_paused = stopped || (!checking && static_cast<bool>(s.flags & lt::torrent_flags::paused));
    status.progress = s.progress;
    status.num_seeds = s.num_seeds;
    status.num_peers = s.num_peers;
    status.bytes_done = s.total_wanted_done;
    status.bytes_total = s.total_wanted;
    // Before its recheck reads the files, or once it has read them all but
    // its end is not known yet, the torrent's figures are not the check's.
    if (checking && s.state != lt::torrent_status::checking_files &&
        s.state != lt::torrent_status::checking_resume_data) {
        status.progress = 0.0f;
        status.bytes_done = 0;
    }
    return true;
}

std::string TorrentManager::Item::GetName() const
{
    if (!handle.is_valid()) return std::string();
    std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
    return info ? info->name() : std::string();
}

std::vector<TorrentFileSize> TorrentManager::Item::GetFileSizes() const
{
    if (!handle.is_valid()) return {};
    std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
    return info ? FileSizesOf(*info) : std::vector<TorrentFileSize>();
}

std::vector<std::string> TorrentManager::Item::GetFilePaths() const
{
    if (!handle.is_valid()) return {};
    std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
    return info ? FilePathsOf(*info) : std::vector<std::string>();
}

// ---------------------------------------------------------------- manager

void TorrentManager::SetMaxConnections(int32_t connections) { g_maxConnections = connections; }

bool TorrentManager::IsAlive() { return g_alive; }

TorrentManager::TorrentManager() : TorrentManager(lt::disk_io_constructor_type()) {}

TorrentManager::TorrentManager(lt::disk_io_constructor_type diskIo)
{
    LOG_INFO << "TorrentManager::TorrentManager";
    g_alive = true;

    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::use_dht_as_fallback, false);
    pack.set_str(lt::settings_pack::user_agent, kUserAgent);
    pack.set_int(lt::settings_pack::choking_algorithm, lt::settings_pack::rate_based_choker);
    pack.set_int(lt::settings_pack::connections_limit, g_maxConnections);
    pack.set_int(lt::settings_pack::upload_rate_limit, kUploadRateLimit);
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::error | lt::alert_category::status);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, BuildSettings::kDhtBootstrapNodes);
    // Our own connections go out over TCP: uTP reaches a fraction of a real
    // link's rate. Peers that call in over uTP are still taken.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    // A full check of the game hashes on every core instead of one.
    pack.set_int(lt::settings_pack::hashing_threads, HashingThreads());
    // libtorrent's threaded disk store, but with plain reads and writes for
    // every file: mapped files count each page read by a check towards the
    // agent's resident memory (well over 100 MiB for the game's data), and the
    // plain store hashes on one thread only.
    pack.set_int(lt::settings_pack::mmap_file_size_cutoff, kNeverMapped);
    pack.set_int(lt::settings_pack::disk_write_mode, lt::settings_pack::always_pwrite);
    // session_params carries libtorrent's default plugins.
    lt::session_params params(pack);
    if (diskIo) params.disk_io_constructor = std::move(diskIo);
    session_ = std::make_unique<lt::session>(std::move(params));

    task_ = new TorrentManagerTask(this);
    Singleton<Core>::Instance()->GetTaskList().Add(task_, 0);
}

TorrentManager::~TorrentManager()
{
    Shutdown();
    g_alive = false;
    task_ = nullptr;
    items_.clear();
}

TorrentManager::ItemPtr TorrentManager::add(const std::string& url, const std::string& targetPath, int64_t id)
{
    lastError_.clear();
    if (!session_ || url.empty()) {
        lastError_ = lt::errors::url_parse_error;
        return nullptr;
    }

    IntrusivePtr<MemoryFile> hashFile(new MemoryFile(kHashDownloadCapacity));
    hashFile->Open();
    std::string hash;
    if (DownloadManager::GetUrlFile(url + ServerEndpoints::kTorrentHashSuffix, hashFile.get()))
        hash = ToLower(ToText(*hashFile));
    LOG_INFO << "TorrentManager::add" << ": " << LoggedText(url, kLoggedUrlBound)
             << ", hash downloaded: " << LoggedText(hash, kLoggedHashBound);

    ItemPtr existing = FindByUrl(url);
    ItemPtr item;
    // A torrent the agent stopped on a fault of its files starts afresh: the
    // session's record of writes that failed would hold their pieces back.
    if (existing && existing->handle.is_valid() && existing->GetStopError().empty() &&
        HexText(existing->handle.info_hashes().v1) == hash &&
        ToLower(existing->targetPath) == ToLower(targetPath)) {
        item = existing;
    } else {
        LOG_INFO << "TorrentManager::add" << ": hash or target path is different, so loading torrent file...";
        IntrusivePtr<MemoryFile> packed(new MemoryFile(kTorrentDownloadCapacity));
        packed->Open();
        std::vector<char> torrent;
        if (!DownloadManager::GetUrlFile(url + ServerEndpoints::kTorrentFileSuffix, packed.get()) ||
            InflateBounded(packed->GetData(), static_cast<size_t>(packed->GetSize()), kTorrentInflateLimit,
                           [&torrent](const uint8_t* bytes, size_t count) {
                               torrent.insert(torrent.end(), bytes, bytes + count);
                               return true;
                           }) != kInflateOk) {
            lastError_ = lt::errors::url_parse_error;
            return nullptr;
        }

        lt::error_code ec;
        auto info = std::make_shared<lt::torrent_info>(
            lt::span<const char>(torrent.data(), static_cast<std::ptrdiff_t>(torrent.size())), ec, lt::from_span);
        if (ec) {
            lastError_ = ec;
            LOG_ERROR << "TorrentManager::add" << ": " << ec.message();
            return nullptr;
        }

        // The target is looked up once: the folder checked here is the one the
        // session and every later step of the item write into.
        const platform::NativePath resolved = platform::ResolveNative(targetPath);
        if (resolved.error) {
            lastError_ = boost::system::errc::make_error_code(boost::system::errc::permission_denied);
            LOG_WARNING << "TorrentManager::add" << " refused: " << LoggedText(targetPath, kLoggedPathBound) << ": "
                        << lastError_.message();
            return nullptr;
        }
        const std::string& savePath = resolved.path;
        // The session makes its folders and empty files when the torrent is added.
        std::shared_ptr<platform::TargetFolder> folder =
            ElevatedTarget("TorrentManager::add", savePath, FilePathsOf(*info), lastError_);
        if (!folder) return nullptr;

        if (existing) Forget(existing);

        item = new Item(url, targetPath, savePath, id);
        item->folder = folder;
        lt::add_torrent_params params;
        params.ti = info;
        params.save_path = folder->SessionPath();
        params.storage_mode = lt::storage_mode_sparse;
        params.flags = lt::torrent_flags::apply_ip_filter | lt::torrent_flags::paused |
                       lt::torrent_flags::duplicate_is_error | lt::torrent_flags::update_subscribe;
        item->handle = session_->add_torrent(std::move(params), ec);
        if (ec) {
            lastError_ = ec;
            LOG_WARNING << ec.message();
            return nullptr;
        }
        AddItem(item);
    }

    if (item == existing) {
        // A recheck makes them again, in the item's own folder whatever the
        // request's spelling now matches.
        lastError_ = ElevatedWriteRefusal("TorrentManager::add", *item->folder, item->GetFilePaths());
        if (lastError_) {
            RemoveItem(item);
            return nullptr;
        }
    }

    // Check and seed only: nothing is fetched until downloading is enabled.
    item->StartCheck();

    LOG_INFO << "TorrentManager::add" << ": success: " << LoggedText(url, kLoggedUrlBound);
    lastError_.clear();
    // A new item, or one back in upload mode: the saved list follows at once.
    ListChanged();
    return item;
}

void TorrentManager::AddItem(const ItemPtr& item)
{
    if (item && !item->url.empty()) items_.push_back(item);
}

void TorrentManager::Forget(const ItemPtr& item)
{
    if (!item) return;
    if (session_ && item->handle.is_valid()) session_->remove_torrent(item->handle);
    if (session_ && item->folder && item->folder->IsHeld()) leftFolders_.push_back(item->folder);
    items_.remove(item);
}

void TorrentManager::RemoveItem(const ItemPtr& item)
{
    if (!item) return;
    Forget(item);
    ListChanged();
}

void TorrentManager::RemoveAll()
{
    if (items_.empty()) return;
    while (!items_.empty()) Forget(items_.front());
    ListChanged();
}

void TorrentManager::SetDownloadEnabled(const ItemPtr& item, bool enabled)
{
    if (!item) return;
    item->SetDownloadEnabled(enabled);
    ListChanged();
}

void TorrentManager::ListChanged()
{
    if (session_) itemsChanged();
}

TorrentManager::ItemPtr TorrentManager::FindByUrl(const std::string& url) const
{
    const std::string wanted = ToLower(url);
    for (const ItemPtr& item : items_)
        if (item->url == wanted) return item;
    return nullptr;
}

TorrentManager::ItemPtr TorrentManager::FindByTargetPath(const std::string& path, bool utf8) const
{
    const std::string wanted = FolderKey(path);
    for (const ItemPtr& item : items_)
        if (FolderKey(utf8 ? item->savePath : item->targetPath) == wanted) return item;
    return nullptr;
}

TorrentManager::ItemPtr TorrentManager::FindByHandle(const lt::torrent_handle& handle) const
{
    for (const ItemPtr& item : items_)
        if (item->handle == handle) return item;
    return nullptr;
}

void TorrentManager::SetPaused(bool paused)
{
    if (!session_ || session_->is_paused() == paused) return;
    if (paused)
        session_->pause();
    else
        session_->resume();
}

void TorrentManager::Update()
{
    if (!session_) return;
    std::vector<lt::alert*> alerts;
    session_->pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
        try {
            if (!OnAlert(alert))
                LOG_INFO << AlertTypeName(alert) << ": " << LoggedText(AlertMessageText(alert), kLoggedMessageBound);
        } catch (const std::exception& e) {
            LOG_ERROR << "TorrentManager::Update" << ": " << e.what();
        } catch (...) {
            LOG_ERROR << "TorrentManager::Update" << ": unknown exception";
        }
    }
}

bool TorrentManager::OnAlert(lt::alert* alert)
{
    // The alert's own handle names the torrent: two items may share a target
    // folder, and a marker must never be written for the wrong one.
    // A finished torrent may still have its last blocks on their way to the
    // files: the marker waits until they were flushed, and then only when
    // the torrent is still the item's and still complete (a recheck or a
    // replacement may have come in between).
    if (auto* finished = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        ItemPtr item = FindByHandle(finished->handle);
        if (!item) return false;
        item->finishAnnounced = false;
        finished->handle.flush_cache();
        return true;
    }
    if (auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert)) {
        ItemPtr item = FindByHandle(flushed->handle);
        if (!item) return false;
        const lt::torrent_status::state_t state = item->handle.status().state;
        if (state == lt::torrent_status::finished || state == lt::torrent_status::seeding) itemChanged(item);
        return true;
    }
    if (auto* paused = lt::alert_cast<lt::torrent_paused_alert>(alert)) {
        if (ItemPtr item = FindByHandle(paused->handle)) item->Paused();
        return false;
    }
    // The end of a check is logged like any other alert.
    if (auto* checked = lt::alert_cast<lt::torrent_checked_alert>(alert)) {
        if (ItemPtr item = FindByHandle(checked->handle)) item->CheckEnded();
        return false;
    }
    // A check stopped by a disk error ends in that error, which the statuses
    // show; a marker from an earlier finish no longer vouches for the folder.
    if (auto* error = lt::alert_cast<lt::torrent_error_alert>(alert)) {
        ItemPtr item = FindByHandle(error->handle);
        // One that comes after a new check cleared it was the last check's.
        if (item && item->handle.status().errc) {
            item->CheckFailed();
            RemoveDCSFile(*item->folder, item->GetName());
        }
        return false;
    }
    // The session stops a torrent on a failed read, but answers a failed write
    // (a full disk, a file it may not write) with upload mode alone, no error
    // and no pause: the download would wait for ever. Either way the torrent
    // stops here with the file and the cause; the next check or switch-on
    // takes up what is missing.
    // A check's own read errors are the session's (the torrent error above),
    // and so are the errors of writes still under way when the download was
    // switched off or a check began: only a download's count here.
    if (auto* error = lt::alert_cast<lt::file_error_alert>(alert)) {
        ItemPtr item = FindByHandle(error->handle);
        if (item && item->IsDownloading() && item->GetStopError().empty()) {
            RemoveDCSFile(*item->folder, item->GetName());
            item->StopOnError(FileErrorLine(error->error.message(), item->savePath,
                                            item->folder->BelowSession(error->filename())));
        }
        return false;
    }
    if (auto* failed = lt::alert_cast<lt::hash_failed_alert>(alert)) {
        ItemPtr item = FindByHandle(failed->handle);
        if (!item) return false;
        const int piece = static_cast<int>(failed->piece_index);
        LOG_ERROR << "HASH_FAILED_ALERT: piece: " << piece << ", files: ";
        std::shared_ptr<const lt::torrent_info> info = failed->handle.torrent_file();
        if (!info) return true;
        const lt::file_storage& files = info->files();
        for (lt::file_index_t f : files.file_range()) {
            if (files.pad_file_at(f)) continue;  // alignment only: no data of the game's
            const int64_t size = files.file_size(f);
            const int first = static_cast<int>(files.map_file(f, 0, 0).piece);
            const int last = size > 0 ? static_cast<int>(files.map_file(f, size - 1, 1).piece) : first;
            if (first <= piece && piece <= last) {
                std::string path = files.file_path(f);
                std::replace(path.begin(), path.end(), '/', '\\');
                LOG_ERROR << "    - " << LoggedText(path, kLoggedPathBound);
            }
        }
        return true;
    }
    return false;
}

void TorrentManager::Shutdown()
{
    if (task_ && !Singleton<Core>::IsDestroyed()) Singleton<Core>::Instance()->GetTaskList().Remove(task_);
    if (!session_) return;
    itemsChanged();
    // The closing announcements must not hold the exit up.
    lt::settings_pack quick;
    for (int setting :
         {lt::settings_pack::tracker_completion_timeout, lt::settings_pack::tracker_receive_timeout,
          lt::settings_pack::stop_tracker_timeout, lt::settings_pack::piece_timeout,
          lt::settings_pack::request_timeout, lt::settings_pack::peer_timeout, lt::settings_pack::urlseed_timeout,
          lt::settings_pack::peer_connect_timeout, lt::settings_pack::handshake_timeout})
        quick.set_int(setting, 1);
    session_->apply_settings(quick);
    session_.reset();
    leftFolders_.clear();
}
