#include "agent/CompletionMarkers.h"

#include <set>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

// The bytes of the marker: its content as one length-prefixed string.
std::string MarkerBytes(const std::string& torrentName)
{
    MemoryFile bytes(0);
    bytes << CompletionMarkerContent(torrentName);
    return std::string(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
}

// Each folder on the way to each file, then the file, once, in that order.
std::vector<std::string> TreeEntries(const std::vector<std::string>& files)
{
    std::vector<std::string> entries;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        for (size_t at = file.find_first_of("\\/"); at != std::string::npos; at = file.find_first_of("\\/", at + 1)) {
            const std::string folder = file.substr(0, at);
            if (seen.insert(folder).second) entries.push_back(folder);
        }
        if (seen.insert(file).second) entries.push_back(file);
    }
    return entries;
}

}  // namespace

bool CreateDCSFile(const std::string& targetFolder, const std::string& torrentName,
                   const std::vector<std::string>& files)
{
    // The marker vouches for the content: the content reaches the disk first.
    Tools::SetFolderTreeFullAccess(targetFolder, files);
    const std::string path = GetDCSFilePath(targetFolder, torrentName);
    LOG_INFO << "* Create DCS file: " << LoggedText(path, kLoggedPathBound);
    const uint32_t error = platform::Files().WriteFileBelow(
        targetFolder, JoinPath(torrentName, Constants::kCompletionMarkerFileName), MarkerBytes(torrentName));
    return error == platform::kErrorSuccess;
}

bool RemoveDCSFile(const std::string& targetFolder, const std::string& torrentName)
{
    const std::string path = GetDCSFilePath(targetFolder, torrentName);
    LOG_INFO << "* Remove DCS file: " << LoggedText(path, kLoggedPathBound);
    if (!FileExists(path)) return true;
    return platform::Files().DeleteFile(path) == platform::kErrorSuccess;
}

namespace Tools {

void SetFolderTreeFullAccess(const std::string& folder, const std::vector<std::string>& files)
{
    const std::vector<std::string> entries = TreeEntries(files);
    int32_t processed = 0;
    for (const std::string& entry : entries)
        if (platform::Files().ApplySecurityBelow(folder, entry, true) == platform::kErrorSuccess) ++processed;
    LOG_INFO << "Tools::SetFolderTreeFullAccess: " << LoggedText(folder, kLoggedPathBound)
             << ", processed: " << processed << "/" << static_cast<int32_t>(entries.size());
}

}  // namespace Tools
