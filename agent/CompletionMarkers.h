#pragma once
// The agent's side of the completion markers: written when a torrent finishes,
// removed when its download is switched on again. The target folder is the
// one the torrent's session writes into (its item's folder: held open by a
// root agent), used as it is; the lines name it in the Windows form.
#include <cstdint>
#include <string>
#include <vector>

#include "agent/FileFault.h"
#include "platform/TargetFolder.h"

// Writes target\name\complete.sign once the torrent's own files and folders
// (files: their paths below the target, as the torrent lists them) are on the
// disk with the programs' file security; false, with an error line naming the
// entry, when one of them was not (a link, a missing file, a failed sync), and
// false when the marker cannot be written. Nothing else in the target is
// touched, and no link below it is followed. On false, fault (when given)
// names the entry that failed, the marker's own path when its write did, and
// the error.
bool CreateDCSFile(const platform::TargetFolder& targetFolder, const std::string& torrentName,
                   const std::vector<std::string>& files, FileFault* fault = nullptr);
// Deletes the marker when it exists, following no link below the target;
// false when the deletion failed or a link stands on the way.
bool RemoveDCSFile(const platform::TargetFolder& targetFolder, const std::string& torrentName);

namespace Tools {
// What SetFolderTreeFullAccess handled.
struct FolderTreeAccess {
    int32_t processed = 0;
    int32_t collected = 0;
    std::string failedEntry;  // the first entry not handled, below the folder
    uint32_t error = 0;       // and why (a Windows error number)
    bool AllHandled() const { return processed == collected; }
};

// Gives the listed files below the folder, and every folder on the way to
// them, the programs' file security, so the agent can change them whether it
// runs elevated or not; each reaches the disk first. The folder itself and
// whatever else it holds (another program's files) keep what they have, and
// no link below it is followed.
FolderTreeAccess SetFolderTreeFullAccess(const platform::TargetFolder& folder, const std::vector<std::string>& files);
}  // namespace Tools
