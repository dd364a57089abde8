#pragma once
// The task list ".tasks" in the agent's storage folder: the downloads to
// re-add at the next start. All integers little-endian:
//     version int32 (1), count uint16, then per entry
//     url string, targetpath string, id int64, download_enabled 1 byte
// (strings with a 16-bit byte count).
#include <cstdint>
#include <string>
#include <vector>

#include "agent/TorrentManager.h"

class BaseFile;

struct SavedTask {
    SavedTask() = default;
    explicit SavedTask(const TorrentManager::Item& item);
    SavedTask(std::string url, std::string targetpath, int64_t id, bool downloadEnabled);

    std::string url;
    std::string targetpath;
    int64_t id = 0;
    bool download_enabled = false;

    bool operator==(const SavedTask& o) const
    {
        return url == o.url && targetpath == o.targetpath && id == o.id && download_enabled == o.download_enabled;
    }
};

BaseFile& operator<<(BaseFile& file, const SavedTask& task);
BaseFile& operator>>(BaseFile& file, SavedTask& task);

namespace TaskListFile {

constexpr int32_t kVersion = 1;

// The whole list as stored.
std::string Encode(const std::vector<SavedTask>& tasks);

// Writes the list to a new file beside path and renames it over path, so a
// list is always either the old one or the complete new one, then gives it
// the programs' file security. False when the new file could not be written.
bool Write(const std::string& path, const std::vector<SavedTask>& tasks);

enum class ReadResult {
    kMissing,       // no file, or it does not open
    kRead,          // version 1: tasks holds the entries
    kOtherVersion,  // an unknown version: nothing read
};
// Reads the list; a list cut short keeps the entries that were whole.
ReadResult Read(const std::string& path, std::vector<SavedTask>& tasks);

}  // namespace TaskListFile
