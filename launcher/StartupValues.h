#pragma once
// The values the launcher's start-up settles before any screen exists and the
// main screen reads later: whether newer launcher versions are looked for, the
// game's folders, and how the running launcher lets go of its single-instance
// guard when it hands over to a newer version.
#include <functional>
#include <string>

// False when the launcher was started with "-debug".
extern bool SelfUpdateCheck;
// The installed game's folder (Tools::GetGameFolder) and its "game" folder.
extern std::string GameFolder;
extern std::string DataFolder;

// Set by the start-up, which holds the launcher guard: release lets go of it
// just before a newer launcher is started (so that it finds the name free),
// retake takes it again when that start failed. Either may be empty.
struct LauncherGuardHooks {
    std::function<void()> release;
    std::function<void()> retake;
};
extern LauncherGuardHooks LauncherGuard;

// Sets the hooks for as long as it lives. They reach into the start-up's own
// locals, so they are cleared on every way out of it, early returns included.
class ScopedLauncherGuardHooks {
public:
    explicit ScopedLauncherGuardHooks(LauncherGuardHooks hooks) { LauncherGuard = std::move(hooks); }
    ~ScopedLauncherGuardHooks() { LauncherGuard = LauncherGuardHooks(); }
    ScopedLauncherGuardHooks(const ScopedLauncherGuardHooks&) = delete;
    ScopedLauncherGuardHooks& operator=(const ScopedLauncherGuardHooks&) = delete;
};

// Back to the values before any start-up.
void ResetStartupValues();
