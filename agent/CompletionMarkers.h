#pragma once
// The agent's side of the completion markers: written when a torrent finishes,
// removed when its download is switched on again.
#include <string>
#include <vector>

// Writes target\name\complete.sign once the torrent's own files and folders
// (files: their paths below the target, as the torrent lists them) are on the
// disk with the programs' file security; false when the marker cannot be
// written. Nothing else in the target is touched, and no link below it is
// followed.
bool CreateDCSFile(const std::string& targetFolder, const std::string& torrentName,
                   const std::vector<std::string>& files);
// Deletes the marker when it exists; false only when the deletion failed.
bool RemoveDCSFile(const std::string& targetFolder, const std::string& torrentName);

namespace Tools {
// Gives the listed files below the folder, and every folder on the way to
// them, the programs' file security, so the agent can change them whether it
// runs elevated or not; each reaches the disk first. The folder itself and
// whatever else it holds (another program's files) keep what they have, and
// no link below it is followed.
void SetFolderTreeFullAccess(const std::string& folder, const std::vector<std::string>& files);
}  // namespace Tools
