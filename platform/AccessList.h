#pragma once
// What a folder's POSIX access list lets other accounts do. Under such a list
// the group bits of the mode are the list's mask, and the named users and
// groups it holds may write as the owner's group may: a folder is only as
// private as every entry that may write.
#include <sys/types.h>

#include <cstddef>

namespace platform {

// The raw "system.posix_acl_access" attribute of a file, as the kernel keeps
// it: the bytes read and their count, or no list, or a list that could not
// be read.
struct AccessListBytes {
    enum class State { kNone, kRead, kUnreadable };
    State state = State::kNone;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
};

// An account other than root and the user may write through the list: a named
// user, the owning group (gid) or a named group with another member
// (GroupMembers.h), or all others, each as the mask lets it. A list that could
// not be read, or whose format is not known, counts as letting others write.
bool AccessListLetsOthersWrite(const AccessListBytes& list, gid_t owningGroup, uid_t user);

// The list of an open file or folder (fd), or of a path, links followed; then
// judged as above. Only called where the mode's group bits give write: where
// they do not, no entry of any list can.
bool OpenFileListLetsOthersWrite(int fd, gid_t owningGroup, uid_t user);
bool PathListLetsOthersWrite(const char* path, gid_t owningGroup, uid_t user);

}  // namespace platform
