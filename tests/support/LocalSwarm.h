#pragma once
// The local swarm for BitTorrent tests: generated demo content served by the
// local update server (torrents, ".hash", ".z", the agent's file list, the news
// feed), its tracker at "/announce", and a seeding peer in a process of its own
// that a test can stop, slow down, or replace with one that sends bad pieces.
// Use it only in tests that run in their own network namespace (NETNS).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/TempDir.h"

namespace qvtest {

struct SwarmFile {
  std::string path;  // inside the torrent, beginning with the torrent's name ("game/core.exe")
  int64_t size = 0;
};

struct SwarmTorrent {
  std::string kind;         // "launcher", "game", "data"
  std::string urlPath;      // "/static/build/agv2windows.torrent"
  std::string url;          // base URL + urlPath (what the launcher asks the agent to check)
  std::string name;         // the torrent's name, its top folder ("launcher.17", "game", "data")
  std::string infoHash;     // v1 info-hash, 40 lower-case hex characters
  std::string torrentFile;  // the plain .torrent file on disk
  std::string seedSavePath; // the folder holding the seeder's complete copy (name/... below it)
  int64_t totalSize = 0;
  int pieceSize = 0;
  int numPieces = 0;
  std::vector<SwarmFile> files;

  std::string SeedFile(const SwarmFile& f) const { return seedSavePath + "/" + f.path; }
};

class LocalSwarm {
 public:
  struct Options {
    int serverPort = 0;  // 12180 gives the build's default base address (NETNS tests only)
    int64_t dataSize = 2 << 20;
    int dataFiles = 8;
    int64_t pieceSize = 0;  // 0: chosen from the size
    int launcherVersion = 17;
    bool buildSuccessMarker = true;
    std::vector<std::string> extraContentArgs;  // more make_content.py options ("--agent-file", ...)
    bool startSeeder = true;
    std::string seederHost = "127.0.0.1";
    int seederPort = 0;
    int64_t uploadLimit = 0;  // bytes per second, 0 unlimited
    bool tcpOnly = false;     // seeder without uTP
  };

  explicit LocalSwarm(const Options& options);
  LocalSwarm();
  ~LocalSwarm();
  LocalSwarm(const LocalSwarm&) = delete;
  LocalSwarm& operator=(const LocalSwarm&) = delete;

  LocalUpdateServer& Server() { return *server_; }
  const std::string& BaseUrl() const { return server_->BaseUrl(); }
  std::string TrackerUrl() const { return server_->Url("/announce"); }
  const std::string& ContentDir() const { return content_.path(); }
  std::string WwwDir() const { return content_.path() + "/www"; }
  const SwarmTorrent& Torrent(const std::string& kind) const;  // throws for an unknown kind
  const std::map<std::string, SwarmTorrent>& Torrents() const { return torrents_; }

  // Publishes the launcher torrent anew at another version while the server
  // runs (the other torrents stay as they are); a running seeder is restarted
  // on the new content and has announced it when this returns.
  void RepublishLauncher(int version);

  // The good seeder: every torrent complete, announced before these return.
  void StartSeeder();
  void StopSeeder();  // SIGTERM; it announces "stopped" on its way out
  bool SeederRunning() const { return seeder_ && seeder_->Running(); }
  int SeederPort() const { return seederPort_; }
  // Changes the seeder's upload limit (local peers included); applied on return.
  void SetSeederUploadLimit(int64_t bytesPerSecond);
  // Payload bytes the running seeder has sent of each torrent since it
  // started, by the torrent's name ("data").
  std::map<std::string, int64_t> SeederUploaded();
  // The running seeder's report as it prints it: per torrent its uploads and
  // its peers.
  std::vector<std::string> SeederReport() { return SendSeederControl("\"report\": true"); }

  // A peer that offers every piece and sends damaged bytes for the given pieces
  // ("all" or "0,3,7"). By default on 127.0.0.2, so that it and the good seeder
  // are two peers even to a client that allows one connection per address.
  void StartCorruptSeeder(const std::string& pieces = "all", const std::string& host = "127.0.0.2");
  void StopCorruptSeeder();
  bool CorruptSeederRunning() const { return corrupt_ && corrupt_->Running(); }
  int CorruptSeederPort() const { return corruptPort_; }

 private:
  void Generate();
  void RunMakeContent(std::vector<std::string> args);
  void ReadManifest();
  // Hands the seeder one control message (JSON members after "seq") and
  // returns the lines it printed until it confirmed it.
  std::vector<std::string> SendSeederControl(const std::string& members);
  std::unique_ptr<ChildProcess> StartSeederProcess(std::vector<std::string> extra, int& port);

  Options options_;
  TempDir content_{"qv-swarm"};
  std::unique_ptr<LocalUpdateServer> server_;
  std::map<std::string, SwarmTorrent> torrents_;
  std::unique_ptr<ChildProcess> seeder_;
  std::unique_ptr<ChildProcess> corrupt_;
  int seederPort_ = 0;
  int corruptPort_ = 0;
  int controlSeq_ = 0;
};

}  // namespace qvtest
