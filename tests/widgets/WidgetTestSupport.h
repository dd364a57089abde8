#pragma once
// Widget tests on the shared test window (320 × 240, scene origin at pixel
// 160, 120) with the launcher's default theme as the build generates it.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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

// Tests of widgets on fixture screens; the default theme is loaded once per binary.
class WidgetTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        static bool themeLoaded = false;
        if (themeLoaded) return;
        themeLoaded = LoadDefaultTheme();
        ASSERT_TRUE(themeLoaded) << "QV_LAUNCHER_DATA names the built launcher data";
    }
    // A screen whose root holds the widget elements given.
    static GUIScreenPtr OpenWith(const std::string& widgets, bool record = false)
    {
        return Open(NextFileName("widget"), FixtureScreen(widgets), record);
    }
};

// What a list's or a grid's callbacks were called with, in order.
struct WidgetEvent {
    int32_t id;
    int32_t item;
    bool operator==(const WidgetEvent& o) const { return id == o.id && item == o.item; }
};

inline std::ostream& operator<<(std::ostream& out, const WidgetEvent& e)
{
    return out << "{" << e.id << ", " << e.item << "}";
}

inline std::vector<WidgetEvent>& WidgetEvents()
{
    static std::vector<WidgetEvent> events;
    return events;
}

template <class Widget, int32_t Id>
void RecordWidgetEvent(const IntrusivePtr<Widget>&, int32_t item)
{
    WidgetEvents().push_back(WidgetEvent{Id, item});
}

// The widget's callbacks of the listed ids record their calls.
template <class Widget, int32_t... Ids>
void RecordWidgetEvents(Widget& widget)
{
    (widget.SetEventCallback(Ids, &RecordWidgetEvent<Widget, Ids>), ...);
}

}  // namespace widgettest
