// A returning player's install damaged while the agent goes on running in the
// background, as it does once the launcher has started the game: the next
// start of the launcher repairs the pack before it offers Play, every time,
// to the byte and to its size (bytes appended, or an older, longer pack left
// where the torrent's file is now shorter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/support/TempDir.h"

namespace launchertest {
namespace {

constexpr int kZeroRounds = 5;
constexpr int64_t kDamage = 64 << 10;

std::string StateLine(int state) { return "MainScreen::SetState: " + std::to_string(state); }

// Zeroes length bytes at offset in place, as a disk fault would: the file
// keeps its size and stays the one the agent has open.
bool ZeroBytes(const std::string& path, int64_t offset, int64_t length)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    file.seekp(offset);
    const std::string zeros(static_cast<size_t>(length), '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    file.flush();
    return static_cast<bool>(file);
}

// Bytes appended to the file, as a tool or a fault may leave them.
bool AppendBytes(const std::string& path, int64_t length)
{
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << std::string(static_cast<size_t>(length), 'a');
    file.flush();
    return static_cast<bool>(file);
}

// What an older version of the pack left: other bytes all along, and longer
// than the torrent's file is now.
bool BeAnOlderLongerPack(const std::string& path, int64_t extra)
{
    std::string bytes = qvtest::ReadFile(path);
    for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    bytes += std::string(static_cast<size_t>(extra), 'o');
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.flush();
    return static_cast<bool>(file);
}

// The state the launcher ended its road in: Play (15), an error, or -1 while
// it is still on the way.
int RoadEnd(const LauncherWorld& world)
{
    for (int state : world.States())
        if (state == 15 || state == 6 || state == 11 || state == 16 || state == 17) return state;
    return -1;
}

TEST(RepairWhileRunningE2E, APackDamagedWhileTheAgentRunsIsWholeBeforeEachPlay)
{
    LauncherWorld world("repair_while_running");
    world.MakeInstall();
    qvtest::LocalSwarm& swarm = world.StartServer();
    const std::string record = world.UseGameRecord();
    const qvtest::SwarmTorrent& data = swarm.Torrent("data");
    const qvtest::SwarmFile& largest = *std::max_element(
        data.files.begin(), data.files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    const std::string pack = world.InstallDir() + "/game/" + largest.path;
    const std::string seeded = qvtest::ReadFile(data.SeedFile(largest));
    ASSERT_GE(largest.size, 2 * kDamage);

    {
        auto launcher = world.StartLauncher();
        ASSERT_TRUE(world.WaitForLog(StateLine(15), 240));
        ASSERT_TRUE(world.PressPlay(record, launcher.get()));
        EXPECT_EQ(launcher->WaitForExit(), 0);
    }
    // The repairs need not be watched as they come.
    swarm.SetSeederUploadLimit(0);

    struct Damage {
        std::string name;
        std::function<bool()> apply;
    };
    std::vector<Damage> damages;
    // From the pack's first bytes to its last, a new place each round.
    for (int round = 0; round < kZeroRounds; ++round) {
        const int64_t offset = (largest.size - kDamage) * round / (kZeroRounds - 1);
        damages.push_back({"zeroes at " + std::to_string(offset), [&pack, offset] {
                               return ZeroBytes(pack, offset, kDamage);
                           }});
    }
    damages.push_back({"4 KiB appended", [&pack] { return AppendBytes(pack, 4 << 10); }});
    damages.push_back({"an older, longer pack", [&pack] { return BeAnOlderLongerPack(pack, kDamage); }});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_TRUE(world.WaitForGameEnd());
        const std::vector<pid_t> agents = world.Agent().InstalledAgents();
        ASSERT_FALSE(agents.empty()) << "the agent left with the game";
        ASSERT_TRUE(damage.apply());
        ASSERT_FALSE(qvtest::ReadFile(pack) == seeded) << damage.name << " changed nothing";
        // Each round's log holds that round alone.
        std::remove(world.LauncherLog().c_str());
        std::remove(record.c_str());

        auto launcher = world.StartLauncher();
        ASSERT_TRUE(agenttest::WaitFor([&] {
            world.ShootNewStates();
            return RoadEnd(world) >= 0;
        }, 240));
        ASSERT_EQ(RoadEnd(world), 15) << damage.name;
        EXPECT_EQ(qvtest::ReadFile(pack).size(), seeded.size()) << "Play offered on the pack with " << damage.name;
        EXPECT_TRUE(qvtest::ReadFile(pack) == seeded) << "Play offered on the pack with " << damage.name;
        ASSERT_TRUE(world.PressPlay(record, launcher.get()));
        EXPECT_EQ(launcher->WaitForExit(), 0);
        ASSERT_TRUE(agenttest::WaitFor([&] { return qvtest::FileExists(record); }, 120));
        EXPECT_NE(qvtest::ReadFile(record).find("valid=1"), std::string::npos);
        // The agent that ran when the pack was damaged did the repair.
        const std::vector<pid_t> now = world.Agent().InstalledAgents();
        EXPECT_TRUE(std::any_of(agents.begin(), agents.end(), [&](pid_t agent) {
            return std::find(now.begin(), now.end(), agent) != now.end();
        })) << "another agent served the launcher";
    }
}

}  // namespace
}  // namespace launchertest
