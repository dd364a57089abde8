#include "agent/ElevatedWrites.h"

#include "agent/AgentFlags.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

constexpr size_t kLoggedPathBytes = 160;

// A path a peer chose, short enough for one log line: control bytes shown as
// '?', and a longer one cut, with the length it had.
std::string ShortPeerText(const std::string& text)
{
    std::string shown = text.substr(0, kLoggedPathBytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (text.size() > kLoggedPathBytes) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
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
    if (error == platform::kErrorSuccess) return lt::error_code();
    const lt::error_code refused = RefusalOf(error);
    LOG_WARNING << context << " refused: not written elevated: " << ShortPeerText(where) << ": " << refused.message();
    return refused;
}
