/*
 * Builds a folder of torrent content with a Python tool, serves it through a LocalUpdateServer and
 * runs seeders for it as child processes. Construction goes in a fixed order: server, content,
 * manifest, seeder, since each step uses what the one before it produced. The manifest,
 * content.json, is the link between the parts: the generator's result is read from it into
 * torrents_, and the seeders are started on the same file. A running seeder is steered by numbered
 * messages in a control file and answers on its output.
 */
#include "tests/support/LocalSwarm.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/support/Json.h"

namespace qvtest {

LocalSwarm::LocalSwarm() : LocalSwarm(Options()) {}

LocalSwarm::LocalSwarm(const Options& options) : options_(options) {
  // The server comes first: the torrents name its tracker, whose port is only
  // known once it listens. It serves the folder the content is written to next.
  LocalUpdateServer::Options so;
  so.root = WwwDir();
  so.port = options_.serverPort;
  std::filesystem::create_directories(WwwDir());
  server_ = std::make_unique<LocalUpdateServer>(so);
  Generate();
  ReadManifest();
  if (options_.startSeeder) StartSeeder();
}

// The seeders go before the server, because the good one still announces "stopped" to the server's
// tracker as it ends.
LocalSwarm::~LocalSwarm() {
  StopCorruptSeeder();
  StopSeeder();
  server_.reset();
}

void LocalSwarm::Generate() {
  std::vector<std::string> argv = {
      "--tracker", TrackerUrl(),
      "--data-size", std::to_string(options_.dataSize),
      "--data-files", std::to_string(options_.dataFiles),
      "--piece-size", std::to_string(options_.pieceSize),
      "--launcher-version", std::to_string(options_.launcherVersion)};
  // The tests' own arguments come last, after the ones made from the options.
  if (!options_.buildSuccessMarker) argv.push_back("--no-success");
  argv.insert(argv.end(), options_.extraContentArgs.begin(), options_.extraContentArgs.end());
  RunMakeContent(argv);
}

void LocalSwarm::RepublishLauncher(int version) {
  // Noted before StopSeeder, which clears seeder_ and with it the answer.
  const bool seeding = SeederRunning();
  StopSeeder();
  options_.launcherVersion = version;
  std::vector<std::string> argv = {"--tracker", TrackerUrl(), "--only-launcher",
                                   "--launcher-version", std::to_string(version)};
  // The launcher's own options (a real launcher program) go along.
  const std::vector<std::string>& extra = options_.extraContentArgs;
  // Copies an option together with the value after it. The bound i + 1 leaves out an option that
  // stands last without a value.
  for (size_t i = 0; i + 1 < extra.size(); ++i) {
    if (extra[i] == "--launcher-file" || extra[i] == "--launcher-data") {
      argv.push_back(extra[i]);
      argv.push_back(extra[i + 1]);
    }
  }
  RunMakeContent(argv);
  // The new launcher gets its own name, hash and size, so its entry is read again before a seeder
  // starts.
  ReadManifest();
  if (seeding) StartSeeder();
}

void LocalSwarm::RunMakeContent(std::vector<std::string> args) {
  std::vector<std::string> argv = {kSystemPython, UpdateServerToolsDir() + "/make_content.py", "--out",
                                   content_.path()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess make(argv);
  std::string line;
  // The output is read to its end and dropped before waiting; a child whose pipe filled up would
  // block and never exit.
  while (make.ReadLine(line)) {
  }
  int status = make.Wait();
  // Wait's result is a raw wait status, so the exit code counts only after a normal exit. Death by
  // a signal is a failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("make_content.py failed");
}

void LocalSwarm::ReadManifest() {
  JsonValue doc = JsonValue::Parse(ReadFile(content_.path() + "/content.json"));
  // Needs server_, which supplies the base of each URL. A missing text or number becomes empty or
  // 0, but a missing "torrents" or "files" throws. Entries are replaced by kind, so a reference
  // from Torrent shows the new data after a republish.
  for (const auto& [kind, t] : doc["torrents"].AsObject()) {
    SwarmTorrent st;
    st.kind = kind;
    st.urlPath = t.GetString("url_path");
    st.url = server_->Url(st.urlPath);
    st.name = t.GetString("name");
    st.infoHash = t.GetString("info_hash");
    st.torrentFile = t.GetString("torrent");
    st.seedSavePath = t.GetString("save_path");
    st.totalSize = t.GetInt("total_size");
    st.pieceSize = static_cast<int>(t.GetInt("piece_size"));
    st.numPieces = static_cast<int>(t.GetInt("num_pieces"));
    for (const auto& f : t["files"].AsArray()) st.files.push_back({f.GetString("path"), f.GetInt("size")});
    torrents_[kind] = st;
  }
}

const SwarmTorrent& LocalSwarm::Torrent(const std::string& kind) const {
  auto it = torrents_.find(kind);
  if (it == torrents_.end()) throw std::out_of_range("no torrent of kind " + kind);
  return it->second;
}

// The port goes both ways: the wanted one goes in, and the one the seeder reports in its READY
// line comes out. Waiting for that line means the child is up when this returns.
std::unique_ptr<ChildProcess> LocalSwarm::StartSeederProcess(std::vector<std::string> extra, int& port) {
  std::vector<std::string> argv = {kSystemPython, UpdateServerToolsDir() + "/seeder.py",
                                   "--manifest", content_.path() + "/content.json",
                                   "--exit-with-stdin"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("--port");
  argv.push_back(std::to_string(port));
  auto child = std::make_unique<ChildProcess>(argv);
  port = std::stoi(child->WaitForLine("READY "));
  return child;
}

void LocalSwarm::StartSeeder() {
  if (SeederRunning()) return;
  std::string control = content_.path() + "/seeder-control.json";
  // A message left from an earlier run must not reach the new seeder.
  std::remove(control.c_str());
  std::vector<std::string> extra = {"--host", options_.seederHost, "--control", control,
                                    "--upload-limit", std::to_string(options_.uploadLimit)};
  if (options_.tcpOnly) extra.push_back("--tcp-only");
  // A restart keeps the first port, so peers that know the seeder find it again.
  int port = seederPort_ ? seederPort_ : options_.seederPort;
  seeder_ = StartSeederProcess(extra, port);
  seederPort_ = port;
}

void LocalSwarm::StopSeeder() {
  if (seeder_) seeder_->Stop();
  seeder_.reset();
}

void LocalSwarm::SetSeederUploadLimit(int64_t bytesPerSecond) {
  SendSeederControl("\"upload_limit\": " + std::to_string(bytesPerSecond));
  // Kept in the options as well, so that a restarted seeder begins with this limit.
  options_.uploadLimit = bytesPerSecond;
}

std::map<std::string, int64_t> LocalSwarm::SeederUploaded() {
  std::map<std::string, int64_t> uploaded;
  for (const std::string& line : SeederReport()) {
    // "UPLOADED data 4096" gives "data" and 4096. The name starts at offset 9 and runs to the last
    // space, so it may contain spaces itself; other report lines are skipped.
    if (line.rfind("UPLOADED ", 0) != 0) continue;
    const size_t space = line.rfind(' ');
    uploaded[line.substr(9, space - 9)] = std::stoll(line.substr(space + 1));
  }
  return uploaded;
}

std::vector<std::string> LocalSwarm::SendSeederControl(const std::string& members) {
  if (!SeederRunning()) throw std::logic_error("the seeder is not running");
  // The number keeps rising across seeder restarts, so a confirmation matches one message only.
  int seq = ++controlSeq_;
  std::string control = content_.path() + "/seeder-control.json";
  WriteFile(control + ".tmp", "{\"seq\": " + std::to_string(seq) + ", " + members + "}");
  // The rename swaps in a complete file, so the seeder cannot read a half-written message.
  if (std::rename((control + ".tmp").c_str(), control.c_str()) != 0)
    throw std::runtime_error("cannot write the seeder's control file");
  // The seeder confirms every change, so it holds once this returns.
  std::vector<std::string> lines;
  const std::string applied = "APPLIED " + std::to_string(seq);
  std::string line;
  // Lines before the confirmation are the answer, such as a report. ReadLine failing means that
  // the output ended, and waiting longer would be pointless.
  while (seeder_->ReadLine(line)) {
    if (line == applied) return lines;
    lines.push_back(line);
  }
  throw std::runtime_error("the seeder ended before confirming its control message");
}

void LocalSwarm::StartCorruptSeeder(const std::string& pieces, const std::string& host) {
  // While one runs, a second call changes nothing, even with other pieces or another host; stop it
  // first. A later start asks for the earlier port again.
  if (CorruptSeederRunning()) return;
  int port = corruptPort_;
  corrupt_ = StartSeederProcess({"--corrupt", "--corrupt-pieces", pieces, "--host", host}, port);
  corruptPort_ = port;
}

void LocalSwarm::StopCorruptSeeder() {
  if (corrupt_) corrupt_->Stop();
  corrupt_.reset();
}

}  // namespace qvtest
