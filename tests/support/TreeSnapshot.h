#pragma once
// What a test compares to tell that nothing below a folder changed: the owner,
// the mode and the bytes (of a file) or the target (of a link) of every entry,
// links not followed.
#include <sys/types.h>

#include <map>
#include <string>
#include <tuple>

namespace qvtest {

using TreeEntry = std::tuple<uid_t, mode_t, std::string>;

// Every entry below the folder by its path below it ("/sub/file"), so that a
// folder moved elsewhere compares equal; empty when the folder is missing.
std::map<std::string, TreeEntry> SnapshotTree(const std::string& folder);

}  // namespace qvtest
