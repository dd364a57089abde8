// Who may change a folder (the rule itself is told in PrivateFolder.h).
//   The rule on a file's status, its access list read from an open file or a
//     path (OnlyRootAndUserCanWriteWith and its two forms).
//   Whether an entry keeps its place in its folder (KeepsEntry), and a link's
//     text as names (ReadLinkNames).
//   The walk from the file system's root (CheckPrivateChain), the walk
//     below a root (CheckPrivateChainBelow) and the walk up to whose a folder
//     is (CheckUsersOwnChain).
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/AccessList.h"
#include "platform/Descriptor.h"
#include "platform/WalkBelow.h"
#include "platform/WinError.h"

namespace platform {
namespace {

uint32_t LastError() { return WinErrorFromErrno(errno); }

// The owner, the others' bits, then the list where the group bits give write:
// under a list they are its mask, and without write there no entry can write.
template <class ListLetsOthersWrite>
bool OnlyRootAndUserCanWriteWith(const struct stat& st, const SessionUserInfo& user, ListLetsOthersWrite others)
{
    if (st.st_uid != 0 && st.st_uid != user.uid) return false;
    if (st.st_mode & S_IWOTH) return false;
    return (st.st_mode & S_IWGRP) == 0 || !others();
}

// Only root and the session user can rename or replace the entry in its
// folder: the folder is private, or it is a shared one of theirs with the
// sticky bit and the entry is theirs too.
bool KeepsEntry(int folderFd, const struct stat& folder, const struct stat& entry, const SessionUserInfo& user)
{
    if (OnlyRootAndUserCanWriteOpen(folderFd, folder, user)) return true;
    const auto theirs = [&user](uid_t owner) { return owner == 0 || owner == user.uid; };
    return theirs(folder.st_uid) && (folder.st_mode & S_ISVTX) != 0 && theirs(entry.st_uid);
}

constexpr int kMostLinksOnTheWay = 16;

// A name still to walk; fromLink when it came from a link's text.
struct PendingName {
    std::string name;
    bool fromLink;
};

// A link's text as names, "." and ".." kept; false when it cannot be read.
bool ReadLinkNames(int folder, const std::string& name, std::string& text, std::vector<PendingName>& names)
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
    text.assign(buffer.data(), static_cast<size_t>(length));
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/') {
            part += text[i];
            continue;
        }
        if (!part.empty()) names.push_back({part, true});
        part.clear();
    }
    return true;
}

}  // namespace

bool OnlyRootAndUserCanWriteOpen(int fd, const struct stat& st, const SessionUserInfo& user)
{
    return OnlyRootAndUserCanWriteWith(st, user, [&] { return OpenFileListLetsOthersWrite(fd, st.st_gid, user.uid); });
}

bool OnlyRootAndUserCanWrite(const std::string& native, const struct stat& st, const SessionUserInfo& user)
{
    return OnlyRootAndUserCanWriteWith(
        st, user, [&] { return PathListLetsOthersWrite(native.empty() ? "." : native.c_str(), st.st_gid, user.uid); });
}

// CheckPrivateFolder's walk from the file system's root. A link on the way is
// judged along its own text, name by name with the same rule, as the system
// follows it: where it ends says nothing of the links it passed through, and
// another account's link among them could be repointed later.
uint32_t CheckPrivateChain(const std::string& native, const SessionUserInfo& user)
{
    if (native.empty() || native[0] != '/') return kErrorInvalidName;
    std::vector<std::string> parts;
    if (!SplitRelative(native, parts) && native.find_first_not_of('/') != std::string::npos) return kErrorInvalidName;
    std::deque<PendingName> pending;
    for (const std::string& part : parts) pending.push_back({part, false});
    // The folders walked to, from the root: none of them a link.
    std::vector<Descriptor> folders;
    std::vector<struct stat> stats;
    const auto enterRoot = [&folders, &stats]() {
        folders.clear();
        stats.clear();
        Descriptor root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!root.Valid() || ::fstat(root.Get(), &st) != 0) return false;
        folders.push_back(std::move(root));
        stats.push_back(st);
        return true;
    };
    if (!enterRoot()) return LastError();
    int links = 0;
    while (!pending.empty()) {
        const PendingName part = pending.front();
        pending.pop_front();
        if (part.name == ".") continue;
        if (part.name == "..") {
            if (folders.size() > 1) {
                folders.pop_back();
                stats.pop_back();
            }
            continue;
        }
        struct stat next;
        if (::fstatat(folders.back().Get(), part.name.c_str(), &next, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return LastError();
            // A link that leads nowhere yet: what would be made through it is
            // not judged here.
            if (part.fromLink) return kErrorCantResolveFilename;
            break;
        }
        if (!KeepsEntry(folders.back().Get(), stats.back(), next, user)) return kErrorAccessDenied;
        if (S_ISLNK(next.st_mode)) {
            if (++links > kMostLinksOnTheWay) return kErrorCantResolveFilename;
            std::string text;
            std::vector<PendingName> names;
            if (!ReadLinkNames(folders.back().Get(), part.name, text, names)) return kErrorCantResolveFilename;
            if (text[0] == '/' && !enterRoot()) return LastError();
            pending.insert(pending.begin(), names.begin(), names.end());
            continue;
        }
        if (!S_ISDIR(next.st_mode)) return kErrorDirectory;
        Descriptor folder(
            ::openat(folders.back().Get(), part.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!folder.Valid() || ::fstat(folder.Get(), &st) != 0) return LastError();
        folders.push_back(std::move(folder));
        stats.push_back(st);
    }
    // New names are made in the last folder there is.
    return OnlyRootAndUserCanWriteOpen(folders.back().Get(), stats.back(), user) ? kErrorSuccess : kErrorAccessDenied;
}

uint32_t CheckPrivateChainBelow(const std::string& root, const std::string& relative, const SessionUserInfo& user)
{
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts)) return kErrorInvalidName;
    Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) return errno == ENOENT ? uint32_t{kErrorSuccess} : LastError();
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        struct stat st;
        if (::fstatat(current.Get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? uint32_t{kErrorSuccess} : LastError();
        if (S_ISLNK(st.st_mode)) return kErrorCantResolveFilename;
        if (S_ISREG(st.st_mode)) {
            if (!last) return kErrorDirectory;
            // Its owner could change it later; a second name lies elsewhere.
            const bool theirs = st.st_uid == 0 || st.st_uid == user.uid;
            return theirs && st.st_nlink == 1 ? kErrorSuccess : kErrorAccessDenied;
        }
        if (!S_ISDIR(st.st_mode)) return kErrorAccessDenied;
        // Judged on the folder opened, its access list included.
        Descriptor next(::openat(current.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid() || ::fstat(next.Get(), &st) != 0) return LastError();
        if (!OnlyRootAndUserCanWriteOpen(next.Get(), st, user)) return kErrorAccessDenied;
        if (last) break;
        current = std::move(next);
    }
    return kErrorSuccess;
}

uint32_t CheckUsersOwnChain(const std::string& native, const SessionUserInfo& user)
{
    std::string path = native;
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) return st.st_uid == user.uid ? kErrorSuccess : kErrorAccessDenied;
        if (errno != ENOENT) return LastError();
        const std::string parent = ParentOf(path);
        if (parent == path) return kErrorPathNotFound;
        path = parent;
    }
}

}  // namespace platform
