#pragma once
// The agent's side of the completion markers: written when a torrent finishes,
// removed when its download is switched on again.
#include <string>

// Writes target\name\complete.sign (after giving the target's tree the
// programs' file security); false when the marker cannot be written.
bool CreateDCSFile(const std::string& targetFolder, const std::string& torrentName);
// Deletes the marker when it exists; false only when the deletion failed.
bool RemoveDCSFile(const std::string& targetFolder, const std::string& torrentName);

namespace Tools {
// Gives the folder and everything below it the programs' file security, so the
// agent can change the files whether it runs elevated or not. Links are not
// followed: nothing outside the folder is touched.
void SetFolderTreeFullAccess(const std::string& folder);
}  // namespace Tools
