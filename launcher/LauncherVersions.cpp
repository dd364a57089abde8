/*
 * Decides whether a newer complete launcher lies in the storage folder, and starts it in place of
 * this one. The check takes the highest number among the marked folders and sets it against the
 * number in the running executable's folder name. The start then gives up the single-instance
 * guard, so after a success the caller's pointer is empty and the caller has to exit.
 */
#include "launcher/LauncherVersions.h"

#include "core/CompletionMarker.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/SameFile.h"
#include "core/SingleInstanceGuard.h"
#include "core/TextUtils.h"
#include "platform/Process.h"

namespace {

constexpr int32_t kUnversionedLauncher = 16;
constexpr char kVersionedPrefix[] = "launcher.";

bool IsVersionedName(const std::string& name) { return ToLower(name).rfind(kVersionedPrefix, 0) == 0; }

}  // namespace

int32_t GetLauncherFolderVersion(const std::string& name)
{
    // Works on a full path as well as on a bare name: "launcher.23" at its end gives 23. An empty
    // path gives 0, which is never newer than an own version of at least 16.
    const size_t dot = name.rfind('.');
    return StrToInt(dot == std::string::npos ? name : name.substr(dot + 1));
}

int32_t GetOwnLauncherVersion()
{
    std::string folder = GetExeFolder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // Only the folder's own name: a dot higher up the path ("Z:\opt\app.99\bin")
    // says nothing about this launcher.
    const size_t slash = folder.rfind('\\');
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (!IsVersionedName(name)) return kUnversionedLauncher;
    const int32_t version = GetLauncherFolderVersion(name);
    // Lower numbers are raised to the floor: "launcher.12" counts as 16, "launcher.17" as 17.
    return version > kUnversionedLauncher - 1 ? version : kUnversionedLauncher;
}

std::string FindLatestLauncherFolder(const std::string& root)
{
    int32_t best = 0;
    std::string result;
    Directory directory(root);
    if (!directory.IsValid() || !directory.FindFirstEntry()) return result;
    do {
        const std::string name = directory.GetEntryName();
        if (directory.GetEntryType() != Directory::kFolder || !IsVersionedName(name)) continue;
        // Tested before the version is compared, so a half-downloaded folder cannot hide an older
        // complete one.
        if (!CheckDCSFile(root, name)) continue;
        const int32_t version = GetLauncherFolderVersion(name);
        // With best starting at 0, a name without a number never wins; of two equal numbers the
        // first one found stays.
        if (version > best) {
            best = version;
            result = JoinPath(root, name);
        }
    } while (directory.FindNextEntry());
    return result;
}

LauncherVersionCheck CheckLauncherVersions(const std::string& storageFolder)
{
    LauncherVersionCheck check;
    check.folder = FindLatestLauncherFolder(storageFolder);
    check.latest = GetLauncherFolderVersion(check.folder);
    check.own = GetOwnLauncherVersion();
    // The newest folder may hold this very launcher under another name than
    // its own folder's (a link in its place): it is not newer than itself, and
    // starting it would only start this launcher again and again.
    if (check.IsNewer() &&
        IsSameFile(platform::Seam<platform::ProcessInfo>::Get().ExecutablePath(),
                   JoinPath(check.folder, Constants::kLauncherExeName)))
        check.own = check.latest;
    LOG_INFO << "Own version: " << check.own << ", latest version: " << check.latest << " at: " << check.folder;
    return check;
}

bool StartLauncherVersion(const std::string& folder, std::unique_ptr<SingleInstanceGuard>& launcherGuard)
{
    // Remembered so that a failed start takes the guard again only for a caller that held it
    // before.
    const bool held = launcherGuard != nullptr;
    launcherGuard.reset();
    if (Launch(JoinPath(folder, Constants::kLauncherExeName), "", false, true)) return true;
    if (held) launcherGuard = std::make_unique<SingleInstanceGuard>(Constants::kLauncherTitle);
    return false;
}
