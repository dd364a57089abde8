#include "agent/CompletionMarkers.h"

#include <boost/filesystem.hpp>
#include <vector>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

bool CreateDCSFile(const std::string& targetFolder, const std::string& torrentName)
{
    Tools::SetFolderTreeFullAccess(targetFolder);
    const std::string path = GetDCSFilePath(targetFolder, torrentName);
    LOG_INFO << "* Create DCS file: " << path;
    File file;
    if (!file.Open(path, File::kWriteNew)) return false;
    file << CompletionMarkerContent(torrentName);
    file.Close();
    ApplyFileSecurity(path);
    return true;
}

bool RemoveDCSFile(const std::string& targetFolder, const std::string& torrentName)
{
    const std::string path = GetDCSFilePath(targetFolder, torrentName);
    LOG_INFO << "* Remove DCS file: " << path;
    if (!FileExists(path)) return true;
    return platform::Files().DeleteFile(path) == platform::kErrorSuccess;
}

namespace Tools {

void SetFolderTreeFullAccess(const std::string& folder)
{
    namespace fs = boost::filesystem;
    const fs::path root = platform::ToNative(folder);
    std::vector<std::string> collected;
    boost::system::error_code ec;
    const fs::file_status status = fs::symlink_status(root, ec);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        collected.push_back(folder);
        if (fs::is_directory(status)) {
            for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
                if (fs::is_symlink(it->symlink_status())) continue;
                collected.push_back(platform::FromNative(it->path().string()));
            }
        }
    }
    int32_t processed = 0;
    for (const std::string& path : collected)
        if (ApplyFileSecurity(path)) ++processed;
    LOG_INFO << "Tools::SetFolderTreeFullAccess: " << folder << ", processed: " << processed << "/"
             << static_cast<int32_t>(collected.size());
}

}  // namespace Tools
