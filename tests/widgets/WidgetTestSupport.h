#pragma once
// Widget tests on the shared test window (320 × 240, scene origin at pixel
// 160, 120) with the launcher's default theme as the build generates it.
#include <filesystem>
#include <string>

#include "gui/GUIStyleManager.h"
#include "tests/screens/ScreenTestSupport.h"

namespace widgettest {

using namespace screentest;

// The build's theme folder copied below the test's data folder, then loaded.
inline bool LoadDefaultTheme()
{
    namespace fs = std::filesystem;
    const char* data = std::getenv("QV_LAUNCHER_DATA");
    if (!data) return false;
    const fs::path source = fs::path(data) / "gui";
    const fs::path target = fs::path(WindowEnvironment::Folder().DataFile("gui/_themes.xml")).parent_path();
    std::error_code error;
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) return false;
    return Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true);
}

// A screen of one component holding the given widget elements; every file
// gets a name of its own, for the repository keeps each file it read.
inline std::string FixtureScreen(const std::string& widgets)
{
    return "<screen><rootcomponent><name>host</name><event><name>create</name><node>"
           "</node></event>" +
           widgets + "</rootcomponent></screen>";
}

inline std::string NextFileName(const std::string& stem)
{
    static int files = 0;
    return stem + std::to_string(++files) + ".xml";
}

}  // namespace widgettest
