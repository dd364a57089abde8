#pragma once
// Who belongs to a group: the accounts that have it as their primary group and
// those the group database lists. A folder that its group may write is as safe
// as the user's own only when the group has no other member, as a user's
// private group has none (the usual group of a umask of 002).
#include <sys/types.h>

#include "platform/Seam.h"

namespace platform {

class GroupMembers {
public:
    virtual ~GroupMembers() = default;
    // An account other than root and the user belongs to the group; also true
    // when the account databases cannot be read, so that doubt never counts
    // as private.
    virtual bool HasOtherMember(gid_t group, uid_t user) = 0;
};

template <>
GroupMembers& Seam<GroupMembers>::Default();

}  // namespace platform
