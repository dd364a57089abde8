#pragma once
// The local update server with the demo torrents and a separate seeder
// process, for one test: content generated under a temporary folder, served on
// loopback with the server's tracker, seeded on demand (normally or with
// damaged pieces).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/TempDir.h"

namespace qvtorrent {

struct TorrentFileEntry {
    std::string path;  // inside the torrent, "/" separated, beginning with its name
    int64_t size = 0;
};

struct SwarmTorrent {
    std::string kind;      // "launcher", "game", "data"
    std::string urlPath;   // "/static/build/agv2data.torrent"
    std::string name;      // the top folder
    std::string infoHash;  // v1, lower-case hexadecimal
    std::string seedPath;  // the save path holding the complete content
    int64_t pieceSize = 0;
    int32_t numPieces = 0;
    int64_t totalSize = 0;
    std::vector<TorrentFileEntry> files;
};

class TestSwarm {
public:
    // extraArgs go to the content generator (sizes, piece size).
    explicit TestSwarm(const std::vector<std::string>& extraArgs = {});
    ~TestSwarm();

    qvtest::LocalUpdateServer& Server() { return *server_; }
    const SwarmTorrent& Torrent(const std::string& kind) const;
    std::string Url(const std::string& kind) const { return server_->Url(Torrent(kind).urlPath); }
    std::string Folder() const { return content_->path(); }

    // Starts the seeder for the torrents of these kinds; waits until it has
    // announced itself. corruptPieces: "" for a sound seeder, else "all" or a
    // comma list of piece indices served damaged.
    void StartSeeder(const std::vector<std::string>& kinds, const std::string& corruptPieces = "",
                     const std::vector<std::string>& extraArgs = {});
    void StopSeeder();
    bool SeederRunning() const { return seeder_ != nullptr; }

    // Copies a torrent's complete content into a save path.
    void CopyContent(const std::string& kind, const std::string& savePath) const;

private:
    std::unique_ptr<qvtest::TempDir> content_;
    std::unique_ptr<qvtest::LocalUpdateServer> server_;
    std::unique_ptr<qvtest::ChildProcess> seeder_;
    std::vector<SwarmTorrent> torrents_;
    std::string manifest_;
};

std::string ToolsFolder();

}  // namespace qvtorrent
