#pragma once
// The account whose files the programs create: the real user of the process by
// default. A program started elevated for someone else puts that user in place,
// so that folders, settings and file owners stay that user's.
#include <sys/types.h>

#include <cstdint>

#include <string>

#include "platform/Seam.h"

namespace platform {

struct SessionUserInfo {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

class SessionUser {
public:
    virtual ~SessionUser() = default;
    // False (with a Windows error number) when the account cannot be told.
    virtual bool Get(SessionUserInfo* info, uint32_t* error) = 0;
};

template <>
SessionUser& Seam<SessionUser>::Default();

}  // namespace platform
