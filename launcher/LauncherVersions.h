#pragma once
// The launcher's own new versions: the agent downloads each into a folder
// "launcher." + version inside the launcher's storage folder and marks it
// complete; the running launcher compares its own version with the newest
// complete one and starts that when it is newer.
#include <cstdint>
#include <memory>
#include <string>

class SingleInstanceGuard;

// The decimal number after the last "." of name (the whole name without one);
// 0 when it is no number.
int32_t GetLauncherFolderVersion(const std::string& name);

// The version in the name of the folder the running launcher lies in, when
// that folder is a versioned one ("launcher." + number); at least 16, the
// version of a launcher that does not run from a versioned folder.
int32_t GetOwnLauncherVersion();

// The full path of the newest versioned folder below root with a valid
// completion marker, or "". Names count in any case; version 0 never counts.
std::string FindLatestLauncherFolder(const std::string& root);

// What the versioned folders offer against the running launcher.
struct LauncherVersionCheck {
    std::string folder;  // the newest complete one, or ""
    int32_t latest = 0;
    int32_t own = 16;
    bool IsNewer() const { return own < latest; }
};
// Looks into the storage folder and logs "Own version: ..., latest version: ... at: ...".
LauncherVersionCheck CheckLauncherVersions(const std::string& storageFolder);

// Starts the launcher of a versioned folder, shown. The launcher guard goes
// just before, so that the new launcher finds the name free; when the start
// fails this launcher takes the guard again and carries on.
bool StartLauncherVersion(const std::string& folder, std::unique_ptr<SingleInstanceGuard>& launcherGuard);
