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
// Whose a folder is: the folder, or the nearest one above it when it is
// missing, belongs to the session user, so whatever is written there the user
// could write too.
//
// The checks' answers, as Windows error numbers. The walk from the file
// system's root (CheckPrivateChain):
//   0     the path holds to the rule.
//   5     another account could change a name on the way, what stands in its
//         place, or the last folder that exists.
//   123   not an absolute path, or one with a "." or ".." name.
//   267   a file (or anything else but a folder or a link) where a folder was
//         asked: a name on the way, or the folder itself.
//   1921  a link that leads nowhere yet or cannot be read, or more than 16
//         links on the way.
// The walk below a root (CheckPrivateChainBelow):
//   0     the existing parts hold to the rule; also when the root or a part is
//         missing (what the writer makes there is its own).
//   5     a folder on the way that another account can write, anything but a
//         file or a folder, or a file at the end that is another account's or
//         has a second name elsewhere.
//   123   a relative path with no name, or with a "." or ".." name.
//   267   a file before the last name.
//   1921  a link, wherever it stands.
// Whose a folder is (CheckUsersOwnChain):
//   0     the folder, or the nearest one above it, is the user's (only the
//         status of what is there is read: a file of the user's counts too).
//   5     it is another account's, root's included.
//   3     a file on the way, or no part of the path exists.
// Each also gives the number of any other failure of the system
// (WinErrorFromErrno: 5 for a folder that cannot be searched, 206 for a name
// too long, 3 for a root below which the walk goes that is a file); and
// FileSystem's checks give the error of a session user that cannot be told,
// or 1168 when it tells none.
//
// Its users: FileSystem's CheckPrivateFolder, CheckPrivateBelow and
// CheckUsersOwnFolder (the storage folders; the folder an elevated agent
// writes a download into, the download's files there, and whose that folder
// is); the choice of the entries that count when a name is matched without
// regard to case (Paths.cpp, which also keeps a sticky folder's entries of
// root's and the user's as KeepsEntry does); the folder for all users' data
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

// The walk behind FileSystem::CheckUsersOwnFolder, up from a native path to
// the nearest part of it that exists (its answers are told there).
uint32_t CheckUsersOwnChain(const std::string& native, const SessionUserInfo& user);

}  // namespace platform
