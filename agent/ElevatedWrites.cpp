#include "agent/ElevatedWrites.h"

#include "agent/AgentFlags.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

namespace {

// The game's executable, or whatever stands at its name, below a folder;
// no link is followed on the way.
bool Holds(const std::string& folder, const std::string& relative)
{
    return platform::Files().GetAttributesBelow(folder, relative, nullptr) != platform::kInvalidFileAttributes;
}

// The installed game's folder, or the folder in it that holds its executable:
// the only folders not the user's own that the launcher has updated.
bool IsTheGamesFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string executable = Constants::kGameExecutable;
    if (Holds(folder, executable)) return true;
    const size_t inner = executable.find('\\');
    const size_t cut = folder.rfind('/');
    if (inner == std::string::npos || cut == std::string::npos) return false;
    const std::string name = folder.substr(cut + 1);
    if (ToLower(name) != ToLower(executable.substr(0, inner))) return false;
    // Seen from the folder above, under the name the target has.
    return Holds(cut == 0 ? "/" : folder.substr(0, cut), name + executable.substr(inner));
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

lt::error_code ElevatedWriteRefusal(const char* context, const std::string& savePath,
                                    const std::vector<std::string>& files)
{
    if (!AgentFlags::isAdmin) return lt::error_code();
    // Logged in the form the peer's target has.
    std::string where = platform::FromNative(savePath);
    uint32_t error = platform::Files().CheckPrivateFolder(savePath);
    for (size_t i = 0; error == platform::kErrorSuccess && i < files.size(); ++i) {
        error = platform::Files().CheckPrivateBelow(savePath, files[i]);
        if (error != platform::kErrorSuccess) where = JoinPath(where, files[i]);
    }
    if (error == platform::kErrorSuccess) {
        // Written as root and then handed to the user: into the user's own
        // folders, and into the game's, never into any other of root's.
        if (platform::Files().CheckUsersOwnFolder(savePath) == platform::kErrorSuccess || IsTheGamesFolder(savePath))
            return lt::error_code();
        const lt::error_code refused = RefusalOf(platform::kErrorAccessDenied);
        LOG_WARNING << context << " refused: neither the user's folder nor the game's: "
                    << LoggedText(where, kLoggedPathBound);
        return refused;
    }
    const lt::error_code refused = RefusalOf(error);
    LOG_WARNING << context << " refused: not written elevated: " << LoggedText(where, kLoggedPathBound) << ": "
                << refused.message();
    return refused;
}
