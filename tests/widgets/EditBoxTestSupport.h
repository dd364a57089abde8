#pragma once
// Edit boxes on a screen of the headless window: the window's font is cells of
// 6 × 10 pixels (one white block per character), so a line is 13 pixels high
// (factor 1.3) and character i of a line fills x 6i to 6i + 6 from the box's
// left edge and y 1.5 to 11.5 below the line's top. Keys, text and buttons go
// through SDL's queue, one change per frame.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "gui/GUIEditBox.h"
#include "gui/IconManager.h"
#include "gui/LinkManager.h"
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

// Icons of a test set: "star", an 8 × 8 white square.
inline void LoadStarIcons()
{
    WindowEnvironment::Write("stars.xml", R"(<icons><icon name="star"><node><texture>/white.png</texture>
        <mesh width="8" height="8"/></node></icon></icons>)");
    ASSERT_TRUE(Singleton<IconManager>::Instance()->LoadIcons("/stars.xml"));
}

// A link handler of the test's own: ":go" shows as a 12 × 10 block and counts
// the clicks it is asked to run.
class CountingLink : public LinkHandler {
public:
    CountingLink() : LinkHandler(7) {}
    IntrusivePtr<TextObject> Make(const std::vector<std::string>&, const TextRun&) override
    {
        SceneNodePtr node(new SceneNode);
        node->SetTexture(std::string("/white.png"));
        node->SetMesh(Mesh(12, 10, 12, 10));
        IntrusivePtr<TextObject> object(new TextObject(":go", node));
        object->active = true;
        return object;
    }
    bool Execute(const std::vector<std::string>&, int32_t eventId) override
    {
        events.push_back(eventId);
        return true;
    }
    std::vector<int32_t> events;
};

// Everything the box holds, chunk for chunk: per line its font override's type
// and its alignment, then each chunk's kind, character or name, colour and pen.
inline std::string DescribeChunks(const GUIEditBox& box)
{
    std::string out;
    char colour[16];
    for (const GUIEditBox::LinePtr& line : box.GetLines()) {
        if (!out.empty()) out += "\n";
        out += "[" + (line->font ? std::to_string(line->font->GetFontType()) : std::string("-")) + " *" +
               std::to_string(line->alignment) + "]";
        for (const GUIEditBox::ChunkPtr& chunk : line->chunks) {
            static const char* const kKinds[] = {"", "icon:", "link:"};
            out += ' ';
            if (chunk->kind == GUIEditBox::kCharacter) out += static_cast<char>(chunk->character);
            else out += std::string(kKinds[chunk->kind]) + (chunk->object ? chunk->object->text : "?");
            std::snprintf(colour, sizeof colour, "/%X", chunk->colour);
            out += colour;
            if (chunk->penX != 0) out += "^" + std::to_string(chunk->penX);
        }
    }
    return out;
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
