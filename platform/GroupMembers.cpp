#include "platform/GroupMembers.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool IsRootOrUser(uid_t uid, uid_t user) { return uid == 0 || uid == user; }

// The group database's entry; false when it could not be read (a group
// without an entry lists no one).
bool ListedMembers(gid_t group, std::vector<std::string>& names)
{
    std::vector<char> buffer(16384);
    for (;;) {
        struct group entry{};
        struct group* found = nullptr;
        const int rc = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0) return false;
        if (found && entry.gr_mem)
            for (char** member = entry.gr_mem; *member; ++member) names.emplace_back(*member);
        return true;
    }
}

// A listed name that names no account is someone the databases cannot tell.
bool NameIsRootOrUser(const std::string& name, uid_t user)
{
    std::vector<char> buffer(16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && found && IsRootOrUser(entry.pw_uid, user);
    }
}

// Whether another account has the group as its primary group: a walk over the
// whole account database, whose position is shared by the process.
bool OtherPrimaryMember(gid_t group, uid_t user)
{
    static std::mutex walk;
    std::lock_guard<std::mutex> lock(walk);
    ::setpwent();
    std::vector<char> buffer(16384);
    bool other = false;
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == ENOENT || (rc == 0 && !found)) break;
        if (rc != 0) {
            other = true;
            break;
        }
        if (entry.pw_gid == group && !IsRootOrUser(entry.pw_uid, user)) {
            other = true;
            break;
        }
    }
    ::endpwent();
    return other;
}

bool AskDatabases(gid_t group, uid_t user)
{
    std::vector<std::string> names;
    if (!ListedMembers(group, names)) return true;
    for (const std::string& name : names)
        if (!NameIsRootOrUser(name, user)) return true;
    return OtherPrimaryMember(group, user);
}

// What the account files were when the answers were found: they are replaced
// whole (or at least touched) on every change, so a new member shows here.
struct DatabaseStamp {
    struct Part {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        struct timespec changed {};
        bool present = false;
    };
    Part files[2];

    static DatabaseStamp Now()
    {
        DatabaseStamp stamp;
        const char* const names[2] = {"/etc/passwd", "/etc/group"};
        for (int i = 0; i < 2; ++i) {
            struct stat st;
            Part& part = stamp.files[i];
            part.present = ::stat(names[i], &st) == 0;
            if (!part.present) continue;
            part.device = st.st_dev;
            part.inode = st.st_ino;
            part.size = st.st_size;
            part.modified = st.st_mtim;
            part.changed = st.st_ctim;
        }
        return stamp;
    }
    bool operator==(const DatabaseStamp& other) const
    {
        for (int i = 0; i < 2; ++i) {
            const Part& a = files[i];
            const Part& b = other.files[i];
            if (a.present != b.present || a.device != b.device || a.inode != b.inode || a.size != b.size ||
                a.modified.tv_sec != b.modified.tv_sec || a.modified.tv_nsec != b.modified.tv_nsec ||
                a.changed.tv_sec != b.changed.tv_sec || a.changed.tv_nsec != b.changed.tv_nsec)
                return false;
        }
        return true;
    }
};

// A folder that its group may write can lie on the way of every path the
// programs resolve: the databases are read again only when their files changed.
class AccountDatabaseGroups : public GroupMembers {
public:
    bool HasOtherMember(gid_t group, uid_t user) override
    {
        const DatabaseStamp stamp = DatabaseStamp::Now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!(stamp == stamp_)) {
                answers_.clear();
                stamp_ = stamp;
            }
            auto known = answers_.find({group, user});
            if (known != answers_.end()) return known->second;
        }
        const bool other = AskDatabases(group, user);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stamp == stamp_) answers_[{group, user}] = other;
        return other;
    }

private:
    std::mutex mutex_;
    DatabaseStamp stamp_;
    std::map<std::pair<gid_t, uid_t>, bool> answers_;
};

}  // namespace

template <>
GroupMembers& Seam<GroupMembers>::Default()
{
    // Never destroyed: a check may still run at exit.
    static AccountDatabaseGroups* groups = new AccountDatabaseGroups();
    return *groups;
}

}  // namespace platform
