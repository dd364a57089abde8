#pragma once
// Folder enumeration, joining of path pieces and small file tests. Paths are in
// the Windows form; entries come in name order, as the system lists them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

class Directory {
public:
    enum EntryType : int32_t {
        kFile = 0,
        kFolder = 1,
        kError = 2,
    };

    // Logs when the path's attributes cannot be read; valid when it is a folder.
    explicit Directory(const std::string& path);

    bool IsValid() const { return valid_; }
    const std::string& GetPath() const { return path_; }

    // Starts (again) at the first entry other than "." and "..".
    bool FindFirstEntry();
    bool FindNextEntry();
    std::string GetEntryName() const;
    int32_t GetEntryType() const;

private:
    bool valid_ = false;
    std::string path_;
    bool searching_ = false;
    std::vector<platform::FolderEntry> entries_;
    size_t next_ = 0;
    platform::FolderEntry current_;
};

// a and b with one backslash between them (none added when either side has it).
std::string JoinPath(const std::string& a, const std::string& b);

// True for an existing file (not a folder).
bool FileExists(const std::string& path);

// The file's size; 0 when it cannot be read.
uint64_t GetFileLength(const std::string& path);

// The program's own folder with a trailing backslash; "" when it cannot be told.
std::string GetExeFolder();

// Appends to out every file below folder whose name ends with ending, in listing
// order; folders are entered when recurse is set, each folder once even when
// links lead to it again.
void ListFilesRecursive(const std::string& folder, const std::string& ending, std::vector<std::string>& out,
                        bool recurse);
