#pragma once
// Where the installed game lies: the installer's "InstallDir" key, else the
// launcher's own folder, else the "GameDir" value remembered from an earlier
// start; the folder found is remembered as "GameDir".
#include <string>

// False for an empty folder; otherwise folder\relative exists (any kind of entry).
bool GameFileExists(const std::string& folder, const std::string& relative);

namespace Tools {

// The game folder holding gameExecutable (relative, "game\core.exe"), or "".
std::string GetGameFolder(const std::string& title, const std::string& gameExecutable);

}  // namespace Tools
