#include "core/SameFile.h"

#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

bool IdentityOf(const std::string& path, platform::FileIdentity& identity)
{
    return platform::Files().GetIdentity(path, &identity) == platform::kErrorSuccess;
}

bool SameIdentity(const platform::FileIdentity& a, const platform::FileIdentity& b)
{
    return a.volume == b.volume && a.index == b.index;
}

// The folder a path lies in ("." for a bare name) and its last part.
void Split(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    folder = path.substr(0, slash);
    // The root keeps its separator ("Z:\").
    if (folder.empty() || folder.back() == ':') folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    platform::FileIdentity first;
    platform::FileIdentity second;
    const bool firstExists = IdentityOf(a, first);
    const bool secondExists = IdentityOf(b, second);
    if (firstExists && secondExists) return SameIdentity(first, second);

    std::string firstFolder, firstName, secondFolder, secondName;
    Split(a, firstFolder, firstName);
    Split(b, secondFolder, secondName);
    // Names are matched without regard to case, as the paths are resolved.
    if (firstName.empty() || ToLower(firstName) != ToLower(secondName)) return false;
    return IdentityOf(firstFolder, first) && IdentityOf(secondFolder, second) && SameIdentity(first, second);
}
