// The Windows path form and its resolution to native paths.
//   Helpers: separators, drives, the folder stamp and whose entries count.
//   FolderIndex: each folder's names by their lower-case form, read again only
//     when the folder changed, and the entry last chosen for each name.
//   The choice of one entry for a name in a folder.
//   FromNative, ResolveNative and ToNative.
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CharCase.h"
#include "platform/NameListing.h"
#include "platform/PrivateFolder.h"
#include "platform/SessionUser.h"
#include "platform/WinError.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

const char* FolderName(const std::string& native) { return native.empty() ? "." : native.c_str(); }

// Accounts other than root and the session user can add entries to the
// folder. The user is asked for only when the folder is not root's alone.
template <class SessionUserId>
bool OthersCanAddEntries(const std::string& native, const struct stat& folder, SessionUserId& user)
{
    if (folder.st_uid == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    SessionUserInfo info;
    info.uid = user();
    return !OnlyRootAndUserCanWrite(FolderName(native), folder, info);
}

template <class SessionUserId>
bool RootOrUsers(const struct stat& entry, SessionUserId& user)
{
    return entry.st_uid == 0 || entry.st_uid == user();
}

// What changes whenever an entry is added, removed or renamed in a folder. The
// change time cannot be set by anybody but through the clock, so a folder's
// owner cannot hide a change by putting its times back.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    off_t size = 0;

    explicit FolderStamp(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), modified(st.st_mtim), changed(st.st_ctim), size(st.st_size)
    {
    }
    bool operator==(const FolderStamp& o) const
    {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && size == o.size;
    }
};

// A folder's times advance in ticks of the clock (coarser on some file
// systems): a second change within the tick of the first leaves them as they
// were. A listing read when the last change is at least this old cannot miss
// one, since a later change falls into a later tick.
constexpr time_t kSettledSeconds = 2;

bool SettledAt(const struct timespec& now, const FolderStamp& stamp)
{
    const struct timespec& latest =
        (stamp.changed.tv_sec > stamp.modified.tv_sec ||
         (stamp.changed.tv_sec == stamp.modified.tv_sec && stamp.changed.tv_nsec > stamp.modified.tv_nsec))
            ? stamp.changed
            : stamp.modified;
    return now.tv_sec - latest.tv_sec > kSettledSeconds;
}

using NameIndex = std::unordered_map<std::string, std::vector<std::string>>;

// The names of an open folder (fd, closed here) through the listing seam.
bool ReadNames(int fd, std::vector<std::string>& names) { return Seam<NameListing>::Get().ReadNames(fd, names); }

// Every name of a folder's listing by its lower-case form; each list in byte order.
void IndexNames(const std::vector<std::string>& names, NameIndex& index)
{
    for (const std::string& name : names) index[CharLower(name)].push_back(name);
    for (auto& matches : index) std::sort(matches.second.begin(), matches.second.end());
}

// The names of folders that were searched for a name in another case, kept
// while the folder stays as it was: a folder of thousands of entries (the
// temporary folder) is read once, not at every path that passes through it.
// And the entry last chosen for each name in another case, kept while it
// stands, so that a folder that keeps changing is not read again at each use.
class FolderIndex {
public:
    // The entries of the folder (native, st its status) that match name without
    // regard to case, in byte order.
    std::vector<std::string> Matches(const std::string& folder, const struct stat& st, const std::string& name)
    {
        const std::string lowered = CharLower(name);
        const FolderStamp stamp(st);
        Reentry reentry;
        if (reentry.nested) return ReadMatches(folder, lowered);
        std::vector<std::string> found;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto known = folders_.find({stamp.device, stamp.inode});
            if (known != folders_.end() && known->second.settled && known->second.stamp == stamp) {
                known->second.lastUse = ++uses_;
                auto names = known->second.names.find(lowered);
                if (names != known->second.names.end()) found = names->second;
                return found;
            }
        }
        return ReadAndKeep(folder, lowered);
    }

    // The entry chosen before for a name (lowered, its lower-case form) in the
    // folder (st its status); false when none is kept.
    bool Chosen(const struct stat& st, const std::string& lowered, std::string& name)
    {
        Reentry reentry;
        if (reentry.nested) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = chosen_.find({st.st_dev, st.st_ino, lowered});
        if (known == chosen_.end()) return false;
        known->second.lastUse = ++uses_;
        name = known->second.name;
        return true;
    }

    void KeepChosen(const struct stat& st, const std::string& lowered, const std::string& name)
    {
        Reentry reentry;
        if (reentry.nested) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const ChosenKey key{st.st_dev, st.st_ino, lowered};
        if (!chosen_.count(key)) DropOldest(chosen_, kMostChosen);
        chosen_.insert_or_assign(key, ChosenName{name, ++uses_});
    }

private:
    // A crash handler that interrupts this thread inside the index reads the
    // folder itself and keeps nothing.
    struct Reentry {
        Reentry() : nested(Busy()) { Busy() = true; }
        ~Reentry()
        {
            if (!nested) Busy() = false;
        }
        static bool& Busy()
        {
            static thread_local bool busy = false;
            return busy;
        }
        const bool nested;
    };

    struct Entry {
        explicit Entry(const FolderStamp& folderStamp) : stamp(folderStamp) {}
        FolderStamp stamp;
        bool settled = false;
        NameIndex names;
        uint64_t lastUse = 0;
    };
    using ChosenKey = std::tuple<dev_t, ino_t, std::string>;
    struct ChosenName {
        std::string name;
        uint64_t lastUse = 0;
    };
    static constexpr size_t kMostFolders = 32;
    static constexpr size_t kMostChosen = 256;

    template <class Map>
    static void DropOldest(Map& map, size_t most)
    {
        if (map.size() < most) return;
        auto oldest = std::min_element(map.begin(), map.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        map.erase(oldest);
    }

    static std::vector<std::string> ReadMatches(const std::string& folder, const std::string& lowered)
    {
        std::vector<std::string> found;
        std::vector<std::string> names;
        const int fd = ::open(FolderName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || !ReadNames(fd, names)) return found;
        for (const std::string& name : names)
            if (name.size() == lowered.size() && CharLower(name) == lowered) found.push_back(name);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::vector<std::string> ReadAndKeep(const std::string& folder, const std::string& lowered)
    {
        std::vector<std::string> found;
        // The time is taken before the folder's status: what the listing
        // holds is at least as new as both.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int fd = ::open(FolderName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return found;
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return found;
        }
        std::vector<std::string> names;
        if (!ReadNames(fd, names)) return found;
        Entry entry(FolderStamp{st});
        IndexNames(names, entry.names);
        entry.settled = SettledAt(now, entry.stamp);
        auto matches = entry.names.find(lowered);
        if (matches != entry.names.end()) found = matches->second;

        std::lock_guard<std::mutex> lock(mutex_);
        entry.lastUse = ++uses_;
        const std::pair<dev_t, ino_t> key{entry.stamp.device, entry.stamp.inode};
        if (!folders_.count(key)) DropOldest(folders_, kMostFolders);
        folders_.insert_or_assign(key, std::move(entry));
        return found;
    }

    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, Entry> folders_;
    std::map<ChosenKey, ChosenName> chosen_;
    uint64_t uses_ = 0;
};

FolderIndex& Index()
{
    // Never destroyed: log targets still resolve paths at exit.
    static FolderIndex* index = new FolderIndex();
    return *index;
}

// The entry for name in the folder (native, st its status) when the exact
// name is missing (exact null) or is another account's. Root's and the
// session user's entries come first in any folder, in byte order (the exact
// name, were it theirs, was taken before); another account's entry only when
// none of theirs matches, the exact name first, and never in a folder that
// others can add entries to. Empty when nothing matches; refused when only
// another account's entries match where others add entries.
struct Choice {
    std::string name;
    bool refused = false;
};

template <class SessionUserId>
Choice Choose(const std::string& folder, const struct stat& st, const std::string& name, const struct stat* exact,
              SessionUserId& user)
{
    Choice choice;
    const bool open = OthersCanAddEntries(folder, st, user);
    // Where no other account can rename or remove root's and the user's
    // entries, the one chosen last stays the first of theirs while it stands:
    // only root and the user can add one of theirs before it.
    const bool keepsTheirs = !open || (RootOrUsers(st, user) && (st.st_mode & S_ISVTX) != 0);
    const std::string lowered = CharLower(name);
    std::string chosen;
    if (keepsTheirs && Index().Chosen(st, lowered, chosen)) {
        struct stat entry;
        if (::lstat((folder + chosen).c_str(), &entry) == 0 && RootOrUsers(entry, user)) {
            choice.name = chosen;
            return choice;
        }
    }
    const std::vector<std::string> matches = Index().Matches(folder, st, name);
    std::string anotherAccounts = exact ? name : "";
    for (const std::string& match : matches) {
        if (match == name) continue;  // the exact name, another account's
        struct stat entry;
        if (::lstat((folder + match).c_str(), &entry) != 0) continue;  // gone meanwhile
        if (RootOrUsers(entry, user)) {
            choice.name = match;
            if (keepsTheirs) Index().KeepChosen(st, lowered, match);
            return choice;
        }
        if (anotherAccounts.empty()) anotherAccounts = match;
    }
    if (open) choice.refused = !anotherAccounts.empty();
    else choice.name = anotherAccounts;
    return choice;
}

}  // namespace

std::string FromNative(const std::string& nativePath)
{
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!nativePath.empty() && nativePath[0] == '/') path = "Z:" + path;
    return path;
}

NativePath ResolveNative(const std::string& windowsPath)
{
    NativePath result;
    std::string rest = windowsPath;
    bool absolute = false;
    if (HasDrive(rest)) {
        rest.erase(0, 2);
        absolute = true;
    }
    if (!rest.empty() && IsSeparator(rest[0])) absolute = true;
    const bool trailing = !rest.empty() && IsSeparator(rest.back());

    std::vector<std::string> components;
    std::string current;
    for (char c : rest) {
        if (IsSeparator(c)) {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(current);

    // The session user is asked for only when an entry on the way is neither
    // root's nor a folder's that was already judged.
    uid_t user = 0;
    bool userKnown = false;
    const auto sessionUser = [&]() {
        if (!userKnown) user = GetSessionUserId();
        userKnown = true;
        return user;
    };
    std::string native = absolute ? "/" : "";
    // The status of the folder the next name is looked up in, when known: each
    // name's own lstat serves as it, so a private path costs no more calls.
    struct stat folder {};
    bool folderKnown = false;
    bool resolving = true;
    for (size_t i = 0; i < components.size(); ++i) {
        std::string name = components[i];
        bool nextKnown = false;
        struct stat entry {};
        if (resolving && name != "." && name != "..") {
            const bool exists = ::lstat((native + name).c_str(), &entry) == 0;
            if (exists && RootOrUsers(entry, sessionUser)) {
                nextKnown = !S_ISLNK(entry.st_mode);
            } else if (!exists && errno != ENOENT) {
                resolving = false;  // not searchable: what follows is as given
            } else {
                if (!folderKnown) folderKnown = ::stat(FolderName(native), &folder) == 0;
                Choice choice;
                // Another account's entry in a folder that cannot be judged is not taken.
                if (folderKnown) choice = Choose(native, folder, name, exists ? &entry : nullptr, sessionUser);
                else choice.refused = exists;
                if (choice.refused) {
                    result.error = kErrorAccessDenied;
                    return result;
                }
                if (choice.name.empty()) {
                    resolving = false;  // nothing further down can exist
                } else {
                    nextKnown = choice.name == name && exists && !S_ISLNK(entry.st_mode);
                    name = choice.name;
                }
            }
        }
        native += name;
        if (i + 1 < components.size()) native += '/';
        folderKnown = nextKnown;
        if (nextKnown) folder = entry;
    }
    if (trailing && !components.empty()) native += '/';
    result.path = native;
    return result;
}

std::string ToNative(const std::string& windowsPath) { return ResolveNative(windowsPath).path; }

}  // namespace platform
