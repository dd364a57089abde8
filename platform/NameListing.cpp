/*
 * Lists a folder with readdir from an already open descriptor, as the default behind the listing
 * seam.
 */
#include "platform/NameListing.h"

#include <dirent.h>
#include <unistd.h>

namespace platform {
namespace {

class DirectoryListing : public NameListing {
public:
    bool ReadNames(int fd, std::vector<std::string>& names) override
    {
        // On success the stream owns fd and closedir closes it; on failure fd stays open, so it is
        // closed here to keep the promise that it is closed either way.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
        return true;
    }
};

}  // namespace

template <>
NameListing& Seam<NameListing>::Default()
{
    // Never destroyed: log targets still resolve paths at exit.
    static DirectoryListing* listing = new DirectoryListing();
    return *listing;
}

}  // namespace platform
