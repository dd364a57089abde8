#include "platform/GroupMembers.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <mutex>
#include <string>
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

class AccountDatabaseGroups : public GroupMembers {
public:
    bool HasOtherMember(gid_t group, uid_t user) override
    {
        std::vector<std::string> names;
        if (!ListedMembers(group, names)) return true;
        for (const std::string& name : names)
            if (!NameIsRootOrUser(name, user)) return true;
        return OtherPrimaryMember(group, user);
    }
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
