#pragma once
// Who may change a folder: the rule every storage and name decision rests on.
//
// "Only root and the session user can change it" holds for a file or folder
// whose status shows:
//   - its owner is root or the session user;
//   - the others' write bit is clear;
//   - and, where the group write bit is set, no other account may write
//     through the group: without an access list the owning group has no
//     member but root and the user (GroupMembers.h); with one, the group bits
//     are its mask, and no entry the mask lets write (a named user, the
//     owning group, a named group) stands for another account, nor may all
//     others write (AccessList.h). A list that cannot be read, or an account
//     database that cannot be, counts as letting others write.
// Root may change anything; the rule is that no third account can.
//
// An entry keeps its place in a folder (no other account can rename it away
// or put another in its stead) when the folder holds to the rule, or when the
// folder is root's or the user's with the sticky bit and the entry is theirs.
//
// A path holds to it when, from the file system's root, every name on the
// way keeps its place and the last folder that exists holds to the rule (new
// names are made there). A folder is entered as itself, never through a
// link; a link on the way is judged along its own text, name by name, as the
// system follows it: where it ends says nothing of the links it passed
// through, and another account's link among them could be repointed later.
// A link that leads nowhere yet is refused.
//
// Below a root folder (the root itself not judged) no link is taken at all:
// every folder on the way holds to the rule, and a file at the end is root's
// or the user's and has no second name elsewhere.
//
// Its users: FileSystem's CheckPrivateFolder and CheckPrivateBelow (the
// storage folders; the folder an elevated agent writes a download into, and
// the download's files there); the choice of the entries that count when a name is matched without regard to case
// (Paths.cpp, which also keeps a sticky folder's entries of root's and the
// user's as KeepsEntry does); the folder for all users' data
// (SpecialFolders.cpp).
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/SessionUser.h"

namespace platform {

// Only root and the user can write a file or folder with this status: it is
// one of theirs, other accounts may not write it, and neither its group nor
// any entry of its access list lets another account write (AccessList.h,
// GroupMembers.h). The list is read from the open file fd, or from native
// (links followed), only where the group bits give write.
bool OnlyRootAndUserCanWriteOpen(int fd, const struct stat& st, const SessionUserInfo& user);
bool OnlyRootAndUserCanWrite(const std::string& native, const struct stat& st, const SessionUserInfo& user);

// The walk behind FileSystem::CheckPrivateFolder, from the file system's root
// to a native absolute path (its answers are told there).
uint32_t CheckPrivateChain(const std::string& native, const SessionUserInfo& user);

// The walk behind FileSystem::CheckPrivateBelow: the existing parts of a
// relative path below a root, no link followed (its answers are told there).
uint32_t CheckPrivateChainBelow(const std::string& root, const std::string& relative, const SessionUserInfo& user);

}  // namespace platform
