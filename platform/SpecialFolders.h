#pragma once
// The system's application-data folders of the session user, in Windows form
// without a trailing backslash:
//   CSIDL_APPDATA        (roaming) $XDG_DATA_HOME, default ~/.local/share
//   CSIDL_LOCAL_APPDATA  (local)   $XDG_STATE_HOME, default ~/.local/state
//   CSIDL_COMMON_APPDATA (common)  the folder named by kCommonAppDataVariable,
//                                  default the roaming folder.
// Linux has no all-users folder that a standard user may write to, so the
// common folder is the user's own unless configured otherwise, and a configured
// folder that other accounts can write to is not used.
// Without a home, the folders lie below a private folder of the user's own in
// /tmp. The answer for these three ids is empty only when there is no such
// folder either (every name taken by other accounts): the user then has no
// folder of that kind, and a caller goes on to the next kind rather than to the
// working folder, which moves with every self-copy.
#include <string>

#include "platform/Seam.h"

namespace platform {

constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
constexpr int CSIDL_COMMON_APPDATA = 0x23;
// Creates the folder when it is missing.
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;

// Names the common application-data folder (an absolute native path).
constexpr const char kCommonAppDataVariable[] = "QV_COMMON_APPDATA";

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    // The folder for the id (flags included), or "" for an id this system does
    // not have and for a user without a folder of that kind.
    virtual std::string GetFolderPath(int csidl) = 0;
};

template <>
SpecialFolders& Seam<SpecialFolders>::Default();

inline std::string SHGetFolderPath(int csidl) { return Seam<SpecialFolders>::Get().GetFolderPath(csidl); }

// Native form of the same folders, for the layer's own stores (the registry);
// "" when the user has none, as above.
std::string NativeConfigHome();

}  // namespace platform
