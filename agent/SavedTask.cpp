/*
 * Stores the agent's download list in a file and reads it back. Write encodes the list in memory,
 * puts the bytes into a new file beside the old one and renames it into place. Read loads the file
 * whole, checks its version and decodes entries until the count is reached or the data ends.
 */
#include "agent/SavedTask.h"

#include "core/BaseFile.h"
#include "core/Log.h"
#include "platform/FileSystem.h"
#include "core/Win32Error.h"

SavedTask::SavedTask(const TorrentManager::Item& item)
    : url(item.url), targetpath(item.targetPath), id(item.id), download_enabled(item.IsDownloadEnabled())
{
}

SavedTask::SavedTask(std::string url_, std::string targetpath_, int64_t id_, bool downloadEnabled)
    : url(std::move(url_)), targetpath(std::move(targetpath_)), id(id_), download_enabled(downloadEnabled)
{
}

BaseFile& operator<<(BaseFile& file, const SavedTask& task)
{
    // The reading operator below takes the fields in this same order; a change here needs the same
    // change there and a new kVersion.
    return file << task.url << task.targetpath << task.id << task.download_enabled;
}

BaseFile& operator>>(BaseFile& file, SavedTask& task)
{
    return file >> task.url >> task.targetpath >> task.id >> task.download_enabled;
}

namespace TaskListFile {

std::string Encode(const std::vector<SavedTask>& tasks)
{
    MemoryFile memory;
    memory.Open();
    // An empty list is six bytes: four of version, two of count.
    memory << kVersion << static_cast<uint16_t>(tasks.size());
    for (const SavedTask& task : tasks) memory << task;
    return std::string(memory.GetData() ? memory.GetData() : "", static_cast<size_t>(memory.GetSize()));
}

bool Write(const std::string& path, const std::vector<SavedTask>& tasks)
{
    const std::string fresh = path + ".new";
    if (!WriteWholeFile(fresh, Encode(tasks))) return false;
    if (uint32_t error = platform::Files().MoveFile(fresh, path, true)) {
        LOG_ERROR << "Cannot replace " << path << " " << Win32Error(error);
        platform::Files().DeleteFile(fresh);
        return false;
    }
    // The security came with the file, given on it before the rename.
    return true;
}

ReadResult Read(const std::string& path, std::vector<SavedTask>& tasks)
{
    // Emptied first, so a missing file or another version leaves no old entries behind.
    tasks.clear();
    File file;
    if (!file.Open(path, File::kRead)) return ReadResult::kMissing;
    // The list is small: read it whole and decode it from memory, where a read
    // past the end is flagged.
    MemoryFile memory;
    memory.Open();
    memory.ReadFrom(file, file.GetSize());
    file.Close();
    memory.Seek(0, BaseFile::kFromStart);

    int32_t version = 0;
    memory >> version;
    // A file too short to hold the version ends here as well.
    if (memory.HasReadError() || version != kVersion) return ReadResult::kOtherVersion;
    uint16_t count = 0;
    memory >> count;
    for (uint16_t i = 0; i < count && !memory.HasReadError(); ++i) {
        SavedTask task;
        memory >> task;
        // Only whole entries are kept: with a count of 3 and the third cut short, two are
        // returned, still as kRead.
        if (memory.HasReadError()) break;
        tasks.push_back(std::move(task));
    }
    return ReadResult::kRead;
}

}  // namespace TaskListFile
