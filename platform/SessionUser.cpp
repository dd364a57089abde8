#include "platform/SessionUser.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/WinError.h"

namespace platform {
namespace {

class RealUser : public SessionUser {
public:
    bool Get(SessionUserInfo* info, uint32_t* error) override
    {
        info->uid = ::getuid();
        info->gid = ::getgid();
        std::vector<char> buffer(16384);
        passwd entry;
        passwd* found = nullptr;
        int rc = ::getpwuid_r(info->uid, &entry, buffer.data(), buffer.size(), &found);
        // An account without a passwd entry still owns its files by number.
        info->name = (rc == 0 && found) ? found->pw_name : std::to_string(info->uid);
        if (error) *error = kErrorSuccess;
        return true;
    }
};

}  // namespace

template <>
SessionUser& Seam<SessionUser>::Default()
{
    // Never destroyed: log targets still write files at exit, after function
    // statics made later than the log are gone.
    static RealUser* user = new RealUser();
    return *user;
}

}  // namespace platform
