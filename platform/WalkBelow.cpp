#include "platform/WalkBelow.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/WinError.h"

namespace platform {
namespace {

uint32_t LastError() { return WinErrorFromErrno(errno); }

}  // namespace

// The parts of a relative path; false for none, or for a "." or ".." part.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts)
{
    std::string part;
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && relative[i] != '\\' && relative[i] != '/') {
            part += relative[i];
            continue;
        }
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    return !parts.empty();
}

std::string ParentOf(const std::string& native)
{
    std::string trimmed = native;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

// The folder that holds the last part: the root as it is (a native path, not
// resolved again), then each folder part below it opened without following a
// link.
uint32_t OpenParentBelow(const std::string& root, const std::vector<std::string>& parts, Descriptor& folder)
{
    Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) return errno == ENOENT || errno == ENOTDIR ? uint32_t{kErrorPathNotFound} : LastError();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Descriptor next(::openat(current.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            // A link to a folder fails as "not a folder": told apart here.
            const int err = errno;
            struct stat st;
            if (err == ENOTDIR && ::fstatat(current.Get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                return kErrorCantResolveFilename;
            return err == ENOENT || err == ENOTDIR ? uint32_t{kErrorPathNotFound} : WinErrorFromErrno(err);
        }
        current = std::move(next);
    }
    folder = std::move(current);
    return kErrorSuccess;
}

// The entry below a root, a link in any part refused rather than followed.
uint32_t StatBelow(const std::string& root, const std::string& relative, struct stat& st)
{
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts)) return kErrorInvalidName;
    Descriptor folder;
    const uint32_t error = OpenParentBelow(root, parts, folder);
    if (error != kErrorSuccess) return error;
    if (::fstatat(folder.Get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? uint32_t{kErrorFileNotFound} : LastError();
    return S_ISLNK(st.st_mode) ? uint32_t{kErrorCantResolveFilename} : kErrorSuccess;
}

}  // namespace platform
