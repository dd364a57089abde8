// Run on demand, inside a network namespace of its own:
//     scripts/netns-run.sh build/tests/torrent/torrent_benchmark [data-size-MiB]
// Measures the agent's session against the machine's limits on a large data
// set: the full recheck against sha1sum over the same files (one process per
// core), and the download from the local seeder against aria2c fetching the
// same torrent from the same seeder.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include "agent/TorrentManager.h"
#include "core/sigslot.h"
#include "platform/Paths.h"
#include "tests/support/LocalSwarm.h"
#include "tests/torrent/TorrentTestSupport.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double MBps(int64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

class FinishWatcher : public sigslot::has_slots {
public:
    void OnItemChanged(TorrentManager::ItemPtr) { finished = true; }
    bool finished = false;
};

// Adds the torrent into the folder and waits for its finished alert.
double TimeUntilFinished(TorrentManager& manager, const std::string& url, const std::string& nativeFolder,
                         bool download)
{
    FinishWatcher watcher;
    manager.itemChanged.connect(&watcher, &FinishWatcher::OnItemChanged);
    Clock::time_point start = Clock::now();
    TorrentManager::ItemPtr item = manager.add(url, platform::FromNative(nativeFolder), 3);
    if (!item) {
        std::fprintf(stderr, "add failed: %s\n", manager.GetLastError().message().c_str());
        std::exit(1);
    }
    if (download) item->SetDownloadEnabled(true);
    if (!qvtorrent::RunLoopUntil([&] { return watcher.finished; }, 3600)) {
        std::fprintf(stderr, "the torrent never finished\n");
        std::exit(1);
    }
    double seconds = Seconds(start);
    manager.RemoveItem(item);
    manager.itemChanged.disconnect(&watcher);
    return seconds;
}

double TimeCommand(const std::string& command)
{
    Clock::time_point start = Clock::now();
    int rc = std::system(command.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "command failed (%d): %s\n", rc, command.c_str());
        std::exit(1);
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int64_t dataMiB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    qvtest::LocalSwarm::Options options;
    options.dataSize = dataMiB << 20;
    options.dataFiles = 320;
    options.pieceSize = 1 << 20;
    options.startSeeder = false;
    options.extraContentArgs = {"--skip", "launcher", "--skip", "game"};
    std::printf("generating %lld MiB in %d files...\n", static_cast<long long>(dataMiB), options.dataFiles);
    std::fflush(stdout);
    qvtest::LocalSwarm swarm(options);
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const std::string content = data.seedSavePath + "/" + data.name;
    std::printf("data set: %lld bytes in %zu files, %d pieces of %d bytes\n",
                static_cast<long long>(data.totalSize), data.files.size(), data.numPieces, data.pieceSize);

    // Warm the page cache once so both checks read from memory.
    TimeCommand("cat $(find '" + content + "' -type f) > /dev/null");

    const double sha1 = TimeCommand("find '" + content + "' -type f -print0 | xargs -0 -P " + std::to_string(cores) +
                                    " -n 4 sha1sum > /dev/null");
    double recheck = 0;
    {
        TorrentManager manager;
        recheck = TimeUntilFinished(manager, data.url, data.seedSavePath, false);
    }
    std::printf("recheck:  session %.0f MB/s, sha1sum x%u %.0f MB/s, ratio %.2f\n", MBps(data.totalSize, recheck),
                cores, MBps(data.totalSize, sha1), sha1 / recheck);

    swarm.StartSeeder();
    const std::string work = data.seedSavePath + "/../bench-download";
    double ours = 0;
    {
        TorrentManager manager;
        ours = TimeUntilFinished(manager, data.url, work + "/agent", true);
    }
    // The same with uTP off on our side: libtorrent tries uTP first, which is
    // slow over loopback; this shows what the TCP path gives.
    double oursTcp = 0;
    {
        TorrentManager manager;
        lt::settings_pack tcpOnly;
        tcpOnly.set_bool(lt::settings_pack::enable_outgoing_utp, false);
        tcpOnly.set_bool(lt::settings_pack::enable_incoming_utp, false);
        manager.GetSession()->apply_settings(tcpOnly);
        oursTcp = TimeUntilFinished(manager, data.url, work + "/agent-tcp", true);
    }
    const double aria = TimeCommand(
        "aria2c --quiet=true --dir='" + work + "/aria2' --seed-time=0 --enable-dht=false --enable-dht6=false "
        "--bt-enable-lpd=false --enable-peer-exchange=false --file-allocation=none --bt-hash-check-seed=false '" +
        data.torrentFile + "'");
    std::printf("download: session %.0f MB/s (defaults), %.0f MB/s (TCP only), aria2c %.0f MB/s, "
                "ratios %.2f and %.2f\n",
                MBps(data.totalSize, ours), MBps(data.totalSize, oursTcp), MBps(data.totalSize, aria), aria / ours,
                aria / oursTcp);
    fs::remove_all(work);
    return 0;
}
