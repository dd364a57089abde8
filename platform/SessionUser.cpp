#include "platform/SessionUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/ElevationContract.h"
#include "platform/WinError.h"

namespace platform {
namespace {

bool ParseUid(const char* text, uid_t& uid)
{
    if (!text || !*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // (uid_t)-1 stands for "no user" in the kernel's calls.
        if (value >= 0xFFFFFFFFull) return false;
    }
    uid = static_cast<uid_t>(value);
    return true;
}

// Fills gid, name and home from the account database; false when the account
// has no entry.
bool LookUp(uid_t uid, SessionUserInfo& info)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found) return false;
        break;
    }
    info.gid = entry.pw_gid;
    info.name = entry.pw_name ? entry.pw_name : "";
    info.home = entry.pw_dir ? entry.pw_dir : "";
    return true;
}

class ProcessUser : public SessionUser {
public:
    bool Get(SessionUserInfo* info, uint32_t* error) override
    {
        *info = SessionUserInfo{};
        uid_t elevatedFor = 0;
        if (ReadElevatedForUid(elevatedFor) && elevatedFor != 0) {
            info->uid = elevatedFor;
            info->elevatedForOther = true;
            // An account without a passwd entry still owns its files by number.
            if (!LookUp(info->uid, *info)) {
                info->gid = static_cast<gid_t>(info->uid);
                info->name = std::to_string(info->uid);
            }
            // HOME is root's here; the account database names the user's.
        } else {
            info->uid = ::getuid();
            if (!LookUp(info->uid, *info)) {
                info->gid = ::getgid();
                info->name = std::to_string(info->uid);
            } else {
                info->gid = ::getgid();
            }
            const char* home = std::getenv("HOME");
            if (home && home[0] == '/') info->home = home;
        }
        if (error) *error = kErrorSuccess;
        return true;
    }

    // As Get tells it, without the account database.
    uid_t Id() override
    {
        const uid_t real = ::getuid();
        uid_t elevatedFor = 0;
        if (real == 0 && ::geteuid() == 0 && ParseUid(std::getenv(kElevatedForUidVariable), elevatedFor) &&
            elevatedFor != 0)
            return elevatedFor;
        return real;
    }
};

}  // namespace

template <>
SessionUser& Seam<SessionUser>::Default()
{
    // Never destroyed: log targets still write files at exit, after function
    // statics made later than the log are gone.
    static ProcessUser* user = new ProcessUser();
    return *user;
}

uid_t SessionUser::Id()
{
    SessionUserInfo info;
    uint32_t error = kErrorSuccess;
    return Get(&info, &error) ? info.uid : ::getuid();
}

uid_t GetSessionUserId() { return Seam<SessionUser>::Get().Id(); }

SessionUserInfo GetSessionUser()
{
    SessionUserInfo info;
    if (!Seam<SessionUser>::Get().Get(&info, nullptr)) {
        info = SessionUserInfo{};
        info.uid = ::getuid();
        info.gid = ::getgid();
        info.name = std::to_string(info.uid);
    }
    return info;
}

bool ReadElevatedForUid(uid_t& uid)
{
    if (::getuid() != 0 || ::geteuid() != 0) return false;
    return ParseUid(std::getenv(kElevatedForUidVariable), uid);
}

bool HandToSessionUser(const std::string& nativePath)
{
    if (::geteuid() != 0) return true;
    SessionUserInfo user = GetSessionUser();
    if (user.uid == 0) return true;
    return ::lchown(nativePath.c_str(), user.uid, user.gid) == 0;
}

bool HandOpenFileToSessionUser(int fd)
{
    if (::geteuid() != 0) return true;
    SessionUserInfo user = GetSessionUser();
    if (user.uid == 0) return true;
    return ::fchown(fd, user.uid, user.gid) == 0;
}

}  // namespace platform
