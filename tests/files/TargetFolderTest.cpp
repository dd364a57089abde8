// What a held target folder tells of the paths the torrent session names: a
// file below its private mount is told as the part below the folder, so the
// clients never see the mount's name; any other path is told as it is.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/TargetFolder.h"
#include "platform/WinError.h"
#include "tests/support/TempDir.h"

namespace {

// A private mount that is the folder itself: its name has the same form as
// the kernel's, and it needs no right to mount.
class FolderAsItsMount : public platform::FolderMounts {
public:
    uint32_t MountPrivately(int folder, platform::Descriptor& mount) override
    {
        mount = platform::Descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        return mount.Valid() ? platform::kErrorSuccess : platform::kErrorInvalidHandle;
    }
};

TEST(TargetFolderTest, SessionPathsAreToldBelowTheFolder)
{
    qvtest::TempDir root{"qv-target"};
    const std::string game = root / "game";
    std::filesystem::create_directories(game);
    FolderAsItsMount mounts;
    platform::ScopedSeam<platform::FolderMounts> seam(mounts);
    uint32_t error = platform::kErrorSuccess;
    std::shared_ptr<platform::TargetFolder> held = platform::TargetFolder::Hold(game, false, error);
    ASSERT_TRUE(held) << error;
    ASSERT_EQ(held->Pin(), platform::kErrorSuccess);
    const std::string session = held->SessionPath();
    ASSERT_EQ(session.rfind("/proc/self/fd/", 0), 0u) << session;

    struct Row {
        std::string named;
        std::string told;
    };
    const Row rows[] = {
        {session + "/data/pack.bin", "data/pack.bin"},
        {session + "//data/pack.bin", "data/pack.bin"},
        // Another descriptor whose number starts with the mount's.
        {session + "7/data/pack.bin", session + "7/data/pack.bin"},
        {game + "/data/pack.bin", game + "/data/pack.bin"},
        {"data/pack.bin", "data/pack.bin"},
    };
    for (const Row& row : rows) EXPECT_EQ(held->BelowSession(row.named), row.told) << row.named;

    // A folder used by name: its paths are its own.
    const platform::TargetFolder byName(game);
    EXPECT_EQ(byName.BelowSession(game + "/data/pack.bin"), "data/pack.bin");
}

}  // namespace
