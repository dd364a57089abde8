/*
 * Reads the launcher's one option from the command line and presets its window, writing the same
 * size to the configuration and to the scene graph's forced size.
 */
#include "launcher/StartupSettings.h"

#include "core/TextUtils.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"

namespace {
constexpr int32_t kWideWindow = 945;
constexpr int32_t kNarrowWindow = 800;
constexpr int32_t kMaxFps = 100;
}  // namespace

LauncherOption ReadLauncherOption(const std::vector<std::string>& args)
{
    LauncherOption option;
    // Without a first argument the option keeps its defaults: an empty argument and the check on.
    if (args.size() > 1) option.argument = ToLower(args[1]);
    if (option.argument == "-debug") option.selfUpdateCheck = false;
    return option;
}

// The comparison is strict: 946 gives 945, 945 gives 800.
int32_t LauncherWindowWidth(int32_t screenWidth) { return screenWidth > kWideWindow ? kWideWindow : kNarrowWindow; }

void PresetLauncherWindow(Config& config, int32_t screenWidth)
{
    const int32_t width = LauncherWindowWidth(screenWidth);
    config.fullscreen = false;
    config.windowWidth = width;
    config.windowHeight = kLauncherWindowHeight;
    config.systemCursor = true;
    config.resolutionDetected = true;
    config.maxFps = kMaxFps;
    ForcedScreenWidth = width;
    ForcedScreenHeight = kLauncherWindowHeight;
}
