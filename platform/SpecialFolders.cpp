#include "platform/SpecialFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/SessionUser.h"

namespace platform {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return "";
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A folder below /tmp that only the user can change. One that another account
// made first under the same name (to read or replace what the programs keep
// there, the agent's executable among it) is passed over for the next name;
// "" when every name is taken.
std::string PrivateTempFolder(const SessionUserInfo& user)
{
    const std::string base = "/tmp/quarvel-" + std::to_string(user.uid);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (::mkdir(path.c_str(), 0700) == 0) {
            HandToSessionUser(path);
            return path;  // made just now: no one else's
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user.uid &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return path;
    }
    return "";
}

// The user's home, or a private folder of the user's own when the account has
// none; "" when there is neither.
std::string HomeOf(const SessionUserInfo& user)
{
    if (!user.home.empty() && user.home[0] == '/') return user.home;
    return PrivateTempFolder(user);
}

// "" when the variable is not set and the user has no home of any kind.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome, const SessionUserInfo& user)
{
    // An elevated program sees these only when the helper kept the user's
    // environment; otherwise the account's home gives the defaults.
    std::string path = AbsoluteVariable(variable);
    if (!path.empty()) return path;
    const std::string home = HomeOf(user);
    return home.empty() ? home : home + fallbackBelowHome;
}

// Creates every missing level with owner-only rights (as the XDG folders are)
// and hands the new levels to the session user.
void CreateFolders(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string level = path.substr(0, pos);
        if (::mkdir(level.c_str(), 0700) == 0) HandToSessionUser(level);
    }
}

// Other accounts must not be able to place or change files in the folder.
bool IsPrivateFolder(const std::string& path, const SessionUserInfo& user)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;  // nothing to judge yet
    return OnlyRootAndUserCanWrite(path, st, user);
}

class XdgSpecialFolders : public SpecialFolders {
public:
    std::string GetFolderPath(int csidl) override
    {
        SessionUserInfo user = GetSessionUser();
        std::string path;
        switch (csidl & ~CSIDL_FLAG_MASK) {
        case CSIDL_APPDATA: path = XdgFolder("XDG_DATA_HOME", "/.local/share", user); break;
        case CSIDL_LOCAL_APPDATA: path = XdgFolder("XDG_STATE_HOME", "/.local/state", user); break;
        case CSIDL_COMMON_APPDATA: path = CommonFolder(user, (csidl & CSIDL_FLAG_CREATE) != 0); break;
        default: return "";
        }
        if (path.empty()) return path;
        if (csidl & CSIDL_FLAG_CREATE) CreateFolders(path);
        return FromNative(path);
    }

private:
    static std::string CommonFolder(const SessionUserInfo& user, bool create)
    {
        std::string configured = AbsoluteVariable(kCommonAppDataVariable);
        if (!configured.empty()) {
            if (create) CreateFolders(configured);
            if (IsPrivateFolder(configured, user)) return configured;
            OutputDebugText("The common application-data folder " + configured +
                            " is writable by other accounts; using the user's data folder\n");
        }
        return XdgFolder("XDG_DATA_HOME", "/.local/share", user);
    }
};

}  // namespace

template <>
SpecialFolders& Seam<SpecialFolders>::Default()
{
    // Never destroyed: a crash or a log line at exit may still need it.
    static XdgSpecialFolders* folders = new XdgSpecialFolders();
    return *folders;
}

std::string NativeConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config", GetSessionUser());
}

}  // namespace platform
