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
    // Native home folder; empty when the account has none.
    std::string home;
    // The process runs as root on behalf of this (other) user.
    bool elevatedForOther = false;
};

class SessionUser {
public:
    virtual ~SessionUser() = default;
    // False (with a Windows error number) when the account cannot be told.
    virtual bool Get(SessionUserInfo* info, uint32_t* error) = 0;
    // The account's number alone; by default Get's, or the process's real
    // user when Get cannot tell.
    virtual uid_t Id();
};

template <>
SessionUser& Seam<SessionUser>::Default();

// The session user, or the process's real user when it cannot be told.
SessionUserInfo GetSessionUser();

// The session user's number alone: GetSessionUser().uid without the account
// database, for callers that ask at every path they resolve.
uid_t GetSessionUserId();

// The user named by the elevation helper (ElevationContract.h) when the process
// really runs as root; false otherwise. A process that is not root ignores the
// variable, so it never changes whose files a normal program touches.
bool ReadElevatedForUid(uid_t& uid);

// Gives a file or folder the program just created to the session user when the
// process runs as root for someone else, so the same program without elevation
// can still change it. False when that was needed and failed.
bool HandToSessionUser(const std::string& nativePath);
// The same for a file the program holds open: the file it made, whatever its
// name has become since.
bool HandOpenFileToSessionUser(int fd);

}  // namespace platform
