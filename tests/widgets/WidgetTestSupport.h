#pragma once
// Widgets on fixture screens of the launcher's default theme: the theme's files
// as the build draws them are copied into the test's data folder and loaded
// once per binary; the screens' fonts stay the fixture's cells of 6 × 10.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/GUIStyleManager.h"
#include "tests/screens/ScreenTestSupport.h"

namespace widgettest {

using screentest::WindowEnvironment;

class WidgetTest : public screentest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        static bool themeLoaded = false;
        if (themeLoaded) return;
        const char* data = std::getenv("QV_LAUNCHER_DATA");
        ASSERT_NE(data, nullptr) << "QV_LAUNCHER_DATA names the built launcher data";
        const std::filesystem::path into = std::filesystem::path(WindowEnvironment::Folder().DataFile("gui/x")).parent_path();
        std::filesystem::copy(std::filesystem::path(data) / "gui", into,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(Singleton<GUIStyleManager>::Instance()->LoadThemes("/gui/_themes.xml", "default", true));
        themeLoaded = true;
    }

    // A screen of its own file (the repository keeps every file it read) whose
    // root holds the widget element given.
    GUIScreenPtr OpenWith(const std::string& widgetXml, bool record = false)
    {
        static int files = 0;
        return Open("widget" + std::to_string(++files) + ".xml",
                    "<screen><rootcomponent><event><name>create</name><node><mesh width=\"1\" height=\"1\"/>"
                    "</node></event>" + widgetXml + "</rootcomponent></screen>",
                    record);
    }
};

using screentest::Button;
using screentest::ExpectProbes;
using screentest::Motion;
using screentest::Probe;
using screentest::Wheel;

// The window pixel of a scene point.
inline int WindowX(float sceneX) { return screentest::kWidth / 2 + static_cast<int>(sceneX); }
inline int WindowY(float sceneY) { return screentest::kHeight / 2 + static_cast<int>(sceneY); }

}  // namespace widgettest

namespace widgettest {

// What a list's or a grid's callbacks were called with, in order.
struct WidgetEvent {
    int32_t id;
    int32_t item;
    bool operator==(const WidgetEvent& o) const { return id == o.id && item == o.item; }
};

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

inline std::ostream& operator<<(std::ostream& out, const WidgetEvent& e)
{
    return out << "{" << e.id << ", " << e.item << "}";
}

}  // namespace widgettest
