#pragma once
// Files and folders as the programs' Windows calls see them (CreateFile and its
// handle calls, GetFileAttributes, FindFirstFile, file times, the file security
// descriptor). Paths are in the Windows form (platform/Paths.h); results carry
// Windows error numbers. Share modes are not emulated: Linux has no mandatory
// locking, so two opens of one file never conflict here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Seam.h"

namespace platform {

using FileHandle = int;
constexpr FileHandle kNoFile = -1;

enum FileAccess : uint32_t {
    kGenericRead = 0x80000000u,
    kGenericWrite = 0x40000000u,
};

enum FileCreation : uint32_t {
    kCreateNew = 1,
    kCreateAlways = 2,
    kOpenExisting = 3,
    kOpenAlways = 4,
    kTruncateExisting = 5,
};

enum FileAttribute : uint32_t {
    kAttributeReadOnly = 0x1,
    kAttributeDirectory = 0x10,
    kAttributeNormal = 0x80,
    kInvalidFileAttributes = 0xFFFFFFFFu,
};

enum FileOrigin : uint32_t {
    kFileBegin = 0,
    kFileCurrent = 1,
    kFileEnd = 2,
};

struct FileOpenResult {
    FileHandle handle = kNoFile;
    uint32_t error = 0;
    bool created = false;  // the open made a new file
};

struct FileIoResult {
    uint32_t count = 0;
    uint32_t error = 0;
};

struct FilePositionResult {
    int64_t value = 0;
    uint32_t error = 0;
};

// Windows file times: 100-ns intervals since 1601-01-01 UTC.
struct FileTimes {
    uint64_t creation = 0;
    uint64_t lastAccess = 0;
    uint64_t lastWrite = 0;
};

struct FolderEntry {
    std::string name;
    uint32_t attributes = 0;
    uint64_t size = 0;
    FileTimes times;
};

struct FolderListing {
    std::vector<FolderEntry> entries;  // in name order, without "." and ".."
    uint32_t error = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // CreateFile. A file the call creates gets the programs' file security
    // (ApplyFileSecurity's form), or the default when that cannot be given.
    virtual FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) = 0;
    virtual FileIoResult Read(FileHandle handle, void* buffer, uint32_t count) = 0;
    virtual FileIoResult Write(FileHandle handle, const void* buffer, uint32_t count) = 0;
    // SetFilePointer: offset from the origin; the new position. A position
    // before the start fails (error 131) and leaves the position as it was.
    virtual FilePositionResult Seek(FileHandle handle, int64_t offset, uint32_t origin) = 0;
    virtual FilePositionResult GetSize(FileHandle handle) = 0;
    virtual uint32_t Close(FileHandle handle) = 0;

    // GetFileAttributes: kInvalidFileAttributes and the error when it fails.
    virtual uint32_t GetAttributes(const std::string& path, uint32_t* error) = 0;
    // FindFirstFile / FindNextFile over "folder\*.*", in name order: the
    // ordinal order of the names with ASCII letters upper-cased, as NTFS keeps
    // them (then plain byte order between names that differ only in case).
    virtual FolderListing ListFolder(const std::string& folder) = 0;
    virtual uint32_t GetTimes(const std::string& path, FileTimes* times) = 0;
    virtual uint32_t SetWriteTime(const std::string& path, uint64_t lastWrite) = 0;

    // The programs' file security for an existing file or folder: readable and
    // writable by the session user (its owner when the process runs as root),
    // read (and run, for folders and executables) for other accounts. The run
    // bit of an executable is kept.
    virtual uint32_t ApplySecurity(const std::string& path) = 0;
};

template <>
FileSystem& Seam<FileSystem>::Default();

inline FileSystem& Files() { return Seam<FileSystem>::Get(); }

// FolderListing's order of two names.
bool NameOrderLess(const std::string& a, const std::string& b);

// Windows file time of a Unix time.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace platform
