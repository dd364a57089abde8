#pragma once
// Widget tests on the launcher's default theme: the screens' headless window
// and clocks (tests/screens), with the theme's files as the build draws them
// copied into the data folder and loaded once per binary. The language stays
// the window's own: fonts of 6 × 10 cells in slots 0 to 2, and of 5 × 11 cells
// (odd sizes) in slot 3.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Singleton.h"
#include "gui/GUIStyleManager.h"
#include "tests/screens/ScreenTestSupport.h"

namespace widgettest {

using namespace screentest;

class DefaultThemeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!WindowEnvironment::Started()) return;
        const char* built = std::getenv("QV_LAUNCHER_DATA");
        ASSERT_NE(built, nullptr) << "QV_LAUNCHER_DATA names the built data folder";
        const std::filesystem::path data = std::filesystem::path(WindowEnvironment::Folder().DataFile("gui")).parent_path();
        std::filesystem::copy(std::filesystem::path(built) / "gui", data / "gui",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::string odd = "<font height=\"11\"><texture>/white.png</texture>";
        for (int id = 32; id < 127; ++id)
            odd += "<character id=\"" + std::to_string(id) + "\" width=\"5\" height=\"11\"/>";
        WindowEnvironment::Write("odd.xml", odd + "</font>");
        WindowEnvironment::Write("language/english-1252.xml",
                                 "<hierarchy><font1>/cells.xml</font1><font2>/cells.xml</font2><font3>/cells.xml</font3>"
                                 "<font4>/odd.xml</font4></hierarchy>");
        loaded_ = Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true);
    }
    static bool Loaded() { return loaded_; }

private:
    static inline bool loaded_ = false;
};

// A window test whose screens use the default theme.
class ThemedWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(DefaultThemeEnvironment::Loaded()) << "the default theme did not load";
    }
    // A screen whose one component holds the given widget elements; its
    // components keep the callbacks their widgets gave them.
    static GUIScreenPtr OpenWith(const std::string& file, const std::string& widgets)
    {
        return Open(file,
                    "<screen><rootcomponent><event><name>create</name><node/></event><component><name>holder</name>"
                    "<event><name>create</name><node/></event>" + widgets + "</component></rootcomponent></screen>",
                    false);
    }
};

}  // namespace widgettest

// After the window's environment, in registration order.
inline const ::testing::Environment* const kDefaultThemeEnvironment =
    ::testing::AddGlobalTestEnvironment(new widgettest::DefaultThemeEnvironment);
