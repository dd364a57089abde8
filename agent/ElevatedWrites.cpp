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
// the only folders not the user's own that the launcher has updated. Looked
// at in the folder held, under the name the target has.
bool IsTheGamesFolder(const platform::TargetFolder& target)
{
    std::string folder = target.Path();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string executable = Constants::kGameExecutable;
    if (Holds(target.Below(), executable)) return true;
    const size_t inner = executable.find('\\');
    const size_t cut = folder.rfind('/');
    if (inner == std::string::npos || cut == std::string::npos) return false;
    const std::string name = folder.substr(cut + 1);
    if (ToLower(name) != ToLower(executable.substr(0, inner))) return false;
    if (target.IsHeld()) return Holds(target.Below(), executable.substr(inner + 1));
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
    case platform::kErrorPrivilegeNotHeld: return make_error_code(errc::operation_not_permitted);
    default: return make_error_code(errc::permission_denied);
    }
}

}  // namespace

lt::error_code ElevatedWriteRefusal(const char* context, const platform::TargetFolder& target,
                                    const std::vector<std::string>& files)
{
    if (!AgentFlags::isAdmin) return lt::error_code();
    // Logged in the form the peer's target has.
    std::string where = platform::FromNative(target.Path());
    // The way to the name, then that the name still leads to the folder held:
    // what the walk judged is the folder every write goes to.
    uint32_t error = platform::Files().CheckPrivateFolder(target.Path());
    if (error == platform::kErrorSuccess) error = target.CheckHeld();
    for (size_t i = 0; error == platform::kErrorSuccess && i < files.size(); ++i) {
        error = platform::Files().CheckPrivateBelow(target.Below(), files[i]);
        if (error != platform::kErrorSuccess) where = JoinPath(where, files[i]);
    }
    if (error == platform::kErrorSuccess) {
        // Written as root and then handed to the user: into the user's own
        // folders, and into the game's, never into any other of root's.
        if (platform::Files().CheckUsersOwnFolder(target.Below()) == platform::kErrorSuccess ||
            IsTheGamesFolder(target))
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

std::shared_ptr<platform::TargetFolder> ElevatedTarget(const char* context, const std::string& savePath,
                                                       const std::vector<std::string>& files,
                                                       lt::error_code& refused)
{
    refused.clear();
    if (!AgentFlags::isAdmin) return std::make_shared<platform::TargetFolder>(savePath);
    // Judged as it is named first: a target refused is not made.
    refused = ElevatedWriteRefusal(context, platform::TargetFolder(savePath), files);
    if (refused) return nullptr;
    uint32_t error = platform::kErrorSuccess;
    std::shared_ptr<platform::TargetFolder> target = platform::TargetFolder::Hold(savePath, true, error);
    if (!target) {
        refused = RefusalOf(error);
        LOG_WARNING << context << " refused: not written elevated: "
                    << LoggedText(platform::FromNative(savePath), kLoggedPathBound) << ": " << refused.message();
        return nullptr;
    }
    refused = ElevatedWriteRefusal(context, *target, files);
    if (refused) return nullptr;
    // Without its own mount the session would write by name: not at all then.
    error = target->Pin();
    if (error != platform::kErrorSuccess) {
        refused = RefusalOf(error);
        LOG_WARNING << context << " refused: the target cannot be held for the session: "
                    << LoggedText(platform::FromNative(savePath), kLoggedPathBound) << ": error " << error;
        return nullptr;
    }
    return target;
}
