#include "platform/InstanceGuard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/SessionUser.h"
#include "platform/WinError.h"

namespace platform {

std::string EscapeRecordName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out.empty() ? "%" : out;
}

namespace {

// The user whose session the records belong to: in a program started elevated
// for someone, that user, so both see the same guards.
SessionUserInfo RecordUser()
{
    SessionUserInfo info;
    uint32_t error = 0;
    if (Seam<SessionUser>::Get().Get(&info, &error)) return info;
    info = SessionUserInfo{};
    info.uid = getuid();
    return info;
}

// A folder only the session user can use; a path that exists as anything else
// (a file, a link, someone else's folder) is not taken.
bool PrivateFolder(const std::string& path, uid_t owner)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != owner) {
        if (geteuid() != 0 || st.st_uid != 0 || chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0)
            return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string RecordFolder(const SessionUserInfo& user)
{
    // The session's runtime folder when it is the session user's own (an
    // elevated program may have been handed another account's).
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat st {};
        if (*runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user.uid) {
            std::string folder = std::string(runtime) + "/quarvel-guards";
            if (PrivateFolder(folder, user.uid)) return folder;
        }
    }
    // Then the user's home, where no other account can make the folder first.
    if (!user.home.empty() && user.home[0] == '/') {
        std::string folder = user.home + (user.home.back() == '/' ? "" : "/") + ".quarvel-guards";
        if (PrivateFolder(folder, user.uid)) return folder;
    }
    // Only an account without a (usable) home shares /tmp with the others. A
    // name another account made first is passed over for the next one: taking
    // no folder at all would switch every guard off.
    const std::string base = "/tmp/quarvel-guards-" + std::to_string(user.uid);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (PrivateFolder(folder, user.uid)) return folder;
    }
    return std::string();
}

class FileRecord : public SharedRecord {
public:
    FileRecord(int fd, uint32_t* words, bool existed) : fd_(fd), words_(words), existed_(existed) {}
    ~FileRecord() override
    {
        munmap(words_, kSize);
        close(fd_);  // drops the owner's lock
    }
    bool AlreadyExisted() const override { return existed_; }
    uint32_t Word(size_t index) const override
    {
        return index < kSize / 4 ? __atomic_load_n(&words_[index], __ATOMIC_SEQ_CST) : 0;
    }
    void SetWord(size_t index, uint32_t value) override
    {
        if (index < kSize / 4) __atomic_store_n(&words_[index], value, __ATOMIC_SEQ_CST);
    }
    void IncrementWord(size_t index) override
    {
        if (index < kSize / 4) __atomic_add_fetch(&words_[index], 1u, __ATOMIC_SEQ_CST);
    }

private:
    int fd_;
    uint32_t* words_;
    bool existed_;
};

// The lock on a record's first byte that marks its owner.
struct flock OwnerLock()
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

bool TakeOwnership(int fd)
{
    struct flock lock = OwnerLock();
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsOwned(int fd)
{
    struct flock lock = OwnerLock();
    // A record that cannot be asked counts as owned, as a failed take does.
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

class FileRecordSpace : public SharedRecordSpace {
public:
    std::unique_ptr<SharedRecord> Open(const std::string& name, uint32_t* error, RecordAccess access) override
    {
        const SessionUserInfo user = RecordUser();
        const uid_t uid = user.uid;
        const std::string folder = RecordFolder(user);
        if (folder.empty()) {
            *error = kErrorAccessDenied;
            return nullptr;
        }
        const std::string path = folder + "/" + EscapeRecordName(name);
        // Close-on-exec: a program we start must never keep our name alive.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *error = WinErrorFromErrno(errno);
            return nullptr;
        }
        if (geteuid() == 0 && uid != 0) (void)fchown(fd, uid, static_cast<gid_t>(-1));
        // The owner holds a write lock on the record's first byte for as long
        // as it keeps it (an open-file lock: two opens in one process conflict
        // too, and the kernel drops it with the owner); a second opener finds
        // it taken. A look only asks whether the lock is held.
        const bool existed = access == RecordAccess::kLookOnly ? IsOwned(fd) : !TakeOwnership(fd);
        struct stat st {};
        if (fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(SharedRecord::kSize) && ftruncate(fd, SharedRecord::kSize) != 0)) {
            *error = WinErrorFromErrno(errno);
            close(fd);
            return nullptr;
        }
        void* view = mmap(nullptr, SharedRecord::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            *error = WinErrorFromErrno(errno);
            close(fd);
            return nullptr;
        }
        auto record = std::make_unique<FileRecord>(fd, static_cast<uint32_t*>(view), existed);
        // A new owner starts from a clean record: what a dead owner left is stale.
        if (!existed && access == RecordAccess::kOwnWhenFree)
            for (size_t i = 0; i < SharedRecord::kSize / 4; ++i) record->SetWord(i, 0);
        *error = existed ? kErrorAlreadyExists : kErrorSuccess;
        return record;
    }
};

}  // namespace

template <>
SharedRecordSpace& Seam<SharedRecordSpace>::Default()
{
    static FileRecordSpace space;
    return space;
}

}  // namespace platform
