// The Linux file system behind the Windows file calls.
//   Helpers: Windows error numbers for missing paths and the programs' file
//     security (modes and owner). The walk below a root folder that follows
//     no link is in WalkBelow.h; the rule of who may change a folder, with
//     its walks, in PrivateFolder.h.
//   Opening by CreateFile's creation modes (OpenByCreation).
//   PosixFileSystem: opening and handle calls; attributes, listings and times;
//     folders, deleting, moving and copying; the file security (by name and
//     on an open file); below a root
//     (a native path, taken as it is): attributes, the file security, files
//     opened, whole files written and files deleted; who may change a folder
//     and what lies below it, and whose a folder is (native paths too; the
//     walks and their answers in PrivateFolder.h).
//   NameOrderLess, FileTimeFromUnix and the default instance.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Descriptor.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/SessionUser.h"
#include "platform/WalkBelow.h"
#include "platform/WinError.h"

namespace platform {
namespace {

// Seconds from the start of 1601, where Windows file times begin, to the start of 1970, where Unix
// times begin. Multiplied by 10000000 it is in the 100-nanosecond steps of a file time.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600LL;

// Reads errno, so it has to come straight after the failed call: another system call in between,
// even a close, may overwrite the reason.
uint32_t LastError() { return WinErrorFromErrno(errno); }

// Follows links, so a link to a folder counts as a folder. A path that cannot be examined answers
// false.
bool IsFolder(const std::string& native)
{
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows tells a missing file (2) from a missing folder on the way (3).
uint32_t MissingError(const std::string& native)
{
    // For /a/b/c.txt the answer is "file not found" when /a/b is a folder, and "path not found"
    // when /a/b is missing or is itself a file.
    return IsFolder(ParentOf(native)) ? kErrorFileNotFound : kErrorPathNotFound;
}

// The error number comes in as an argument because MissingError calls stat, which may change
// errno. Only ENOENT needs this second look at the path.
uint32_t ErrorFor(const std::string& native, int err)
{
    if (err == ENOENT) return MissingError(native);
    return WinErrorFromErrno(err);
}

// The security gives the owner read and write access. A file's read-only
// attribute (its owner may read it but not write it) is not part of it and
// stays, as Windows keeps the attribute when a file's security is set; a file
// its owner may not even read has lost its access, which the security gives back.
mode_t SecureMode(const struct stat& st)
{
    // One run bit for anybody makes a file runnable for all: 0700 becomes 0755, while 0600 becomes
    // 0644. Folders need the bit to be entered, so they get 0755 in any case.
    const bool runnable = S_ISDIR(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    const mode_t mode = runnable ? 0755 : 0644;
    // Looks at the owner's bits alone. 0400 counts as read-only and gives 0444, 0500 gives 0555;
    // 0000 does not count, so its owner gets 0644 back. A folder without write access is given it
    // again.
    const bool readOnly = S_ISREG(st.st_mode) && (st.st_mode & (S_IRUSR | S_IWUSR)) == S_IRUSR;
    return readOnly ? (mode & ~mode_t{0222}) : mode;
}

bool NeedsOwner(const struct stat& st, const SessionUserInfo& user)
{
    // Only root may give a file to another user. Without root the owner is left as it is and the
    // callers go on to the mode.
    return ::geteuid() == 0 && (st.st_uid != user.uid || st.st_gid != user.gid);
}

// The file security on an open descriptor of a file just created; failures leave
// the default security in place, as a descriptor that cannot be built does.
void SecureNewFile(int fd)
{
    // The outcome is not reported: the file exists and is usable by now, so a caller's create or
    // copy still succeeds when the security cannot be applied.
    SessionUserInfo user;
    uint32_t error = 0;
    if (!Seam<SessionUser>::Get().Get(&user, &error)) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    // When the owner cannot be set the mode stays untouched too, as the wider access is meant for
    // the session user's file.
    if (NeedsOwner(st, user) && ::fchown(fd, user.uid, user.gid) != 0) return;
    ::fchmod(fd, SecureMode(st));
}

// The programs' file security on an open descriptor (st: its fstat).
uint32_t SecureDescriptor(int fd, const struct stat& st, const SessionUserInfo& user)
{
    // The owner comes first, and a failure here returns before the mode is touched.
    if (NeedsOwner(st, user) && ::fchown(fd, user.uid, user.gid) != 0) return LastError();
    const mode_t mode = SecureMode(st);
    // Comparing all of 07777 brings the set-id and sticky bits in: 04755 differs from 0755 and is
    // rewritten without the set-user-id bit. An equal mode saves the call.
    if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return LastError();
    return kErrorSuccess;
}

// The programs' file security for the entry name of an open folder, the name
// itself never followed when it is a link. Only files and folders are opened:
// opening a device or a pipe could block or set something off.
uint32_t SecureEntryAt(int folder, const std::string& name, bool sync)
{
    SessionUserInfo user;
    uint32_t error = kErrorSuccess;
    // A lookup that fails without giving a reason becomes kErrorNotFound; passing its zero on
    // would read as success.
    if (!Seam<SessionUser>::Get().Get(&user, &error)) return error ? error : kErrorNotFound;
    struct stat st;
    // This first look, made without opening anything, decides whether the entry may be opened at
    // all. The flag makes it describe a link itself instead of the link's target.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? uint32_t{kErrorFileNotFound} : LastError();
    if (S_ISLNK(st.st_mode)) return kErrorCantResolveFilename;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kErrorAccessDenied;
    // Read access is enough, since changing owner and mode and flushing all work on a read-only
    // descriptor. The other flags cover an entry swapped after the look: O_NOFOLLOW refuses a
    // link, O_NONBLOCK does not wait on a pipe, and O_DIRECTORY insists that a folder is still
    // one.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
    Descriptor entry(::openat(folder, name.c_str(), flags));
    if (!entry.Valid()) {
        // A file its owner may not read is still the owner's to change; a
        // link put there meanwhile is refused by the calls, not followed.
        if (errno != EACCES || sync) return LastError();
        // Works by name because there is no descriptor. That is also why a caller asking for sync
        // got the error above: fsync needs an open file.
        if (NeedsOwner(st, user) && ::fchownat(folder, name.c_str(), user.uid, user.gid, AT_SYMLINK_NOFOLLOW) != 0)
            return LastError();
        // Taken from the first look, the only one there is on this path. A file with mode 0000
        // arrives here for an owner who is not root and leaves with 0644.
        const mode_t mode = SecureMode(st);
        if ((st.st_mode & 07777) != mode && ::fchmodat(folder, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
            return LastError();
        return kErrorSuccess;
    }
    // The name may have changed hands between the look and the open.
    if (::fstat(entry.Get(), &st) != 0) return LastError();
    // The type is tested again on what was really opened; from here on the descriptor is used and
    // the name no longer matters.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kErrorAccessDenied;
    // Flushing comes before the change of owner and mode, so a failed flush leaves the security as
    // it was.
    if (sync && ::fsync(entry.Get()) != 0) return LastError();
    return SecureDescriptor(entry.Get(), st, user);
}

// Relies on the creation modes being consecutive numbers from kCreateNew to kTruncateExisting.
// Callers test this before OpenByCreation, whose default case would treat an unknown number as a
// request to truncate.
bool ValidCreation(uint32_t creation) { return creation >= kCreateNew && creation <= kTruncateExisting; }

int AccessFlags(uint32_t access)
{
    // Only the two generic bits are looked at. An access value with neither of them, zero
    // included, opens for reading.
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    return O_CLOEXEC | ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY);
}

// CreateFile's creation modes on a name in a folder (AT_FDCWD for a path);
// -1 and errno when the open fails. Creating exclusively first tells a new
// file from an existing one; a file removed between the two calls is tried
// again.
int OpenByCreation(int folder, const char* name, int flags, uint32_t creation, bool& created)
{
    // A read-only request becomes O_RDWR | O_TRUNC, while write-only and read-write keep their
    // access. So truncating an existing file needs write permission on it even when the caller
    // asked just to read.
    const int truncating = ((flags & O_ACCMODE) == O_RDONLY ? O_RDWR : 0) | O_TRUNC;  // O_TRUNC needs write access
    created = false;
    int fd = -1;
    // Setting attempt to 3 inside the loop ends it: the outcome is final. Leaving it alone allows
    // another round, three at most, and a valid fd ends the loop as well.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        switch (creation) {
        case kCreateNew:
            // O_EXCL makes the test for an existing name and the creation one step. It also fails
            // with EEXIST on a link, even a dangling one, instead of creating the link's target.
            fd = ::openat(folder, name, flags | O_CREAT | O_EXCL, 0644);
            created = fd >= 0;
            attempt = 3;
            break;
        case kCreateAlways:
        case kOpenAlways:
            fd = ::openat(folder, name, flags | O_CREAT | O_EXCL, 0644);
            created = fd >= 0;
            // The name exists, so it is opened without O_CREAT and created stays false.
            // Create-always empties the file, open-always keeps its contents.
            if (fd < 0 && errno == EEXIST)
                fd = ::openat(folder, name, creation == kCreateAlways ? (flags | truncating) : flags);
            // ENOENT may mean that the file vanished between the two opens, so it is worth another
            // round. A missing parent folder gives the same error and just fails three times. Any
            // other error will not change by trying again.
            if (fd < 0 && errno != ENOENT) attempt = 3;
            break;
        case kOpenExisting:
            fd = ::openat(folder, name, flags);
            attempt = 3;
            break;
        default:  // kTruncateExisting
            fd = ::openat(folder, name, flags | truncating);
            attempt = 3;
            break;
        }
    }
    // No system call follows the last openat, so callers can still read its errno; they have to do
    // so before calling anything else.
    return fd;
}

FileTimes TimesOf(const struct statx& sx)
{
    FileTimes times;
    const auto convert = [](const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); };
    // Not every file system records a creation time, and the mask tells whether this one did.
    // Otherwise the time of the last status change stands in, which moves on when the mode or
    // owner changes.
    times.creation = (sx.stx_mask & STATX_BTIME) ? convert(sx.stx_btime) : convert(sx.stx_ctime);
    times.lastAccess = convert(sx.stx_atime);
    times.lastWrite = convert(sx.stx_mtime);
    return times;
}

uint32_t AttributesOf(mode_t mode)
{
    // Read-only is judged by the owner's write bit, not by whether this process may write. A
    // folder with 0755 gives the directory attribute alone, one with 0555 adds read-only; a file
    // with 0444 gives read-only and one with 0644 normal.
    if (S_ISDIR(mode)) return kAttributeDirectory | ((mode & S_IWUSR) ? 0u : uint32_t{kAttributeReadOnly});
    return (mode & S_IWUSR) ? kAttributeNormal : kAttributeReadOnly;
}

// The object has no fields, so calls share no state through it apart from the name counter in
// WriteFileBelow. Calls taking a path resolve it with ResolveNative first and return its error
// before touching the disk. The ones taking a root and a relative name split the name, open its
// parent folder and then work on the last part relative to that descriptor. Handles are plain
// descriptors owned by the caller until Close.
class PosixFileSystem : public FileSystem {
public:
    FileOpenResult Open(const std::string& path, uint32_t access, uint32_t creation) override
    {
        FileOpenResult result;
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) {
            result.error = resolved.error;
            return result;
        }
        const std::string& native = resolved.path;
        if (!ValidCreation(creation)) {
            result.error = kErrorInvalidParameter;
            return result;
        }
        const int fd = OpenByCreation(AT_FDCWD, native.c_str(), AccessFlags(access), creation, result.created);
        if (fd < 0) {
            // Saved at once because ErrorFor may call stat.
            const int err = errno;
            result.error = (creation == kCreateNew && err == EEXIST) ? kErrorFileExists : ErrorFor(native, err);
            return result;
        }
        struct stat st;
        // Linux lets a folder be opened for reading, so a successful open does not yet prove that
        // this is a file.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            // A folder is not a file to CreateFile.
            ::close(fd);
            result.error = kErrorAccessDenied;
            result.created = false;
            return result;
        }
        // An existing file keeps its owner and mode, even when create-always has just emptied it.
        if (result.created) SecureNewFile(fd);
        result.handle = fd;
        return result;
    }

    FileIoResult Read(FileHandle handle, void* buffer, uint32_t count) override
    {
        FileIoResult result;
        auto* out = static_cast<char*>(buffer);
        // One read may return less than asked for, so the loop goes on until the buffer is full or
        // the file ends. A count below the request with no error therefore means the end was
        // reached; after an error, count still tells how many bytes arrived before it.
        while (result.count < count) {
            ssize_t n = ::read(handle, out + result.count, count - result.count);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.error = LastError();
                break;
            }
            if (n == 0) break;
            result.count += static_cast<uint32_t>(n);
        }
        return result;
    }

    FileIoResult Write(FileHandle handle, const void* buffer, uint32_t count) override
    {
        FileIoResult result;
        const auto* in = static_cast<const char*>(buffer);
        while (result.count < count) {
            ssize_t n = ::write(handle, in + result.count, count - result.count);
            if (n < 0 && errno == EINTR) continue;
            // A write that takes no bytes without naming an error would loop for ever, so it is
            // reported as a full disk. Count then holds what was written before.
            if (n <= 0) {
                result.error = n < 0 ? LastError() : kErrorDiskFull;
                break;
            }
            result.count += static_cast<uint32_t>(n);
        }
        return result;
    }

    FilePositionResult Seek(FileHandle handle, int64_t offset, uint32_t origin) override
    {
        FilePositionResult result;
        // An origin that is neither current nor end counts from the start of the file.
        const int whence = origin == kFileCurrent ? SEEK_CUR : origin == kFileEnd ? SEEK_END : SEEK_SET;
        off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
        // EINVAL is what lseek answers when the result would lie before the start, for example
        // moving by -20 from position 10. The position is unchanged then.
        if (position < 0) result.error = errno == EINVAL ? kErrorNegativeSeek : LastError();
        else result.value = position;
        return result;
    }

    FilePositionResult GetSize(FileHandle handle) override
    {
        FilePositionResult result;
        struct stat st;
        // Taken from the descriptor's status and not by seeking to the end, so the handle's
        // position does not move.
        if (::fstat(handle, &st) != 0) result.error = LastError();
        else result.value = st.st_size;
        return result;
    }

    uint32_t SetEndOfFile(FileHandle handle) override
    {
        // Moving by zero reads the position without changing it. With the position at 40 a file of
        // 100 bytes is cut to 40; at 150 it grows to 150, the new part reading as zeros.
        const off_t position = ::lseek(handle, 0, SEEK_CUR);
        if (position < 0) return LastError();
        for (;;) {
            if (::ftruncate(handle, position) == 0) return kErrorSuccess;
            // A handle without write access, as Windows answers it.
            if (errno == EINVAL) return kErrorAccessDenied;
            if (errno != EINTR) return LastError();
        }
    }

    uint32_t Flush(FileHandle handle) override
    {
        for (;;) {
            // fsync returns once the system has handed the file's data to the disk; a signal
            // arriving meanwhile just starts it again.
            if (::fsync(handle) == 0) return kErrorSuccess;
            if (errno != EINTR) return LastError();
        }
    }

    uint32_t Close(FileHandle handle) override
    {
        // The descriptor is gone even when close reports an error (Linux).
        return ::close(handle) == 0 ? kErrorSuccess : LastError();
    }

    uint32_t GetAttributes(const std::string& path, uint32_t* error) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) {
            if (error) *error = resolved.error;
            return kInvalidFileAttributes;
        }
        const std::string& native = resolved.path;
        struct stat st;
        // stat follows links, so the attributes are those of the target and a dangling link counts
        // as missing. The error pointer may be null in this method.
        if (::stat(native.c_str(), &st) != 0) {
            if (error) *error = ErrorFor(native, errno);
            return kInvalidFileAttributes;
        }
        if (error) *error = kErrorSuccess;
        return AttributesOf(st.st_mode);
    }

    FolderListing ListFolder(const std::string& folder) override
    {
        FolderListing listing;
        const NativePath resolved = ResolveNative(folder);
        if (resolved.error) {
            listing.error = resolved.error;
            return listing;
        }
        const std::string& native = resolved.path;
        DIR* dir = ::opendir(native.c_str());
        if (!dir) {
            // FindFirstFile names a missing folder a missing path.
            listing.error = errno == ENOENT ? kErrorPathNotFound : WinErrorFromErrno(errno);
            return listing;
        }
        // Entries are examined relative to the open folder, so renaming it during the listing does
        // no harm. The descriptor belongs to dir and goes with closedir; closing it separately
        // would close it twice.
        const int dirFd = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            FolderEntry item;
            item.name = name;
            struct statx sx;
            // With no flags statx follows links: a link is listed with the size, times and
            // attributes of its target.
            if (::statx(dirFd, entry->d_name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
                item.attributes = AttributesOf(sx.stx_mode);
                item.size = sx.stx_size;
                item.times = TimesOf(sx);
            } else {
                // A dangling link: listed, as Windows lists a broken reparse point.
                item.attributes = kAttributeNormal;
            }
            listing.entries.push_back(std::move(item));
        }
        ::closedir(dir);
        // readdir gives names in no useful order. NameOrderLess settles ties between names
        // differing just in case, so the result does not depend on the order on disk.
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return NameOrderLess(a.name, b.name); });
        return listing;
    }

    uint32_t GetTimes(const std::string& path, FileTimes* times) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        struct statx sx;
        if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            return ErrorFor(native, errno);
        *times = TimesOf(sx);
        return kErrorSuccess;
    }

    uint32_t GetIdentity(const std::string& path, FileIdentity* identity) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        struct stat st {};
        if (::stat(native.c_str(), &st) != 0) return ErrorFor(native, errno);
        // An inode number is unique only within its volume, so both fields must match for two
        // paths to be the same file. Hard links to one file, and links leading to it, give the
        // same pair.
        identity->volume = static_cast<uint64_t>(st.st_dev);
        identity->index = static_cast<uint64_t>(st.st_ino);
        return kErrorSuccess;
    }

    uint32_t SetWriteTime(const std::string& path, uint64_t lastWrite) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        // Moves the start from 1601 to 1970; times before 1970 become negative.
        const int64_t hundredNs = static_cast<int64_t>(lastWrite) - kUnixEpochInFileTimeSeconds * 10000000LL;
        int64_t seconds = hundredNs / 10000000LL;
        int64_t rest = hundredNs % 10000000LL;
        // Division rounds towards zero, but the nanoseconds must not be negative. One step before
        // 1970 is -1: seconds 0 and rest -1 turn into seconds -1 and rest 9999999, which is
        // 999999900 nanoseconds.
        if (rest < 0) {
            rest += 10000000LL;
            --seconds;
        }
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is; the seconds beside it are then ignored.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        times[1].tv_nsec = static_cast<long>(rest * 100);
        if (::utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) return ErrorFor(native, errno);
        return kErrorSuccess;
    }

    uint32_t CreateFolder(const std::string& path) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        // The process's umask may take bits away from 0755, so SecureNewFile sets the mode again
        // below, along with the owner.
        if (::mkdir(native.c_str(), 0755) != 0) return ErrorFor(native, errno);
        const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The folder exists by now, so failing to open it for its security does not make the call
        // fail.
        if (fd >= 0) {
            SecureNewFile(fd);
            ::close(fd);
        }
        return kErrorSuccess;
    }

    uint32_t DeleteFile(const std::string& path) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        // Removes the name: a link is deleted itself and not its target, and a file that is still
        // open lives on until its last handle is closed.
        return ::unlink(native.c_str()) == 0 ? kErrorSuccess : ErrorFor(native, errno);
    }

    uint32_t RemoveFolder(const std::string& path) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        const std::string& native = resolved.path;
        // rmdir removes an empty folder only; nothing below it is ever deleted here.
        if (::rmdir(native.c_str()) == 0) return kErrorSuccess;
        // RemoveDirectory on a file names the name invalid as a folder.
        return errno == ENOTDIR && !IsFolder(native) && ::access(native.c_str(), F_OK) == 0
                   ? uint32_t{kErrorDirectory}
                   : ErrorFor(native, errno);
    }

    uint32_t MoveFile(const std::string& from, const std::string& to, bool replaceExisting) override
    {
        const NativePath resolvedFrom = ResolveNative(from);
        if (resolvedFrom.error) return resolvedFrom.error;
        const NativePath resolvedTo = ResolveNative(to);
        if (resolvedTo.error) return resolvedTo.error;
        const std::string& source = resolvedFrom.path;
        const std::string& target = resolvedTo.path;
        struct stat st;
        // Examines the source by itself, so that a missing source is reported for its own path.
        // lstat is used since rename moves a link and not its target. The type found here is
        // needed again when the move crosses file systems.
        if (::lstat(source.c_str(), &st) != 0) return ErrorFor(source, errno);
        int err = 0;
        if (!replaceExisting) {
            // The no-replace flag makes the test and the move one step.
            if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                return kErrorSuccess;
            err = errno;
            if (err == EEXIST) return kErrorAlreadyExists;
            if (err == EINVAL) {  // a file system without the flag
                // Plain rename would replace the target without asking, so its existence has to be
                // tested here first.
                if (::access(target.c_str(), F_OK) == 0) return kErrorAlreadyExists;
                if (::rename(source.c_str(), target.c_str()) == 0) return kErrorSuccess;
                err = errno;
            }
        } else {
            if (::rename(source.c_str(), target.c_str()) == 0) return kErrorSuccess;
            err = errno;
        }
        // The source was found above, so ENOENT now points at the target: with the target's folder
        // missing, ErrorFor gives "path not found".
        if (err != EXDEV) return ErrorFor(target, err);
        // rename cannot cross file systems, and the copy that replaces it handles single files, so
        // a folder is refused.
        if (S_ISDIR(st.st_mode)) return kErrorNotSameDevice;
        // Gets the paths as the caller gave them, because CopyFile resolves them itself. The
        // source is deleted only after the copy stands under its final name.
        const uint32_t copied = CopyFile(from, to, !replaceExisting);
        if (copied != kErrorSuccess) return copied;
        // If the source cannot be deleted, the finished copy stays and the error is returned,
        // leaving both files.
        return ::unlink(source.c_str()) == 0 ? kErrorSuccess : ErrorFor(source, errno);
    }

    uint32_t CopyFile(const std::string& from, const std::string& to, bool failIfExists) override
    {
        const NativePath resolvedFrom = ResolveNative(from);
        if (resolvedFrom.error) return resolvedFrom.error;
        const NativePath resolvedTo = ResolveNative(to);
        if (resolvedTo.error) return resolvedTo.error;
        const std::string& source = resolvedFrom.path;
        const std::string& target = resolvedTo.path;
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return ErrorFor(source, errno);
        struct stat st;
        if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(in);
            return kErrorAccessDenied;
        }
        // Saves copying a large file for nothing. The deciding test is the no-replace rename at
        // the end, which also notices a target created during the copy.
        if (failIfExists && ::access(target.c_str(), F_OK) == 0) {
            ::close(in);
            return kErrorFileExists;
        }
        // Placed beside the target so that the final rename stays within one file system. Under
        // its own name the target is seen either as it was or complete, never half written.
        std::string temporary = target + ".qvcopy-XXXXXX";
        // mkostemp writes the name it chose over the X characters, so it needs the string's own
        // buffer. The file starts with mode 0600, closed to other users while it fills.
        const int out = ::mkostemp(&temporary[0], O_CLOEXEC);
        if (out < 0) {
            // Worked out before closing the source, since close could overwrite errno.
            const uint32_t error = ErrorFor(target, errno);
            ::close(in);
            return error;
        }
        uint32_t error = kErrorSuccess;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = LastError();
                break;
            }
            if (n == 0) break;
            FileIoResult written = Write(out, buffer, static_cast<uint32_t>(n));
            if (written.error != kErrorSuccess) {
                error = written.error;
                break;
            }
        }
        ::close(in);
        if (error == kErrorSuccess) {
            // Sets the owner; the mode that follows then takes its run bits from the source, as
            // the temporary file has none. A source with 0700 gives 0755, one with 0600 gives
            // 0644.
            SecureNewFile(out);
            ::fchmod(out, (st.st_mode & 0111) ? 0755 : 0644);
            // Set after the last write, which would otherwise move the write time on to now. The
            // values were read before the copying began.
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out, times);
        }
        // Some file systems report a failed write only at close, so its result counts. An earlier
        // error is kept, being nearer the cause.
        if (::close(out) != 0 && error == kErrorSuccess) error = LastError();
        if (error == kErrorSuccess) {
            const int rc = failIfExists
                               ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                               : ::rename(temporary.c_str(), target.c_str());
            if (rc != 0) error = errno == EEXIST ? uint32_t{kErrorFileExists} : ErrorFor(target, errno);
        }
        // Any failure, that of the rename included, takes the temporary file away. After success
        // the name is already gone.
        if (error != kErrorSuccess) ::unlink(temporary.c_str());
        return error;
    }

    uint32_t ApplySecurity(const std::string& path) override
    {
        const NativePath resolved = ResolveNative(path);
        if (resolved.error) return resolved.error;
        std::string native = resolved.path;
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        // Trailing slashes are gone by now: /a/b/ gives the name b, while a lone / leaves an empty
        // name.
        const size_t slash = native.rfind('/');
        const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
        if (name.empty()) return kErrorAccessDenied;  // the root of the file system
        Descriptor folder(::open(ParentOf(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid()) return ErrorFor(native, errno);
        // Links on the way to the parent folder are followed, but a link as the last name is
        // refused by SecureEntryAt.
        return SecureEntryAt(folder.Get(), name, false);
    }

    uint32_t ApplySecurityToOpen(FileHandle handle, bool runnable) override
    {
        SessionUserInfo user;
        uint32_t error = kErrorSuccess;
        if (!Seam<SessionUser>::Get().Get(&user, &error)) return error ? error : kErrorNotFound;
        struct stat st;
        if (::fstat(handle, &st) != 0) return LastError();
        if (!S_ISREG(st.st_mode)) return kErrorAccessDenied;
        // Changes just the copy in st, not the file: with it SecureMode answers 0755 for a file of
        // 0644. Without runnable, a file that already has a run bit keeps its run bits.
        if (runnable) st.st_mode |= S_IXUSR;  // the secure mode then carries the run bits
        return SecureDescriptor(handle, st, user);
    }

    uint32_t GetAttributesBelow(const std::string& root, const std::string& relative, uint32_t* error) override
    {
        struct stat st;
        const uint32_t result = StatBelow(root, relative, st);
        if (error) *error = result;
        // st is used only after success; otherwise the invalid value is returned and the reason
        // goes to error when the caller gave a pointer.
        return result == kErrorSuccess ? AttributesOf(st.st_mode) : uint32_t{kInvalidFileAttributes};
    }

    uint32_t ApplySecurityBelow(const std::string& root, const std::string& relative, bool sync) override
    {
        std::vector<std::string> parts;
        if (!SplitRelative(relative, parts)) return kErrorInvalidName;
        Descriptor folder;
        const uint32_t error = OpenParentBelow(root, parts, folder);
        if (error != kErrorSuccess) return error;
        // parts.back() needs at least one part, so the result of SplitRelative must be tested
        // before this. Here sync also has the entry flushed to disk.
        return SecureEntryAt(folder.Get(), parts.back(), sync);
    }

    FileOpenResult OpenBelow(const std::string& root, const std::string& relative, uint32_t access,
                             uint32_t creation) override
    {
        FileOpenResult result;
        std::vector<std::string> parts;
        if (!SplitRelative(relative, parts)) {
            result.error = kErrorInvalidName;
            return result;
        }
        // Both arguments are tested before the walk, so a bad call opens and creates nothing.
        if (!ValidCreation(creation)) {
            result.error = kErrorInvalidParameter;
            return result;
        }
        Descriptor folder;
        result.error = OpenParentBelow(root, parts, folder);
        if (result.error != kErrorSuccess) return result;
        // Non-blocking, so that a pipe put there cannot hold the open up.
        const int flags = AccessFlags(access) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        Descriptor file(OpenByCreation(folder.Get(), parts.back().c_str(), flags, creation, result.created));
        if (!file.Valid()) {
            // Saved first, before another call can change it.
            const int err = errno;
            result.created = false;
            // ELOOP here is O_NOFOLLOW meeting a link as the last name. ENOENT means the file
            // itself, because the parent folder is already open.
            result.error = err == ELOOP                             ? uint32_t{kErrorCantResolveFilename}
                           : err == EEXIST && creation == kCreateNew ? uint32_t{kErrorFileExists}
                           : err == ENOENT                          ? uint32_t{kErrorFileNotFound}
                           : err == ENXIO                           ? uint32_t{kErrorAccessDenied}  // a pipe
                                                                    : WinErrorFromErrno(err);
            return result;
        }
        struct stat st;
        // Opening a pipe for reading succeeds at once in non-blocking mode, so the type must be
        // tested after the open as well. The descriptor closes itself on this return.
        if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            result.created = false;
            result.error = kErrorAccessDenied;
            return result;
        }
        if (result.created) SecureNewFile(file.Get());
        // Release hands the descriptor to the caller; with Get the destructor would close it on
        // return.
        result.handle = file.Release();
        return result;
    }

    uint32_t WriteFileBelow(const std::string& root, const std::string& relative, const std::string& bytes) override
    {
        std::vector<std::string> parts;
        if (!SplitRelative(relative, parts)) return kErrorInvalidName;
        Descriptor folder;
        uint32_t error = OpenParentBelow(root, parts, folder);
        if (error != kErrorSuccess) return error;
        const std::string& name = parts.back();
        // An exclusive create never follows a link; a name left by an
        // earlier, interrupted write is passed over.
        static std::atomic<unsigned> counter{0};
        std::string temporary;
        Descriptor out;
        // Goes on to another name only when the last one was taken; other errors, such as a folder
        // that cannot be written, end the loop at once.
        for (int attempt = 0; attempt < 100 && !out.Valid(); ++attempt) {
            // The process id keeps names of running processes apart and the atomic counter those
            // of threads within one, for example settings.qvwrite-812-1 and then
            // settings.qvwrite-812-2.
            temporary = name + ".qvwrite-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
            out = Descriptor(::openat(folder.Get(), temporary.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!out.Valid() && errno != EEXIST) break;
        }
        if (!out.Valid()) return LastError();
        // Write takes a 32-bit count, so a larger size would be cut down silently by the cast.
        if (bytes.size() > UINT32_MAX) error = kErrorFileTooLarge;
        if (error == kErrorSuccess) error = Write(out.Get(), bytes.data(), static_cast<uint32_t>(bytes.size())).error;
        // The contents must reach the disk before the rename; otherwise a crash could leave the
        // final name on an empty or partial file.
        if (error == kErrorSuccess && ::fsync(out.Get()) != 0) error = LastError();
        if (error == kErrorSuccess) SecureNewFile(out.Get());
        // Release gives up ownership first, so the destructor does not close the same number
        // again, which might by then belong to another file.
        if (::close(out.Release()) != 0 && error == kErrorSuccess) error = LastError();
        // Replaces an old file in one step, so readers find either the old contents or the new
        // ones. A link under that name is replaced itself and its target stays untouched. Both
        // names are relative to the open folder.
        if (error == kErrorSuccess && ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0)
            error = errno == EISDIR ? uint32_t{kErrorAccessDenied} : LastError();
        // Until the rename succeeds the old file is unchanged, so dropping the temporary one
        // undoes the attempt.
        if (error != kErrorSuccess) {
            ::unlinkat(folder.Get(), temporary.c_str(), 0);
            return error;
        }
        // The new name lasts only once its folder is on the disk too.
        return ::fsync(folder.Get()) == 0 ? kErrorSuccess : LastError();
    }

    uint32_t DeleteFileBelow(const std::string& root, const std::string& relative) override
    {
        std::vector<std::string> parts;
        if (!SplitRelative(relative, parts)) return kErrorInvalidName;
        Descriptor folder;
        const uint32_t error = OpenParentBelow(root, parts, folder);
        if (error != kErrorSuccess) return error;
        // Without AT_REMOVEDIR unlinkat refuses folders, and a link is removed itself, not
        // followed.
        if (::unlinkat(folder.Get(), parts.back().c_str(), 0) == 0) return kErrorSuccess;
        if (errno == ENOENT) return kErrorFileNotFound;
        return errno == EISDIR ? uint32_t{kErrorAccessDenied} : LastError();
    }

    uint32_t CheckPrivateFolder(const std::string& folder) override
    {
        SessionUserInfo user;
        uint32_t error = kErrorSuccess;
        // Who may change the folder is judged against the session user, not against the account
        // this process runs as; without that user there is no answer but an error.
        if (!Seam<SessionUser>::Get().Get(&user, &error)) return error ? error : kErrorNotFound;
        return CheckPrivateChain(folder, user);
    }

    uint32_t CheckPrivateBelow(const std::string& root, const std::string& relative) override
    {
        SessionUserInfo user;
        uint32_t error = kErrorSuccess;
        if (!Seam<SessionUser>::Get().Get(&user, &error)) return error ? error : kErrorNotFound;
        return CheckPrivateChainBelow(root, relative, user);
    }

    uint32_t CheckUsersOwnFolder(const std::string& folder) override
    {
        SessionUserInfo user;
        uint32_t error = kErrorSuccess;
        if (!Seam<SessionUser>::Get().Get(&user, &error)) return error ? error : kErrorNotFound;
        return CheckUsersOwnChain(folder, user);
    }
};

}  // namespace

bool NameOrderLess(const std::string& a, const std::string& b)
{
    // Compares the common length first, with a to z taken as A to Z; other bytes, those of UTF-8
    // letters included, compare by value as unsigned. Folding to capitals puts the underscore
    // after the letters: aB comes before a_.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y;
    }
    // With the common part equal the shorter name comes first, so "log" precedes "LOG1".
    if (a.size() != b.size()) return a.size() < b.size();
    // Names equal but for case are ordered by their bytes, "ABC" before "abc". Two different names
    // thus never compare as equal.
    return a < b;
}

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    // Nanoseconds are cut down to whole steps of 100: 250 gives 2. Zero seconds and zero
    // nanoseconds give 116444736000000000. SetWriteTime does the reverse.
    return static_cast<uint64_t>((seconds + kUnixEpochInFileTimeSeconds) * 10000000LL + nanoseconds / 100);
}

template <>
FileSystem& Seam<FileSystem>::Default()
{
    // Never destroyed: log targets still write files at exit, after function
    // statics made later than the log are gone.
    static PosixFileSystem* files = new PosixFileSystem();
    // The static is set up at the first call, once even with several threads, and each later call
    // returns the same object.
    return *files;
}

}  // namespace platform
