#pragma once
// Files and folders as the programs' Windows calls see them (CreateFile and its
// handle calls, GetFileAttributes, FindFirstFile, file times, the file security
// descriptor). Paths are in the Windows form (platform/Paths.h), resolved anew
// at each call, except the root folders of the calls below a root and the
// folders the private-folder checks judge: those are native paths, used as
// they are. Results carry Windows error numbers. Share modes are not emulated:
// Linux has no mandatory locking, so two opens of one file never conflict here.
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

// GetFileInformationByHandle's volume serial number and file index: the same
// pair for every path that reaches one file or folder, links followed.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator<(const FileIdentity& other) const
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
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
    // SetEndOfFile: the file ends at the handle's position, cut back or
    // lengthened to it.
    virtual uint32_t SetEndOfFile(FileHandle handle) = 0;
    // FlushFileBuffers: what was written reaches the disk (fsync); an error
    // here means the bytes may never get there.
    virtual uint32_t Flush(FileHandle handle) = 0;
    virtual uint32_t Close(FileHandle handle) = 0;

    // GetFileAttributes: kInvalidFileAttributes and the error when it fails.
    virtual uint32_t GetAttributes(const std::string& path, uint32_t* error) = 0;
    // FindFirstFile / FindNextFile over "folder\*.*", in name order: the
    // ordinal order of the names with ASCII letters upper-cased, as NTFS keeps
    // them (then plain byte order between names that differ only in case).
    virtual FolderListing ListFolder(const std::string& folder) = 0;
    virtual uint32_t GetTimes(const std::string& path, FileTimes* times) = 0;
    virtual uint32_t SetWriteTime(const std::string& path, uint64_t lastWrite) = 0;
    virtual uint32_t GetIdentity(const std::string& path, FileIdentity* identity) = 0;

    // CreateDirectory: 183 when something of that name exists, 3 when the
    // folder above is missing. The new folder belongs to the session user.
    virtual uint32_t CreateFolder(const std::string& path) = 0;
    // DeleteFile (5 for a folder) and RemoveDirectory (145 when not empty).
    virtual uint32_t DeleteFile(const std::string& path) = 0;
    virtual uint32_t RemoveFolder(const std::string& path) = 0;
    // MoveFileEx: a file or folder to a new name; an existing target is replaced
    // only when asked (else 183). Across file systems a file is copied and the
    // original removed.
    virtual uint32_t MoveFile(const std::string& from, const std::string& to, bool replaceExisting) = 0;
    // CopyFile: the bytes, the run bit and the last write time. The copy is
    // written beside the target and renamed over it, so that a running program
    // can be replaced and a failed copy never leaves half a file; 80 when the
    // target exists and failIfExists is set.
    virtual uint32_t CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;

    // The programs' file security for an existing file or folder: readable and
    // writable by the session user (its owner when the process runs as root),
    // read (and run, for folders and executables) for other accounts. The run
    // bit of an executable is kept. A link is refused (1921), never followed.
    virtual uint32_t ApplySecurity(const std::string& path) = 0;
    // The same for a file held open, with the run bits given too when asked:
    // it acts on the file that was opened, whatever its name has become since.
    virtual uint32_t ApplySecurityToOpen(FileHandle handle, bool runnable) = 0;

    // Below a root folder, a path relative to it, "\\" or "/" between its
    // parts. The root is a native absolute path, used exactly as given: it is
    // not looked up again without regard to case, so a caller that resolved
    // it once reaches the same folder at every call. No link in the relative
    // path is followed, in any part: a link is refused (1921), so nothing
    // outside the root is ever touched; "." and ".." parts are refused too
    // (123); its names are matched exactly.
    //
    // GetFileAttributes there; a link as the last part is refused (1921) as
    // on the way, never followed.
    virtual uint32_t GetAttributesBelow(const std::string& root, const std::string& relative, uint32_t* error) = 0;
    // The programs' file security for that file or folder; with sync, what was
    // written to it reaches the disk first (FlushFileBuffers).
    virtual uint32_t ApplySecurityBelow(const std::string& root, const std::string& relative, bool sync) = 0;
    // CreateFile there: the file opened, or created with the programs' file
    // security, as Open does. A link as the last part is refused (1921), so a
    // create never makes a file elsewhere and a truncate never empties one;
    // anything but a file is refused too (5).
    virtual FileOpenResult OpenBelow(const std::string& root, const std::string& relative, uint32_t access,
                                     uint32_t creation) = 0;
    // Writes a whole file there: beside its name first, flushed to the disk,
    // given the programs' file security, then renamed over the name (which
    // replaces a link rather than following it) and its folder synced, so the
    // name never stands over part of the bytes.
    virtual uint32_t WriteFileBelow(const std::string& root, const std::string& relative,
                                    const std::string& bytes) = 0;
    // Deletes the file there (a link's own name, never what it leads to).
    virtual uint32_t DeleteFileBelow(const std::string& root, const std::string& relative) = 0;

    // The three checks take the folder (or root) as a native absolute path,
    // used exactly as given, as the calls below a root do: the writer that
    // resolved its target once judges the folder it then writes into. Each
    // judges by the rule in PrivateFolder.h, which also tells every number
    // they return.
    //
    // For a program that writes as root on the session user's behalf: no
    // account but root and the session user can change the folder, a folder
    // above it, or what stands in their place. Each is one of theirs and
    // writable by no other account, nor by a group that another account
    // belongs to; a shared folder with the sticky bit (such as /tmp) may lie
    // above, since only they can rename what they own there, but not where
    // new names will be made (the folder itself, or the last existing one
    // when it is missing). A link on the way counts when it is theirs and
    // every name of its text, links in it too, passes the same check.
    virtual uint32_t CheckPrivateFolder(const std::string& folder) = 0;
    // The same below a root folder (the root itself not judged), for the
    // existing parts of a relative path: a link is refused, and so is a
    // folder another account can write, anything but a file or a folder, and
    // a file with a second name elsewhere. A missing part ends the walk: what
    // the writer makes there is its own.
    virtual uint32_t CheckPrivateBelow(const std::string& root, const std::string& relative) = 0;
    // The folder, or the nearest one above it when it is missing, belongs to
    // the session user: whatever is written there, the user could write too.
    virtual uint32_t CheckUsersOwnFolder(const std::string& folder) = 0;
};

template <>
FileSystem& Seam<FileSystem>::Default();

// Hands every call to the default file system; a replacement derives from it
// and overrides only the calls it changes.
class FileSystemPassThrough : public FileSystem {
public:
    FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) override
    {
        return real().Open(path, access, creation);
    }
    FileIoResult Read(FileHandle handle, void* buffer, uint32_t count) override
    {
        return real().Read(handle, buffer, count);
    }
    FileIoResult Write(FileHandle handle, const void* buffer, uint32_t count) override
    {
        return real().Write(handle, buffer, count);
    }
    FilePositionResult Seek(FileHandle handle, int64_t offset, uint32_t origin) override
    {
        return real().Seek(handle, offset, origin);
    }
    FilePositionResult GetSize(FileHandle handle) override { return real().GetSize(handle); }
    uint32_t SetEndOfFile(FileHandle handle) override { return real().SetEndOfFile(handle); }
    uint32_t Flush(FileHandle handle) override { return real().Flush(handle); }
    uint32_t Close(FileHandle handle) override { return real().Close(handle); }
    uint32_t GetAttributes(const std::string& path, uint32_t* error) override
    {
        return real().GetAttributes(path, error);
    }
    FolderListing ListFolder(const std::string& folder) override { return real().ListFolder(folder); }
    uint32_t GetTimes(const std::string& path, FileTimes* times) override { return real().GetTimes(path, times); }
    uint32_t SetWriteTime(const std::string& path, uint64_t lastWrite) override
    {
        return real().SetWriteTime(path, lastWrite);
    }
    uint32_t GetIdentity(const std::string& path, FileIdentity* identity) override
    {
        return real().GetIdentity(path, identity);
    }
    uint32_t CreateFolder(const std::string& path) override { return real().CreateFolder(path); }
    uint32_t DeleteFile(const std::string& path) override { return real().DeleteFile(path); }
    uint32_t RemoveFolder(const std::string& path) override { return real().RemoveFolder(path); }
    uint32_t MoveFile(const std::string& from, const std::string& to, bool replaceExisting) override
    {
        return real().MoveFile(from, to, replaceExisting);
    }
    uint32_t CopyFile(const std::string& from, const std::string& to, bool failIfExists) override
    {
        return real().CopyFile(from, to, failIfExists);
    }
    uint32_t ApplySecurity(const std::string& path) override { return real().ApplySecurity(path); }
    uint32_t ApplySecurityToOpen(FileHandle handle, bool runnable) override
    {
        return real().ApplySecurityToOpen(handle, runnable);
    }
    uint32_t GetAttributesBelow(const std::string& root, const std::string& relative, uint32_t* error) override
    {
        return real().GetAttributesBelow(root, relative, error);
    }
    uint32_t ApplySecurityBelow(const std::string& root, const std::string& relative, bool sync) override
    {
        return real().ApplySecurityBelow(root, relative, sync);
    }
    FileOpenResult OpenBelow(const std::string& root, const std::string& relative, uint32_t access,
                             uint32_t creation) override
    {
        return real().OpenBelow(root, relative, access, creation);
    }
    uint32_t WriteFileBelow(const std::string& root, const std::string& relative, const std::string& bytes) override
    {
        return real().WriteFileBelow(root, relative, bytes);
    }
    uint32_t DeleteFileBelow(const std::string& root, const std::string& relative) override
    {
        return real().DeleteFileBelow(root, relative);
    }
    uint32_t CheckPrivateFolder(const std::string& folder) override { return real().CheckPrivateFolder(folder); }
    uint32_t CheckPrivateBelow(const std::string& root, const std::string& relative) override
    {
        return real().CheckPrivateBelow(root, relative);
    }
    uint32_t CheckUsersOwnFolder(const std::string& folder) override { return real().CheckUsersOwnFolder(folder); }

protected:
    static FileSystem& real() { return Seam<FileSystem>::Default(); }
};

inline FileSystem& Files() { return Seam<FileSystem>::Get(); }

// FolderListing's order of two names.
bool NameOrderLess(const std::string& a, const std::string& b);

// Windows file time of a Unix time.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace platform
