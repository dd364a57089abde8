// The window-side platform pieces: the system locale, the window token where
// the video driver has no window id, the desktop size, and the start-up lines
// naming the OpenGL driver.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "EngineTestSupport.h"
#include "engine/VexaEngine.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/SystemLocale.h"
#include "platform/sdl/WindowControl.h"
#include "tests/support/FakeDisplay.h"
#include "tests/support/FakeWindowControl.h"

using namespace enginetest;

TEST(SystemLocaleTest, LocaleNamesAsWindowsIdentifiers)
{
    struct Case {
        const char* name;
        uint32_t lcid;
    };
    // Letter case does not matter, and neither does what follows the dot or the @. The low ten
    // bits of an identifier are the language and the bits above them the region: de_AT gives
    // 0x0C07, language 7 and region 3, where de_DE has region 1. A bare language takes its main
    // region, and C, POSIX, an empty name and an unknown one all end as 0x0409, US English.
    const Case cases[] = {
        {"ru_RU.UTF-8", 0x0419}, {"ru", 0x0419},         {"RU_ru", 0x0419},      {"en_US.UTF-8", 0x0409},
        {"en_GB.ISO-8859-1", 0x0809}, {"en_AU", 0x0C09}, {"de_DE", 0x0407},      {"de_AT@euro", 0x0C07},
        {"de_CH.UTF-8", 0x0807}, {"fr_FR", 0x040C},      {"fr_CA", 0x0C0C},      {"es_ES", 0x0C0A},
        {"es_MX", 0x080A},       {"es_AR", 0x2C0A},      {"it_IT", 0x0410},      {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},       {"sv_SE", 0x041D},      {"nl_BE", 0x0813},      {"zh_CN.GB2312", 0x0804},
        {"zh_TW.Big5", 0x0404},  {"ko_KR.EUC-KR", 0x0412}, {"ja_JP.eucJP", 0x0411}, {"pl_PL", 0x0415},
        {"uk_UA.KOI8-U", 0x0422}, {"be_BY", 0x0423},     {"kk_KZ", 0x043F},      {"cs_CZ", 0x0405},
        {"sk_SK", 0x041B},       {"hu_HU", 0x040E},      {"ro_RO", 0x0418},      {"bg_BG", 0x0402},
        {"tr_TR", 0x041F},       {"C", 0x0409},          {"POSIX", 0x0409},      {"C.UTF-8", 0x0409},
        {"", 0x0409},            {"xx_YY", 0x0409},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lcid, platform::LocaleNameToLcid(c.name)) << c.name;
}

namespace {
// Sets or clears the locale variables for one scope.
class LocaleEnvironment {
public:
    // A null argument removes the variable and an empty string sets it to nothing, two states the
    // cases below tell apart.
    LocaleEnvironment(const char* all, const char* messages, const char* lang)
    {
        for (const char* v : kNames) {
            // The value is copied into a string because the pointer from getenv may not survive a
            // later setenv. All three are saved before the first is changed.
            const char* old = std::getenv(v);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
    }
    ~LocaleEnvironment()
    {
        // A variable that was not set before is removed again rather than left empty. This also
        // runs when an expectation has failed, so the process-wide environment does not carry over
        // into later tests.
        for (size_t i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

private:
    static void Set(const char* name, const char* value)
    {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // The saved values follow this order, and the restoring loop pairs them by index up to a
    // literal 3, which has to change along with the list.
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};
}  // namespace

TEST(SystemLocaleTest, FirstSetVariableDecides)
{
    struct Case {
        const char *all, *messages, *lang;
        uint32_t lcid;
    };
    // LC_ALL comes before LC_MESSAGES, and that before LANG. A variable set to an empty string is
    // passed over like a missing one, and with none set the answer is US English.
    const Case cases[] = {
        {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8", 0x0407},
        {nullptr, "ru_RU.UTF-8", "fr_FR.UTF-8", 0x0419},
        {"", "", "fr_FR.UTF-8", 0x040C},
        {nullptr, nullptr, "uk_UA.UTF-8", 0x0422},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const Case& c : cases) {
        // Destroyed at the end of each pass, so the next case starts from the process's own
        // values. The answers differ from pass to pass, so the lookup must read the environment
        // anew at each call.
        LocaleEnvironment env(c.all, c.messages, c.lang);
        EXPECT_EQ(c.lcid, platform::GetSystemDefaultLcid());
    }
}

// The offscreen driver has no window id: the token falls back to one of the
// process's own, which is never 0.
TEST(WindowTokenTest, FallbackWithoutWindowSystemId)
{
    ScratchFolder folder;
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    EXPECT_EQ(0u, engine->GetWindowHandle()) << "no window, no token";
    ASSERT_TRUE(engine->Start());
    const uint32_t token = engine->GetWindowHandle();
    EXPECT_NE(0u, token);
    EXPECT_EQ(platform::FallbackWindowToken(), token);
    // The top bit is set in a fallback token, which alone keeps it from being 0.
    EXPECT_NE(0u, token & 0x80000000u);
    engine->focus_window(true);   // restore and raise: nothing to see headless, nothing breaks
    engine->focus_window(false);  // flash: the offscreen driver cannot
    engine->Stop();
    // The test gives up its own reference before the instance is released, so that it does not
    // hold on to the engine past that point.
    engine.reset();
    VexaEngine::ReleaseInstance();
}


TEST(WindowTokenTest, FocusWindowGoesThroughTheWindowControl)
{
    ScratchFolder folder;
    qvtest::FakeWindowControl control;
    // Puts the fake in place for this scope. The fake is declared first and therefore destroyed
    // last, so it outlives the seam that refers to it.
    platform::ScopedSeam<platform::WindowControl> seam(control);
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    engine->focus_window(true);  // no window yet: nothing to do
    ASSERT_TRUE(engine->Start());
    engine->focus_window(true);
    engine->focus_window(false);
    // The list is compared whole: the call made before Start must have left nothing in it, and
    // each later call exactly one entry, true as a restore and false as a flash.
    EXPECT_EQ((std::vector<std::string>{"restore", "flash"}), control.calls);
    // This token lacks the fallback's top bit: here it comes through the window control.
    EXPECT_EQ(0x1234u, engine->GetWindowHandle());
    engine->Stop();
    engine.reset();
    VexaEngine::ReleaseInstance();
}

TEST(DesktopSizeTest, FromTheDisplayOrNothing)
{
    qvtest::FakeDisplay display;
    display.desktop = {1366, 768, 60};
    platform::ScopedSeam<platform::Display> seam(display);
    // Starting values that the display does not have, so the outputs must really have been
    // written.
    int32_t w = 1, h = 2;
    ASSERT_TRUE(platform::GetDesktopSize(w, h));
    EXPECT_EQ(1366, w);
    EXPECT_EQ(768, h);
    display.videoUp = false;
    // Set afresh so that the last two checks show a failed query leaves both outputs untouched.
    w = 1;
    h = 2;
    EXPECT_FALSE(platform::GetDesktopSize(w, h));
    EXPECT_EQ(1, w);
    EXPECT_EQ(2, h);
}

// The start-up names the driver: vendor, renderer and version on one line,
// the extensions one per line.
TEST(EngineStartTest, LogsTheOpenGlDriver)
{
    ScratchFolder folder;
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    // Capturing begins before Start because the first line expected below is the one Start opens
    // with.
    LogCapture log;
    ASSERT_TRUE(engine->Start());
    // glGetString needs a current OpenGL context, so this is called after Start has succeeded.
    auto text = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
    const std::string gpu = "GPU: " + text(GL_VENDOR) + " " + text(GL_RENDERER) + " v." + text(GL_VERSION);
    std::string extensions = text(GL_EXTENSIONS);
    // OpenGL gives the extensions as one string parted by spaces. Each space becomes a line break,
    // a trailing one too, and the result is compared as a single log entry with breaks inside it.
    for (char& c : extensions)
        if (c == ' ') c = '\n';
    const std::vector<std::string> lines = log.Texts();
    // Ends the test here if lines are missing, before lines[0] is read.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("VexaEngine::Start", lines[0]);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), gpu)) << gpu;
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "\nOpenGL extensions: \n" + extensions));
    EXPECT_TRUE(log.Errors().empty());
    engine->Stop();
    engine.reset();
    VexaEngine::ReleaseInstance();
}

// The start-up brings up the seven subsystems the launcher uses and leaves the
// sensors alone; Stop takes them all down again.
TEST(EngineStartTest, StartsItsSubsystemsAndNotTheSensors)
{
    ScratchFolder folder;
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    // With 0 SDL_WasInit returns the mask of all subsystems that are up. It must start empty, or
    // something left running by an earlier test would be taken for the engine's work.
    ASSERT_EQ(0u, SDL_WasInit(0));
    ASSERT_TRUE(engine->Start());
    const Uint32 seven = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                         SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    // Comparing the whole mask catches a subsystem too many as well as one missing.
    EXPECT_EQ(seven, SDL_WasInit(0));
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_SENSOR));
    engine->Stop();
    // Checked before the instance is released, so it is Stop itself that must have taken
    // everything down.
    EXPECT_EQ(0u, SDL_WasInit(0));
    engine.reset();
    VexaEngine::ReleaseInstance();
}
