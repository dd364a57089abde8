#pragma once
// The folder a download writes into. The user's own agent names it and writes
// with the user's rights: each call looks the name up again. A root agent
// holds it open from the moment it is judged: every later act below it (the
// calls below a root, given Below()) starts from the folder held, and the
// torrent session writes through a private mount of that folder alone, on
// which no link is followed (SessionPath()). A name exchanged with a link
// meanwhile, the folder's or one below it, leads none of them elsewhere.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Descriptor.h"
#include "platform/Seam.h"

namespace platform {

class TargetFolder {
public:
    // By name: Below() and SessionPath() are the native path itself.
    // (Not explicit: wherever a folder is named, its name serves.)
    TargetFolder(const std::string& native);
    // Held: the folder at the native path, its last name not followed when it
    // is a link (1921), 267 for a file, 3 when missing. When makeMissing, the
    // missing levels are made first, each in the one above through its handle,
    // and given to the session user, but only where the nearest existing
    // folder is the user's own and no other account can change it (else 5).
    static std::shared_ptr<TargetFolder> Hold(const std::string& native, bool makeMissing, uint32_t& error);

    TargetFolder(TargetFolder&&) = default;
    TargetFolder& operator=(TargetFolder&&) = default;

    bool IsHeld() const { return folder_.Valid(); }
    // The native path the folder was named by (for lines, lists and statuses).
    const std::string& Path() const { return path_; }
    // The root for the calls below a root: a name that reaches the folder
    // held whatever its own name has become.
    std::string Below() const;
    // The torrent session's save path: the private mount once Pin() made it.
    std::string SessionPath() const;
    // A path the session names (a file of its save path) as the part below
    // the folder, so that lines and statuses never show the private mount;
    // any other path as it is.
    std::string BelowSession(const std::string& sessionNamed) const;
    // Held: the mount the session writes through (FolderMounts); its error,
    // and nothing for the session to write through, when it cannot be had.
    uint32_t Pin();
    // Held: the name still leads to the folder held, and no account but root
    // and the session user can change it (5 otherwise, 1921 for a link now
    // standing at its name). By name: success.
    uint32_t CheckHeld() const;

private:
    TargetFolder() = default;

    std::string path_;
    Descriptor folder_;
    Descriptor mount_;
};

// The private mount of a folder held open: a detached copy of exactly that
// folder, on which no link is followed and no program or device file acts as
// one. Replaceable: a test refuses it as a system without the right would.
class FolderMounts {
public:
    virtual ~FolderMounts() = default;
    // The mount's descriptor in mount, or the Windows error number.
    virtual uint32_t MountPrivately(int folder, Descriptor& mount) = 0;
};

template <>
FolderMounts& Seam<FolderMounts>::Default();

}  // namespace platform
