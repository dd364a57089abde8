#pragma once
// Start-up shared by the benchmarks that draw the launcher's text: a storage
// folder of their own under the system's temporary folder, the built data
// folder, a window of the given size, the default theme and a font in slot 0.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "platform/Paths.h"

namespace benchmark_support {

// False, with the reason on standard error, when the window or the font is missing.
inline bool StartThemedWindow(const std::string& storageName, int width, int height, const char* dataFolder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / storageName;
    std::filesystem::create_directories(folder);
    Singleton<Core>::Instance()->storagePath = platform::FromNative(folder.string()) + "\\";
    DataRoot = platform::FromNative(dataFolder);
    ForcedScreenWidth = width;
    ForcedScreenHeight = height;
    if (!Singleton<SceneGraph>::Instance()->IsStarted()) {
        std::fprintf(stderr, "the scene graph did not start: %s\n", SDL_GetError());
        return false;
    }
    Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true);
    if (!Singleton<LocaleManager>::Instance()->GetFont(0)) {
        std::fprintf(stderr, "no font in slot 0\n");
        return false;
    }
    return true;
}

}  // namespace benchmark_support
