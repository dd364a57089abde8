#pragma once
// Edit boxes on a screen of the headless window: the window's font is cells of
// 6 × 10 pixels (one white block per character), so a line is 13 pixels high
// (factor 1.3) and character i of a line fills x 6i to 6i + 6 from the box's
// left edge and y 1.5 to 11.5 below the line's top. Keys, text and buttons go
// through SDL's queue, one change per frame.
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/GUIEditBox.h"
#include "tests/screens/ScreenTestSupport.h"

namespace widgettest {

using screentest::Button;
using screentest::Key;
using screentest::Motion;
using screentest::WindowEnvironment;

inline SDL_Event Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// A screen whose root holds the given edit box elements.
inline std::string ScreenOf(const std::string& boxes)
{
    return "<screen><name>boxes</name><rootcomponent><name>root</name>"
           "<event><name>create</name><node><mesh width=\"1\" height=\"1\" color=\"0x00000000\" colorappliestochild=\"0\"/></node></event>" +
           boxes + "</rootcomponent></screen>";
}

class EditBoxTest : public screentest::WindowTest {
protected:
    void TearDown() override
    {
        for (SDL_Scancode s : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}) Frame({Key(false, s)});
        SDL_SetClipboardText("");
        screentest::WindowTest::TearDown();
    }

    // The screen, and its boxes by name. Each screen gets a file of its own
    // (the XML cache keeps a file's first content).
    GUIEditBoxPtr OpenBoxes(const std::string& boxes, const char* first = "box")
    {
        static int opened = 0;
        screen_ = Open("boxes-" + std::to_string(++opened) + ".xml", ScreenOf(boxes), false);
        return Box(first);
    }
    GUIEditBoxPtr Box(const char* name) const { return screen_->GetObjectAs<GUIEditBox>(name); }

    // A key pressed in one frame and released in the next.
    static void Tap(SDL_Scancode key)
    {
        Frame({Key(true, key)});
        Frame({Key(false, key)});
    }
    // A key with a modifier held around it.
    static void Chord(SDL_Scancode modifier, SDL_Scancode key)
    {
        Frame({Key(true, modifier)});
        Tap(key);
        Frame({Key(false, modifier)});
    }
    // Text typed as the window system sends it, one character per frame.
    static void Type(const std::vector<const char*>& characters)
    {
        for (const char* c : characters) Frame({Text(c)});
        Frame({});
    }
    static void TypeAscii(const std::string& text)
    {
        for (char c : text) Frame({Text(std::string(1, c).c_str())});
        Frame({});
    }
    // A press on the window pixel: moved there, pressed, released.
    static void ClickAt(int32_t x, int32_t y)
    {
        Frame({Motion(x, y)});
        Frame({Button(true)});
        Frame({Button(false)});
    }

    GUIScreenPtr screen_;
};

}  // namespace widgettest
