/*
 * Sets up a small swarm for a test: the constructor starts a local server, runs the content
 * generator with that server's tracker address and reads the manifest it leaves into a list of
 * torrents. The other calls pick from that list by kind, to seed a torrent or to copy its content.
 * At most one seeder process is held at a time, started on demand and ended by StopSeeder, at the
 * latest in the destructor.
 */
#include "tests/torrent/TestSwarm.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/Json.h"

namespace qvtorrent {

namespace {
constexpr char kSystemPython[] = "/usr/bin/python3";
}

std::string ToolsFolder()
{
    const char* source = std::getenv("QV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tools/update_server";
}

TestSwarm::TestSwarm(const std::vector<std::string>& extraArgs)
{
    content_ = std::make_unique<qvtest::TempDir>("qv-swarm");
    const std::string out = content_->path() + "/content";
    std::filesystem::create_directories(out + "/www");
    // The server comes before the generator, which needs its address for --tracker, and after the
    // www folder it is given.
    server_ = std::make_unique<qvtest::LocalUpdateServer>(out + "/www");

    std::vector<std::string> argv = {kSystemPython, ToolsFolder() + "/make_content.py", "--out", out,
                                     "--tracker", server_->Url("/announce")};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    {
        qvtest::ChildProcess generator(argv);
        generator.CloseOutput();
        int status = generator.Wait();
        // An end by a signal counts as failure too; WEXITSTATUS means something only after
        // WIFEXITED.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("make_content.py failed");
    }
    manifest_ = out + "/content.json";
    qvtest::JsonValue manifest = qvtest::JsonValue::Parse(qvtest::ReadFile(manifest_));
    for (const auto& [kind, t] : manifest["torrents"].AsObject()) {
        SwarmTorrent torrent;
        torrent.kind = kind;
        torrent.urlPath = t.GetString("url_path");
        torrent.name = t.GetString("name");
        torrent.infoHash = t.GetString("info_hash");
        torrent.seedPath = t.GetString("save_path");
        torrent.pieceSize = t.GetInt("piece_size");
        torrent.numPieces = static_cast<int32_t>(t.GetInt("num_pieces"));
        torrent.totalSize = t.GetInt("total_size");
        for (const qvtest::JsonValue& f : t["files"].AsArray())
            torrent.files.push_back({f.GetString("path"), f.GetInt("size")});
        torrents_.push_back(torrent);
    }
}

TestSwarm::~TestSwarm() { StopSeeder(); }

// The reference points into torrents_, which is filled only in the constructor, so it holds as
// long as the swarm does. An unknown kind throws.
const SwarmTorrent& TestSwarm::Torrent(const std::string& kind) const
{
    for (const SwarmTorrent& t : torrents_)
        if (t.kind == kind) return t;
    throw std::runtime_error("no torrent of kind " + kind);
}

void TestSwarm::StartSeeder(const std::vector<std::string>& kinds, const std::string& corruptPieces,
                            const std::vector<std::string>& extraArgs)
{
    StopSeeder();
    std::vector<std::string> argv = {kSystemPython, ToolsFolder() + "/seeder.py", "--manifest", manifest_};
    // The kinds "data" and "game" become --only data --only game; an empty list adds no --only at
    // all.
    for (const std::string& kind : kinds) {
        argv.push_back("--only");
        argv.push_back(kind);
    }
    if (!corruptPieces.empty()) {
        argv.push_back("--corrupt");
        argv.push_back("--corrupt-pieces");
        argv.push_back(corruptPieces);
    }
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // Stored before the wait, so that StopSeeder can still end the process if the wait throws.
    seeder_ = std::make_unique<qvtest::ChildProcess>(argv);
    seeder_->WaitForLine("READY ");
}

void TestSwarm::StopSeeder()
{
    if (!seeder_) return;
    seeder_->Stop();
    seeder_.reset();
}

void TestSwarm::CopyContent(const std::string& kind, const std::string& savePath) const
{
    const SwarmTorrent& t = Torrent(kind);
    std::filesystem::create_directories(savePath);
    // Files already there under the same path are overwritten; others in the target stay.
    std::filesystem::copy(t.seedPath + "/" + t.name, savePath + "/" + t.name,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace qvtorrent
