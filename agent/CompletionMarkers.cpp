/*
 * Writes and removes the file that marks a finished torrent. CreateDCSFile first runs
 * SetFolderTreeFullAccess over the torrent's files and their folders, and goes on to the marker
 * only if every entry was handled. The file operations take the target folder and a path below it;
 * the joined Windows path serves the log lines. Failures are passed up as a path with a Windows
 * error number.
 */
#include "agent/CompletionMarkers.h"

#include <set>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

namespace {

// The bytes of the marker: its content as one length-prefixed string.
std::string MarkerBytes(const std::string& torrentName)
{
    MemoryFile bytes(0);
    bytes << CompletionMarkerContent(torrentName);
    // The size is passed along because the length prefix is binary and may hold zero bytes, at
    // which a plain C string would end.
    return std::string(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
}

// Each folder on the way to each file, then the file, once, in that order.
std::vector<std::string> TreeEntries(const std::vector<std::string>& files)
{
    // For a\b\f.bin and a\b\g.bin the result is a, a\b, a\b\f.bin, a\b\g.bin. The set drops
    // repeats, while the vector keeps the order, so a folder comes before what lies in it.
    std::vector<std::string> entries;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        // Either separator ends a folder name. The search resumes at + 1, or it would find the
        // same separator forever.
        for (size_t at = file.find_first_of("\\/"); at != std::string::npos; at = file.find_first_of("\\/", at + 1)) {
            const std::string folder = file.substr(0, at);
            if (seen.insert(folder).second) entries.push_back(folder);
        }
        if (seen.insert(file).second) entries.push_back(file);
    }
    return entries;
}

}  // namespace

bool CreateDCSFile(const platform::TargetFolder& targetFolder, const std::string& torrentName,
                   const std::vector<std::string>& files, FileFault* fault)
{
    // The marker vouches for the content: all of it reaches the disk first.
    const Tools::FolderTreeAccess tree = Tools::SetFolderTreeFullAccess(targetFolder, files);
    const std::string path = GetDCSFilePath(platform::FromNative(targetFolder.Path()), torrentName);
    if (!tree.AllHandled()) {
        LOG_ERROR << "* DCS file not created: " << LoggedText(path, kLoggedPathBound) << ": "
                  << LoggedText(tree.failedEntry, kLoggedPathBound) << " not handled, error " << tree.error;
        if (fault) *fault = {tree.failedEntry, tree.error};
        return false;
    }
    LOG_INFO << "* Create DCS file: " << LoggedText(path, kLoggedPathBound);
    const uint32_t error =
        platform::Files().WriteFileBelow(targetFolder.Below(), GetDCSFileBelowRoot(torrentName), MarkerBytes(torrentName));
    // On success fault is left as it was, so a caller must go by the return value.
    if (error != platform::kErrorSuccess && fault) *fault = {GetDCSFileBelowRoot(torrentName), error};
    return error == platform::kErrorSuccess;
}

bool RemoveDCSFile(const platform::TargetFolder& targetFolder, const std::string& torrentName)
{
    LOG_INFO << "* Remove DCS file: "
             << LoggedText(GetDCSFilePath(platform::FromNative(targetFolder.Path()), torrentName), kLoggedPathBound);
    const uint32_t error = platform::Files().DeleteFileBelow(targetFolder.Below(), GetDCSFileBelowRoot(torrentName));
    // A marker or folder that is already gone counts as removed, so a repeated call also succeeds.
    return error == platform::kErrorSuccess || error == platform::kErrorFileNotFound ||
           error == platform::kErrorPathNotFound;
}

namespace Tools {

FolderTreeAccess SetFolderTreeFullAccess(const platform::TargetFolder& folder, const std::vector<std::string>& files)
{
    const std::vector<std::string> entries = TreeEntries(files);
    FolderTreeAccess access;
    // An empty file list gives 0 of 0, which AllHandled accepts.
    access.collected = static_cast<int32_t>(entries.size());
    for (const std::string& entry : entries) {
        const uint32_t error = platform::Files().ApplySecurityBelow(folder.Below(), entry, true);
        if (error == platform::kErrorSuccess) {
            ++access.processed;
        } else if (access.failedEntry.empty()) {
            // The loop goes on after a failure, so the remaining entries still get their security,
            // but only the first failure is kept. If the second and fourth of five entries fail,
            // processed is 3, collected is 5 and failedEntry names the second.
            access.failedEntry = entry;
            access.error = error;
        }
    }
    LOG_INFO << "Tools::SetFolderTreeFullAccess: " << LoggedText(platform::FromNative(folder.Path()), kLoggedPathBound)
             << ", processed: " << access.processed << "/" << access.collected;
    return access;
}

}  // namespace Tools
