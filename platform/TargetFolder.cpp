/*
 * Keeps hold of a folder by an open descriptor, so that later work reaches that same folder even
 * if its path is renamed or replaced. Hold opens the path, making missing levels when asked, and
 * Pin then adds a private mount of the held folder. Below and SessionPath give the paths to work
 * through, and BelowSession turns a path under the session path back into a relative one.
 * CheckHeld tells whether the original name still leads to the held folder and who may write
 * there. An object built from a plain path holds no descriptor and simply uses that path.
 */
#include "platform/TargetFolder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/PrivateFolder.h"
#include "platform/SessionUser.h"
#include "platform/WalkBelow.h"
#include "platform/WinError.h"

namespace platform {
namespace {

// O_NOFOLLOW guards only the last name of a path; links in earlier levels are still followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opening this name leads to the folder behind the descriptor, whatever its path is now, and works
// only while the descriptor stays open.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Why a folder's name did not open as a folder: a link (1921), a file (267),
// missing (3), or the system's error.
uint32_t OpenFailure(int at, const std::string& name, int err)
{
    struct stat st;
    // With O_DIRECTORY and O_NOFOLLOW together, a link can fail with ENOTDIR just as a plain file
    // does, so the entry itself is looked at to tell them apart.
    if ((err == ENOTDIR || err == ELOOP) && ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode) ? uint32_t{kErrorCantResolveFilename} : uint32_t{kErrorDirectory};
    if (err == ENOENT) return kErrorPathNotFound;
    if (err == ENOTDIR) return kErrorDirectory;
    return WinErrorFromErrno(err);
}

bool SessionUserOf(SessionUserInfo& user, uint32_t& error)
{
    error = kErrorSuccess;
    if (Seam<SessionUser>::Get().Get(&user, &error)) return true;
    // A failure without a reason gets one here, so that callers returning error do not report
    // success.
    if (error == kErrorSuccess) error = kErrorNotFound;
    return false;
}

// Makes name in the folder held by parent and opens it; a root agent gives
// it to the session user, as the user's own agent would have made it.
uint32_t MakeLevel(const Descriptor& parent, const std::string& name, const SessionUserInfo& user, Descriptor& made)
{
    // An existing entry is accepted at this point; the open that follows refuses it if it is a
    // link or not a folder.
    if (::mkdirat(parent.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) return WinErrorFromErrno(errno);
    made = Descriptor(::openat(parent.Get(), name.c_str(), kFolderFlags));
    if (!made.Valid()) return OpenFailure(parent.Get(), name, errno);
    struct stat st;
    if (::fstat(made.Get(), &st) != 0) return WinErrorFromErrno(errno);
    // Made by another hand meanwhile: judged as it stands, not given away.
    if (st.st_uid != ::geteuid()) return kErrorSuccess;
    if (::geteuid() == 0 && ::fchown(made.Get(), user.uid, user.gid) != 0) return WinErrorFromErrno(errno);
    // The umask may have trimmed the mode given to mkdirat, for example 0755 to 0700 under umask
    // 077, so it is set again explicitly.
    return ::fchmod(made.Get(), 0755) == 0 ? kErrorSuccess : WinErrorFromErrno(errno);
}

class KernelFolderMounts : public FolderMounts {
public:
    uint32_t MountPrivately(int folder, Descriptor& mount) override
    {
        // The clone is a detached mount that lives through its descriptor, so the restrictions set
        // below apply to it alone and leave the ordinary mount as it was.
        Descriptor tree(::open_tree(folder, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH));
        // Without the right to mount, as Windows names a privilege not held.
        if (!tree.Valid()) return errno == EPERM ? uint32_t{kErrorPrivilegeNotHeld} : WinErrorFromErrno(errno);
        struct mount_attr attributes {};
        attributes.attr_set = MOUNT_ATTR_NOSYMFOLLOW | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;
        if (::mount_setattr(tree.Get(), "", AT_EMPTY_PATH, &attributes, sizeof attributes) != 0)
            return WinErrorFromErrno(errno);
        // Handed over only once the attributes are in place; on failure the caller's descriptor is
        // untouched.
        mount = std::move(tree);
        return kErrorSuccess;
    }
};

}  // namespace

TargetFolder::TargetFolder(const std::string& native) : path_(native) {}

std::shared_ptr<TargetFolder> TargetFolder::Hold(const std::string& native, bool makeMissing, uint32_t& error)
{
    std::vector<std::string> parts;
    if (native.empty() || native[0] != '/' || !SplitRelative(native, parts)) {
        error = kErrorInvalidName;
        return nullptr;
    }
    // The deepest level that exists, its own last name never followed.
    size_t existing = parts.size();
    Descriptor folder;
    // Shortens the path by one level per round until a folder opens. For /a/b/c with only /a
    // present it tries /a/b/c, /a/b and /a, leaving existing at 1, so that b and c are made below.
    // Any error other than ENOENT ends the search.
    for (;;) {
        std::string prefix;
        for (size_t i = 0; i < existing; ++i) prefix += "/" + parts[i];
        if (prefix.empty()) prefix = "/";
        folder = Descriptor(::open(prefix.c_str(), kFolderFlags));
        if (folder.Valid()) break;
        const int err = errno;
        if (err != ENOENT || !makeMissing || existing == 0) {
            error = existing == parts.size() || err != ENOENT ? OpenFailure(AT_FDCWD, prefix, err)
                                                             : uint32_t{kErrorPathNotFound};
            return nullptr;
        }
        --existing;
    }
    if (existing < parts.size()) {
        // New levels are made only where the user could make them too, and
        // nobody else could change them.
        SessionUserInfo user;
        if (!SessionUserOf(user, error)) return nullptr;
        struct stat st;
        if (::fstat(folder.Get(), &st) != 0) {
            error = WinErrorFromErrno(errno);
            return nullptr;
        }
        if (st.st_uid != user.uid || !OnlyRootAndUserCanWriteOpen(folder.Get(), st, user)) {
            error = kErrorAccessDenied;
            return nullptr;
        }
        // Each level is made relative to the descriptor of the one before, so renaming a parent
        // meanwhile cannot send the next level elsewhere.
        for (size_t i = existing; i < parts.size(); ++i) {
            Descriptor made;
            error = MakeLevel(folder, parts[i], user, made);
            if (error != kErrorSuccess) return nullptr;
            folder = std::move(made);
        }
    }
    std::shared_ptr<TargetFolder> held(new TargetFolder());
    held->path_ = native;
    held->folder_ = std::move(folder);
    error = kErrorSuccess;
    return held;
}

std::string TargetFolder::Below() const { return folder_.Valid() ? FdPath(folder_.Get()) : path_; }

// Empty for a folder that is held but not yet pinned, so Pin has to come first.
std::string TargetFolder::SessionPath() const
{
    if (mount_.Valid()) return FdPath(mount_.Get());
    return folder_.Valid() ? std::string() : path_;
}

std::string TargetFolder::BelowSession(const std::string& sessionNamed) const
{
    const std::string session = SessionPath();
    if (session.empty() || sessionNamed.compare(0, session.size(), session) != 0) return sessionNamed;
    size_t at = session.size();
    // The match must end at a level boundary: with session /s/4, /s/4/x/y gives x/y, /s/42 comes
    // back unchanged, and /s/4 itself gives an empty string.
    if (at < sessionNamed.size() && sessionNamed[at] != '/' && session.back() != '/') return sessionNamed;
    while (at < sessionNamed.size() && sessionNamed[at] == '/') ++at;
    return sessionNamed.substr(at);
}

uint32_t TargetFolder::Pin()
{
    if (!folder_.Valid()) return kErrorInvalidHandle;
    // Pinning again keeps the existing mount.
    if (mount_.Valid()) return kErrorSuccess;
    return Seam<FolderMounts>::Get().MountPrivately(folder_.Get(), mount_);
}

uint32_t TargetFolder::CheckHeld() const
{
    if (!folder_.Valid()) return kErrorSuccess;
    SessionUserInfo user;
    uint32_t error = kErrorSuccess;
    if (!SessionUserOf(user, error)) return error;
    struct stat held;
    if (::fstat(folder_.Get(), &held) != 0) return WinErrorFromErrno(errno);
    if (!OnlyRootAndUserCanWriteOpen(folder_.Get(), held, user)) return kErrorAccessDenied;
    // The name itself, not what a link standing there leads to.
    std::string name = path_;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // The trailing slashes had to go first, since a name ending in one would make the lookup
    // follow a link.
    struct stat named;
    if (::fstatat(AT_FDCWD, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return WinErrorFromErrno(errno);
    if (S_ISLNK(named.st_mode)) return kErrorCantResolveFilename;
    // Device and inode together identify the folder, so another one put under the same name is
    // refused.
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? kErrorSuccess : uint32_t{kErrorAccessDenied};
}

template <>
FolderMounts& Seam<FolderMounts>::Default()
{
    static KernelFolderMounts mounts;
    return mounts;
}

}  // namespace platform
