#pragma once
// One headless window per test binary with the core's clock and the frame
// clock replaced; the engine's real loop run one frame at a time on events
// pushed into SDL's queue. Every GUI event a component raises can be recorded
// with its id, component, position and time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIComponent.h"
#include "gui/GUIManager.h"
#include "gui/GUIScreen.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakeFrameClock.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/PixelProbes.h"

namespace screentest {

// A binary may ask for another window size.
#ifndef QV_SCREEN_TEST_WIDTH
#define QV_SCREEN_TEST_WIDTH 160
#define QV_SCREEN_TEST_HEIGHT 120
#endif
constexpr int32_t kWidth = QV_SCREEN_TEST_WIDTH;
constexpr int32_t kHeight = QV_SCREEN_TEST_HEIGHT;

// One recorded event.
struct Raised {
    int32_t id;
    std::string component;
    int32_t x, y;
    int64_t time;
};

inline std::vector<Raised>& RaisedEvents()
{
    static std::vector<Raised> events;
    return events;
}

inline int64_t SystemNow() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }

template <int32_t Id>
void Record(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    RaisedEvents().push_back(Raised{Id, component->GetName(), x, y, SystemNow()});
}

template <int32_t... Ids>
constexpr GUIEventCallback RecorderOf(int32_t id, std::integer_sequence<int32_t, Ids...>)
{
    constexpr GUIEventCallback table[] = {&Record<Ids>...};
    return table[id];
}

// Every event of the component and its descendants is recorded.
inline void RecordAll(GUIComponent& component)
{
    for (int32_t id = 1; id < kGUIEventCount; ++id)
        component.SetEventCallback(id, RecorderOf(id, std::make_integer_sequence<int32_t, kGUIEventCount>()));
    for (const GUIComponentPtr& child : component.GetChildren()) RecordAll(*child);
}

inline SDL_Event Motion(int32_t x, int32_t y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event Button(bool pressed, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event e{};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event Wheel(int32_t y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

inline SDL_Event Key(bool pressed, SDL_Scancode scancode)
{
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    return e;
}

// A finger at window pixel (x, y).
inline SDL_Event Finger(Uint32 type, int32_t x, int32_t y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = static_cast<float>(x) / kWidth;
    e.tfinger.y = static_cast<float>(y) / kHeight;
    return e;
}

inline SDL_Event FocusGained()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    return e;
}

// The process's window, clocks and data folder.
class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        seam_ = new platform::ScopedSeam<platform::PerformanceClock>(Clock());
        frameSeam_ = new platform::ScopedSeam<platform::FrameClock>(frameClock_);
        folder_ = new enginetest::ScratchFolder;
        // A white texture, and a font of 6 × 10 cells over it for every byte
        // from 32 to 126 in the language's first slot.
        enginetest::WritePng(folder_->DataFile("white.png"), 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
        std::string font = "<font height=\"10\"><texture>/white.png</texture>";
        for (int id = 32; id < 127; ++id)
            font += "<character id=\"" + std::to_string(id) + "\" width=\"6\" height=\"10\"/>";
        Write("cells.xml", font + "</font>");
        Write("language/english-1252.xml",
              "<hierarchy><font1>/cells.xml</font1><font2>/cells.xml</font2><font3>/cells.xml</font3>"
              "<popup_yes>Yes</popup_yes><popup_no>No</popup_no><popup_ok>OK</popup_ok></hierarchy>");
        enginetest::WritePng(folder_->DataFile("texture/effect/black.png"), 8, 8,
                             std::vector<uint32_t>(64, 0xFF000000u));
        ForcedScreenWidth = kWidth;
        ForcedScreenHeight = kHeight;
        SceneGraph& graph = *Singleton<SceneGraph>::Instance();
        started_ = graph.IsStarted();
        if (!started_) return;
        graph.GetEngine()->SetMaxFPS(0);
        graph.GetEngine()->SetRenderCallback(&RenderHook);
        // Well past 0, so that no time of the GUI's means "none" by accident.
        Clock().AdvanceMs(100000);
    }
    void TearDown() override
    {
        delete folder_;
        delete frameSeam_;
        delete seam_;
    }
    static bool Started() { return started_; }
    static qvtest::FakePerformanceClock& Clock() { return qvtest::FakePerformanceClock::Shared(); }
    static enginetest::ScratchFolder& Folder() { return *folder_; }
    // Writes a file below the data folder.
    static void Write(const std::string& relative, const std::string& content)
    {
        std::ofstream(folder_->DataFile(relative)) << content;
    }

    // The frame drawn by the next render, read back before it is presented.
    static inline bool capture = false;
    static inline std::vector<uint32_t> frame;

private:
    // Draws when asked to, then ends the loop after this one frame.
    static void RenderHook()
    {
        SceneGraph& graph = *Singleton<SceneGraph>::Instance();
        if (capture) {
            graph.BeginFrame();
            graph.Render();
            int32_t w = 0, h = 0;
            graph.GetEngine()->CaptureFrame(frame, w, h);
            frame.resize(static_cast<size_t>(kWidth) * kHeight);
            graph.EndFrame();
            capture = false;
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    static inline platform::ScopedSeam<platform::PerformanceClock>* seam_ = nullptr;
    static inline qvtest::FakeFrameClock frameClock_;
    static inline platform::ScopedSeam<platform::FrameClock>* frameSeam_ = nullptr;
    static inline enginetest::ScratchFolder* folder_ = nullptr;
    static inline bool started_ = false;
};

// Tests on the window: frames, screens from files, recorded events.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowEnvironment::Started()) << "the scene graph's window did not start";
        Singleton<Core>::Instance()->SetActive(true);
        // Whatever the window system said at start is over.
        Frame({}, 10);
        GUIInputBlockUntil = 0;
        RaisedEvents().clear();
    }
    void TearDown() override
    {
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
        // Nothing held into the next test.
        Frame({Motion(0, 0), Button(false), Button(false, SDL_BUTTON_RIGHT), Key(false, SDL_SCANCODE_RETURN),
               Finger(SDL_FINGERUP, 0, 0)},
              10);
        Frame({}, 10);
        Singleton<SceneGraph>::Instance()->GetEngine()->SetMaxFPS(0);
        GUIInputBlockUntil = 0;
        RaisedEvents().clear();
    }

    // One frame of the real loop after the clock moved on by ms.
    static void Frame(const std::vector<SDL_Event>& events, int64_t ms = 10)
    {
        WindowEnvironment::Clock().AdvanceMs(ms);
        // The poll sentinel the last drain left would end the next drain before
        // the events pushed behind it.
        SDL_FlushEvent(SDL_POLLSENTINEL);
        for (SDL_Event e : events) ASSERT_EQ(1, SDL_PushEvent(&e));
        Singleton<SceneGraph>::Instance()->GetEngine()->Run();
    }
    // The same frame drawn and read back.
    static std::vector<uint32_t> DrawnFrame(const std::vector<SDL_Event>& events = {}, int64_t ms = 10)
    {
        WindowEnvironment::capture = true;
        Frame(events, ms);
        return WindowEnvironment::frame;
    }

    // A screen loaded from a file of the data folder and added on top; two
    // frames later it takes input.
    static GUIScreenPtr Open(const std::string& file, const std::string& xml, bool record = true)
    {
        WindowEnvironment::Write(file, xml);
        GUIScreenPtr screen(new GUIScreen);
        EXPECT_TRUE(screen->Start("/" + file)) << file;
        if (record) RecordAll(*screen->GetRoot());
        Singleton<GUIManager>::Instance()->AddScreen(screen, 0, true);
        Frame({});
        Frame({});
        return screen;
    }
};

// The launcher's own data file, copied into the test's data folder.
inline void CopyLauncherFile(const std::string& relative)
{
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/data_launcher/" + relative, std::ios::binary);
    std::ofstream(WindowEnvironment::Folder().DataFile(relative), std::ios::binary) << in.rdbuf();
}

using qvtest::Probe;

// Probes of a frame drawn by the loop; a frame that fails is saved as a PNG.
inline void ExpectProbes(const std::vector<uint32_t>& pixels, const std::vector<Probe>& probes,
                         const std::string& frameName)
{
    qvtest::ExpectProbes(qvtest::Image{kWidth, kHeight, pixels}, probes, frameName);
}

// Counts in boxes of a frame drawn by the loop; a frame that fails is saved as a PNG.
inline void ExpectAreas(const std::vector<uint32_t>& pixels, const std::vector<qvtest::AreaProbe>& areas,
                        const std::string& frameName)
{
    qvtest::ExpectAreas(qvtest::Image{kWidth, kHeight, pixels}, areas, frameName);
}

// The window pixel of a scene point.
inline int32_t WindowX(int32_t sceneX) { return kWidth / 2 + sceneX; }
inline int32_t WindowY(int32_t sceneY) { return kHeight / 2 + sceneY; }

}  // namespace screentest

// One environment per binary.
inline const ::testing::Environment* const kScreenEnvironment =
    ::testing::AddGlobalTestEnvironment(new screentest::WindowEnvironment);
