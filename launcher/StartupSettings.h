#pragma once
// What the launcher's start-up decides before anything else runs: its one
// command-line option and the window it always opens, whatever the settings
// file says.
#include <cstdint>
#include <string>
#include <vector>

class Config;

struct LauncherOption {
    // "-debug" (any case) turns the check for a newer launcher off.
    bool selfUpdateCheck = true;
    // The first argument, lower-cased ("" without one); it follows the
    // launcher's title in the window title.
    std::string argument;
};

// args as GetCommandLineArgs gives them: element 0 is the program itself.
LauncherOption ReadLauncherOption(const std::vector<std::string>& args);

// 945 pixels on a screen wider than that, else 800.
int32_t LauncherWindowWidth(int32_t screenWidth);
constexpr int32_t kLauncherWindowHeight = 500;

// Windowed at that width and 500 high, the system cursor, 100 frames a second;
// the same size is forced on the scene graph, so the window is exactly that.
void PresetLauncherWindow(Config& config, int32_t screenWidth);
