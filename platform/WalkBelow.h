#pragma once
// The walk below a root folder that follows no link: the root taken as it is
// (a native path, not resolved again), then each part below it opened from
// the folder before it. The calls below a root build on it.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Descriptor.h"

namespace platform {

// The parts of a relative path; false for none, or for a "." or ".." part.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts);

// The folder that holds a native path's last name: "/" for one at the root,
// "." for a bare name; trailing slashes do not count.
std::string ParentOf(const std::string& native);

// The folder that holds the last part: the root as it is, then each folder
// part below it opened without following a link. 1921 for a link on the way,
// 3 for a part missing or not a folder.
uint32_t OpenParentBelow(const std::string& root, const std::vector<std::string>& parts, Descriptor& folder);

// The entry below a root, a link in any part refused rather than followed.
uint32_t StatBelow(const std::string& root, const std::string& relative, struct stat& st);

}  // namespace platform
