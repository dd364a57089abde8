#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/CharCase.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool Exists(const std::string& nativePath)
{
    struct stat st;
    return ::lstat(nativePath.empty() ? "." : nativePath.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; "" if none.
// Of several, the one first in byte order, so that the answer never depends on
// the order the file system lists them in.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return "";
    std::string found;
    const std::string lowered = CharLower(name);
    while (dirent* entry = ::readdir(dir)) {
        std::string candidate = entry->d_name;
        if (candidate.size() != name.size() || CharLower(candidate) != lowered) continue;
        if (found.empty() || candidate < found) found = candidate;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string FromNative(const std::string& nativePath)
{
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!nativePath.empty() && nativePath[0] == '/') path = "Z:" + path;
    return path;
}

std::string ToNative(const std::string& windowsPath)
{
    std::string rest = windowsPath;
    bool absolute = false;
    if (HasDrive(rest)) {
        rest.erase(0, 2);
        absolute = true;
    }
    if (!rest.empty() && IsSeparator(rest[0])) absolute = true;
    const bool trailing = !rest.empty() && IsSeparator(rest.back());

    std::vector<std::string> components;
    std::string current;
    for (char c : rest) {
        if (IsSeparator(c)) {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(current);

    std::string native = absolute ? "/" : "";
    bool resolving = true;
    for (size_t i = 0; i < components.size(); ++i) {
        std::string name = components[i];
        if (resolving && name != "." && name != "..") {
            if (!Exists(native + name)) {
                std::string match = FindNoCase(native, name);
                if (match.empty()) resolving = false;  // nothing further down can exist
                else name = match;
            }
        }
        native += name;
        if (i + 1 < components.size()) native += '/';
    }
    if (trailing && !components.empty()) native += '/';
    return native;
}

}  // namespace platform
