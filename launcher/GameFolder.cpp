/*
 * Tries up to three places for the game folder and accepts one only when the game's executable
 * exists there. The first candidate comes from the InstallDir key, then the launcher's own folder
 * replaces it, then the remembered value. The same test is repeated after each replacement, so an
 * outdated registry entry is passed over and never returned.
 */
#include "launcher/GameFolder.h"

#include "core/Directory.h"
#include "core/Log.h"
#include "launcher/RegistryKey.h"
#include "platform/FileSystem.h"

namespace {

constexpr char kGameDirValue[] = "GameDir";
constexpr char kInstallDirKey[] = "\\InstallDir";

std::string OwnFolder()
{
    std::string folder = GetExeFolder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

}  // namespace

bool GameFileExists(const std::string& folder, const std::string& relative)
{
    if (folder.empty()) return false;
    return platform::Files().GetAttributes(JoinPath(folder, relative), nullptr) != platform::kInvalidFileAttributes;
}

namespace Tools {

std::string GetGameFolder(const std::string& title, const std::string& gameExecutable)
{
    const std::string keyPath = RegistryKey::GameKeyPath(title);
    std::string result;

    {
        RegistryKey installDir = RegistryKey::OpenForReading(keyPath + kInstallDirKey);
        if (installDir.IsOpen() && !installDir.ReadString("", result)) result.clear();
        LOG_INFO << "Tools::GetGameFolder: resolved folder from InstallDir key: " << result;
    }
    const bool fromInstallDir = GameFileExists(result, gameExecutable);
    if (!fromInstallDir) {
        result = OwnFolder();
        LOG_INFO << "Tools::GetGameFolder: resolved folder from launch dir: " << result;
    }

    // Opened even when the folder is already found, because the result is stored through this key
    // below.
    RegistryKey key = RegistryKey::OpenOrCreate(keyPath);
    std::string remembered;
    if (!GameFileExists(result, gameExecutable) && key.IsOpen() && key.ReadString(kGameDirValue, remembered)) {
        result = remembered;
        LOG_INFO << "Tools::GetGameFolder: resolved folder from GameDir key: " << result;
    }

    if (!GameFileExists(result, gameExecutable)) return std::string();
    // remembered is filled only when both earlier places failed. A folder taken from it is
    // therefore not written back, while one found earlier is written at each start.
    if (key.IsOpen() && result != remembered && key.WriteString(kGameDirValue, result))
        LOG_INFO << "Tools::GetGameFolder: Game Folder resolved and stored to registry: " << result;
    return result;
}

}  // namespace Tools
