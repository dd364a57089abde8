// The local swarm against a libtorrent session of the test's own: the content
// the server publishes, the tracker, the seeder and the corrupt seeder.
#include <gtest/gtest.h>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/extensions/ut_metadata.hpp>
#include <libtorrent/extensions/ut_pex.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "tests/support/LocalSwarm.h"
#include "tests/support/TempDir.h"

using namespace qvtest;
namespace lt = libtorrent;

namespace {

std::string Hex(const lt::sha1_hash& h) {
  std::ostringstream out;
  out << h;
  return out.str();
}

// A downloading peer with libtorrent's defaults, except that it listens on
// loopback only, leaves out discovery it does not need here, and runs without
// the smart-ban plugin: with it, libtorrent 2.0.8 sometimes ends the process
// (boost::bad_get thrown on its network thread) when the session is destroyed
// soon after a hash failure, which is exactly what the corrupt-seeder test does.
class Downloader {
 public:
  Downloader() {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::error | lt::alert_category::status | lt::alert_category::peer |
                     lt::alert_category::storage);
    session_ = std::make_unique<lt::session>(lt::session_params(pack, {}));
    session_->add_extension(&lt::create_ut_metadata_plugin);
    session_->add_extension(&lt::create_ut_pex_plugin);
  }

  lt::torrent_handle Add(const std::string& torrentFile, const std::string& savePath) {
    lt::add_torrent_params atp;
    atp.ti = std::make_shared<lt::torrent_info>(torrentFile);
    atp.save_path = savePath;
    return session_->add_torrent(atp);
  }

  // Until the torrent finished and its bytes are in its files: finished
  // means every piece passed its check, and the last blocks may still be on
  // their way to the files then.
  void DownloadCompletely(lt::torrent_handle handle) {
    PumpUntil([](lt::alert* a) { return lt::alert_cast<lt::torrent_finished_alert>(a) != nullptr; });
    handle.flush_cache();
    PumpUntil([](lt::alert* a) { return lt::alert_cast<lt::cache_flushed_alert>(a) != nullptr; });
  }

  // Pumps alerts until `done` says so. Bounded only so that a broken swarm fails
  // the test instead of hanging it; nothing here depends on how fast it goes.
  void PumpUntil(const std::function<bool(lt::alert*)>& done) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp) {
      session_->wait_for_alert(std::chrono::milliseconds(500));
      std::vector<lt::alert*> alerts;
      session_->pop_alerts(&alerts);
      for (lt::alert* a : alerts)
        if (done(a)) return;
    }
    FAIL() << "the swarm did not get there";
  }

 private:
  std::unique_ptr<lt::session> session_;
};

// A downloader of the test's own gets the whole torrent from the swarm, every
// file as the seeder has it.
void ExpectDownloadsEveryFile(const SwarmTorrent& torrent) {
  TempDir target;
  Downloader peer;
  peer.DownloadCompletely(peer.Add(torrent.torrentFile, target.path()));
  for (const SwarmFile& f : torrent.files) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(ReadFile(target / f.path), ReadFile(torrent.SeedFile(f)));
  }
}

TEST(LocalSwarmTest, PublishesV1MultiFileTorrentsWithHashAndZ) {
  LocalSwarm::Options o;
  o.startSeeder = false;
  LocalSwarm swarm(o);
  const char* names[][2] = {{"launcher", "launcher.17"}, {"game", "game"}, {"data", "data"}};
  for (auto& [kind, name] : names) {
    SCOPED_TRACE(kind);
    const SwarmTorrent& t = swarm.Torrent(kind);
    lt::torrent_info ti(t.torrentFile);
    EXPECT_EQ(ti.name(), name);
    EXPECT_FALSE(ti.info_hashes().has_v2());
    EXPECT_EQ(Hex(ti.info_hashes().v1), t.infoHash);
    EXPECT_GT(ti.num_files(), 1);
    EXPECT_EQ(ReadFile(swarm.WwwDir() + t.urlPath + ".hash"), t.infoHash);
    EXPECT_TRUE(FileExists(swarm.WwwDir() + t.urlPath + ".z"));
  }
  EXPECT_EQ(swarm.Torrent("data").files.size(), 10u);
  bool hasEmpty = false;
  for (const auto& f : swarm.Torrent("data").files) hasEmpty |= f.size == 0;
  EXPECT_TRUE(hasEmpty);
  EXPECT_TRUE(FileExists(swarm.WwwDir() + "/static/build/agv2.success"));
  EXPECT_TRUE(FileExists(swarm.WwwDir() + "/news/xml/index"));
  EXPECT_EQ(swarm.Torrent("game").url, swarm.BaseUrl() + "/static/build/agv2windows.torrent");
}

TEST(LocalSwarmTest, DownloadsATorrentFromTheSeeder) {
  LocalSwarm swarm;
  ExpectDownloadsEveryFile(swarm.Torrent("game"));
  // Both peers found each other through the server's tracker.
  EXPECT_GE(swarm.Server().RequestsTo("/announce").size(), 2u);

  // A restarted seeder comes back on the same port, with a new limit applied.
  int port = swarm.SeederPort();
  swarm.StopSeeder();
  EXPECT_FALSE(swarm.SeederRunning());
  swarm.StartSeeder();
  EXPECT_EQ(swarm.SeederPort(), port);
  swarm.SetSeederUploadLimit(100000);
  swarm.SetSeederUploadLimit(0);
}

// A port on 127.0.0.1 where nobody listens any more; 0 when none was had.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
  close(fd);
  return bound ? ntohs(addr.sin_port) : 0;
}

// Tells the tracker of a downloading peer that is gone without saying so, as
// an agent that was killed is.
void AnnounceGonePeer(const LocalSwarm& swarm, const SwarmTorrent& torrent) {
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const lt::sha1_hash hash = lt::torrent_info(torrent.torrentFile).info_hashes().v1;
  CURL* h = curl_easy_init();
  char* escaped = curl_easy_escape(h, hash.data(), static_cast<int>(hash.size()));
  const std::string url = swarm.TrackerUrl() + "?info_hash=" + escaped +
                          "&peer_id=-XX0001-gone-peer-01&port=" + std::to_string(port) +
                          "&uploaded=0&downloaded=0&left=1000&compact=1";
  curl_free(escaped);
  std::string reply;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* to) {
    static_cast<std::string*>(to)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  ASSERT_EQ(code, CURLE_OK);
  ASSERT_EQ(status, 200);
  // The tracker took it: its answer is a peer list, not a refusal.
  ASSERT_EQ(reply.find("failure reason"), std::string::npos) << reply;
}

// The downloader keeps one peer per address, and the tracker names the gone
// peer after the seeder, both on 127.0.0.1: its only entry then points at the
// gone one. It still gets everything, as the seeder calls it.
TEST(LocalSwarmTest, ADownloaderThatWasToldOfAGonePeerBesideTheSeederIsCalledByTheSeeder) {
  LocalSwarm swarm;
  const SwarmTorrent& game = swarm.Torrent("game");
  AnnounceGonePeer(swarm, game);
  ExpectDownloadsEveryFile(game);
}

TEST(LocalSwarmTest, CorruptSeederPiecesFailTheHashCheck) {
  LocalSwarm::Options o;
  o.startSeeder = false;
  LocalSwarm swarm(o);
  swarm.StartCorruptSeeder("all");
  TempDir target;
  Downloader peer;
  peer.Add(swarm.Torrent("data").torrentFile, target.path());
  peer.PumpUntil([](lt::alert* a) { return lt::alert_cast<lt::hash_failed_alert>(a) != nullptr; });
}

// Real programs in place of the stand-in scripts: the launcher with the data
// folder beside it, the game's executable.
TEST(LocalSwarmTest, PublishesGivenLauncherAndGameFiles) {
  TempDir build;
  WriteFile(build / "launcher", "launcher program");
  WriteFile(build / "data_launcher/gui/screen-main.xml", "<screen/>");
  WriteFile(build / "stand_in_game", "game program");
  LocalSwarm::Options o;
  o.launcherVersion = 16;
  o.startSeeder = false;
  o.extraContentArgs = {"--launcher-file", build / "launcher", "--game-file", build / "stand_in_game"};
  LocalSwarm swarm(o);

  const SwarmTorrent& launcher = swarm.Torrent("launcher");
  EXPECT_EQ(launcher.name, "launcher.16");
  std::vector<std::string> paths;
  for (const SwarmFile& f : launcher.files) paths.push_back(f.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"launcher.16/Ashgrove 2.exe",
                                             "launcher.16/data_launcher/gui/screen-main.xml"}));
  EXPECT_EQ(ReadFile(launcher.seedSavePath + "/launcher.16/Ashgrove 2.exe"), "launcher program");
  const SwarmTorrent& game = swarm.Torrent("game");
  const std::string core = game.seedSavePath + "/game/core.exe";
  EXPECT_EQ(ReadFile(core), "game program");
  EXPECT_EQ(access(core.c_str(), X_OK), 0);
}

// A new launcher version published while the server runs: only the launcher
// torrent changes, and the restarted seeder serves it.
TEST(LocalSwarmTest, RepublishesTheLauncherWhileServing) {
  LocalSwarm::Options o;
  o.launcherVersion = 16;
  LocalSwarm swarm(o);
  const std::string oldLauncher = swarm.Torrent("launcher").infoHash;
  const std::string game = swarm.Torrent("game").infoHash;
  const std::string data = swarm.Torrent("data").infoHash;
  const std::string feed = ReadFile(swarm.WwwDir() + "/news/xml/index");

  swarm.RepublishLauncher(17);
  const SwarmTorrent& launcher = swarm.Torrent("launcher");
  EXPECT_EQ(launcher.name, "launcher.17");
  EXPECT_NE(launcher.infoHash, oldLauncher);
  EXPECT_EQ(ReadFile(swarm.WwwDir() + launcher.urlPath + ".hash"), launcher.infoHash);
  EXPECT_EQ(swarm.Torrent("game").infoHash, game);
  EXPECT_EQ(swarm.Torrent("data").infoHash, data);
  EXPECT_EQ(ReadFile(swarm.WwwDir() + "/news/xml/index"), feed);
  EXPECT_FALSE(FileExists(launcher.seedSavePath + "/launcher.16"));
  ASSERT_TRUE(swarm.SeederRunning());
  ExpectDownloadsEveryFile(launcher);
}

}  // namespace
