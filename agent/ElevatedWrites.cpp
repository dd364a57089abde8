#include "agent/ElevatedWrites.h"

#include "agent/AgentFlags.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

bool HoldsTheGame(const std::string& folder)
{
    return !folder.empty() && platform::Files().GetAttributes(JoinPath(folder, Constants::kGameExecutable), nullptr) !=
                                  platform::kInvalidFileAttributes;
}

// The installed game's folder, or the folder in it that holds its executable:
// the only folders not the user's own that the launcher has updated.
bool IsTheGamesFolder(std::string folder)
{
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (HoldsTheGame(folder)) return true;
    const std::string executable = Constants::kGameExecutable;
    const std::string executableFolder = executable.substr(0, executable.find('\\'));
    const size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos || ToLower(folder.substr(cut + 1)) != ToLower(executableFolder)) return false;
    return HoldsTheGame(folder.substr(0, cut));
}

lt::error_code RefusalOf(uint32_t error)
{
    using boost::system::errc::make_error_code;
    namespace errc = boost::system::errc;
    switch (error) {
    case platform::kErrorCantResolveFilename: return make_error_code(errc::too_many_symbolic_link_levels);
    case platform::kErrorInvalidName: return make_error_code(errc::invalid_argument);
    case platform::kErrorDirectory: return make_error_code(errc::not_a_directory);
    default: return make_error_code(errc::permission_denied);
    }
}

}  // namespace

lt::error_code ElevatedWriteRefusal(const char* context, const std::string& targetPath,
                                    const std::vector<std::string>& files)
{
    if (!AgentFlags::isAdmin) return lt::error_code();
    std::string where = targetPath;
    uint32_t error = platform::Files().CheckPrivateFolder(targetPath);
    for (size_t i = 0; error == platform::kErrorSuccess && i < files.size(); ++i) {
        error = platform::Files().CheckPrivateBelow(targetPath, files[i]);
        if (error != platform::kErrorSuccess) where = JoinPath(targetPath, files[i]);
    }
    if (error == platform::kErrorSuccess) {
        // Written as root and then handed to the user: into the user's own
        // folders, and into the game's, never into any other of root's.
        if (platform::Files().CheckUsersOwnFolder(targetPath) == platform::kErrorSuccess || IsTheGamesFolder(targetPath))
            return lt::error_code();
        const lt::error_code refused = RefusalOf(platform::kErrorAccessDenied);
        LOG_WARNING << context << " refused: neither the user's folder nor the game's: "
                    << LoggedText(targetPath, kLoggedPathBound);
        return refused;
    }
    const lt::error_code refused = RefusalOf(error);
    LOG_WARNING << context << " refused: not written elevated: " << LoggedText(where, kLoggedPathBound) << ": "
                << refused.message();
    return refused;
}
