#pragma once
// Session users for tests of file ownership: another account ("nobody"), so
// that a test run as root sees files handed over, and one that cannot be told.
#include <set>
#include <string>
#include <utility>

#include "platform/GroupMembers.h"
#include "platform/SessionUser.h"
#include "platform/WinError.h"

namespace qvtest {

class NobodyUser : public platform::SessionUser {
public:
    static constexpr uid_t kId = 65534;
    bool Get(platform::SessionUserInfo* info, uint32_t*) override
    {
        info->uid = kId;
        info->gid = kId;
        info->name = "nobody";
        return true;
    }
};

// An ordinary account by its number, its group of the same number.
class AccountUser : public platform::SessionUser {
public:
    explicit AccountUser(uid_t id) : id_(id) {}
    bool Get(platform::SessionUserInfo* info, uint32_t*) override
    {
        info->uid = id_;
        info->gid = id_;
        info->name = "account" + std::to_string(id_);
        return true;
    }

private:
    uid_t id_;
};

// The groups named are the user's private ones; every other group has other
// members.
class PrivateGroups : public platform::GroupMembers {
public:
    explicit PrivateGroups(std::set<gid_t> groups) : groups_(std::move(groups)) {}
    bool HasOtherMember(gid_t group, uid_t) override { return groups_.count(group) == 0; }

private:
    std::set<gid_t> groups_;
};

class UnknownUser : public platform::SessionUser {
public:
    bool Get(platform::SessionUserInfo*, uint32_t* error) override
    {
        *error = platform::kErrorNotFound;
        return false;
    }
};

}  // namespace qvtest
