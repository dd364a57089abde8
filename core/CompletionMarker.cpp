/*
 * Derives a marker's path and expected content from the torrent name and compares that content
 * with the file on disk. Nothing is written here.
 */
#include "core/CompletionMarker.h"

#include "BuildSettings.h"
#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/MD5.h"
#include "core/TextUtils.h"

std::string GetDCSFileBelowRoot(const std::string& torrentName)
{
    return JoinPath(torrentName, Constants::kCompletionMarkerFileName);
}

std::string GetDCSFilePath(const std::string& root, const std::string& torrentName)
{
    return JoinPath(root, GetDCSFileBelowRoot(torrentName));
}

std::string CompletionMarkerContent(const std::string& torrentName)
{
    // The name is lower-cased before the salt is added, so spellings differing only in letter case
    // share one content.
    return MD5().Hash(ToLower(torrentName) + BuildSettings::kMarkerSalt);
}

bool CheckDCSFile(const std::string& root, const std::string& name)
{
    const std::string path = GetDCSFilePath(root, name);
    LOG_INFO << "* Checking DCS file: " << path;
    if (!FileExists(path)) return false;
    File file;
    if (!file.Open(path, File::kRead)) return false;
    std::string content;
    // A marker cut short reads as a shorter string and fails the comparison.
    file >> content;
    return content == CompletionMarkerContent(name);
}
