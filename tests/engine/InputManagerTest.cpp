// The readers of the input state, over events pushed through the frame loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include "EngineTestSupport.h"
#include "LoopFixture.h"
#include "engine/InputManager.h"
#include "engine/KeyCodes.h"
#include "engine/VexaEngine.h"

using namespace enginetest;

namespace {

// Shared by both update callbacks of these tests. Drain sets it back to 0 before each run, so a
// callback counts the frames of its own run; without that the loop would end in the first frame of
// the second run.
int frames = 0;
bool OneFrame() { return ++frames > 1; }

// Starts every test with OneFrame as the update callback. A test may set another one and still use
// Drain, as long as that callback counts the same frames and returns true to end the loop.
class InputManagerTest : public LoopFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it fills engine_, which the next line uses.
        LoopFixture::SetUp();
        engine_->SetUpdateCallback(&OneFrame);
    }
    // The events are drained and the loop stops inside the next frame's update,
    // so what the readers see is the state of a running frame.
    void Drain(const std::vector<SDL_Event>& events)
    {
        frames = 0;
        RunWith(events);
    }

    InputManager input_;
};

}  // namespace

TEST_F(InputManagerTest, KeysByTheirCodes)
{
    Keyboard& keyboard = input_.GetKeyboard();
    struct Case {
        SDL_Scancode held;
        int32_t code;
        bool down;
    };
    // KEY_ALT is the right Alt key, so holding the left one must leave it up, while KEY_LMENU and
    // KEY_APPS both answer to the context menu key.
    const Case cases[] = {
        {SDL_SCANCODE_LALT, KEY_LALT, true},     {SDL_SCANCODE_LALT, KEY_ALT, false},
        {SDL_SCANCODE_RALT, KEY_ALT, true},      {SDL_SCANCODE_RALT, KEY_RALT, true},
        {SDL_SCANCODE_APPLICATION, KEY_LMENU, true}, {SDL_SCANCODE_APPLICATION, KEY_APPS, true},
        {SDL_SCANCODE_CAPSLOCK, KEY_CAPITAL, false}, {SDL_SCANCODE_RETURN, KEY_RETURN, true},
    };
    for (const Case& c : cases) {
        // The press and the release go through separate runs, so the held state has to last from
        // one run to the next. The release also keeps a key from staying down into the following
        // case.
        Drain({KeyEvent(SDL_KEYDOWN, c.held)});
        EXPECT_EQ(c.down, keyboard.IsKeyDown(c.code)) << "scancode " << c.held << " code " << c.code;
        EXPECT_FALSE(keyboard.IsKeyDown(0));
        Drain({KeyEvent(SDL_KEYUP, c.held)});
        EXPECT_FALSE(keyboard.IsKeyDown(c.code));
    }
}

namespace {
// The update callback is a plain function that cannot reach the fixture, so the keyboard and the
// results pass through these two variables. The pointer must be set before the loop runs.
Keyboard* frameKeyboard = nullptr;
std::vector<int32_t> pressedSeen;
// Reads the pressed key twice in the first frame: every reader of a frame sees it.
bool ReadPressedKey()
{
    // Ends the loop before reading, so a run adds exactly two entries.
    if (++frames > 1) return true;
    pressedSeen.push_back(frameKeyboard->GetPressedKey());
    pressedSeen.push_back(frameKeyboard->GetPressedKey());
    return false;
}
}  // namespace

TEST_F(InputManagerTest, PressedKeyIsTheFirstOfTheFrame)
{
    struct Case {
        const char* name;
        SDL_Keymod mod;
        std::vector<SDL_Scancode> keys;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"two keys, the first counts", KMOD_NONE, {SDL_SCANCODE_Q, SDL_SCANCODE_W}, KEY_Q},
        {"keypad 8 without Num Lock is Up", KMOD_NONE, {SDL_SCANCODE_KP_8}, KEY_UP},
        {"keypad 8 with Num Lock", KMOD_NUM, {SDL_SCANCODE_KP_8}, KEY_NUMPAD8},
        {"keypad Enter is Return", KMOD_NUM, {SDL_SCANCODE_KP_ENTER}, KEY_RETURN},
        {"context menu key", KMOD_NONE, {SDL_SCANCODE_APPLICATION}, KEY_LMENU},
        {"a key without a code", KMOD_NONE, {SDL_SCANCODE_F13}, 0},
        {"nothing pressed", KMOD_NONE, {}, 0},
    };
    frameKeyboard = &input_.GetKeyboard();
    engine_->SetUpdateCallback(&ReadPressedKey);
    for (const Case& c : cases) {
        // KeyEvent leaves the event's own modifier field at zero, so Num Lock can come only from
        // SDL's global modifier state, set before the loop runs.
        SDL_SetModState(c.mod);
        std::vector<SDL_Event> events;
        for (SDL_Scancode k : c.keys) events.push_back(KeyEvent(SDL_KEYDOWN, k));
        // The run that releases the previous case's keys also calls ReadPressedKey and leaves
        // entries behind.
        pressedSeen.clear();
        Drain(events);
        EXPECT_EQ((std::vector<int32_t>{c.expected, c.expected}), pressedSeen) << c.name;
        EXPECT_EQ(0, input_.GetKeyboard().GetPressedKey()) << c.name << ": emptied at the frame's end";
        std::vector<SDL_Event> ups;
        for (SDL_Scancode k : c.keys) ups.push_back(KeyEvent(SDL_KEYUP, k));
        Drain(ups);
    }
    SDL_SetModState(KMOD_NONE);
}

TEST_F(InputManagerTest, CharactersMouseAndFinger)
{
    const SDL_Event text = TextEvent("a\xD0\xAF");  // a, Я (0xDF)
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    const SDL_Event finger = FingerEvent(SDL_FINGERDOWN, 3, 0.25f, 0.5f);
    Drain({text, motion, finger, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)});

    Keyboard& keyboard = input_.GetKeyboard();
    EXPECT_EQ('a', keyboard.GetChar());
    // The two UTF-8 bytes of the letter arrive as the single byte 0xDF, read as a signed char: 223
    // - 256 = -33.
    EXPECT_EQ(-33, keyboard.GetChar());
    // Backspace has no text event, yet it comes out as character 8, after the text queued ahead of
    // it. The next read finds nothing left and gives 0.
    EXPECT_EQ(8, keyboard.GetChar());
    EXPECT_EQ(0, keyboard.GetChar());

    Mouse& mouse = input_.GetMouse();
    EXPECT_EQ(12, mouse.GetX());
    EXPECT_EQ(34, mouse.GetY());
    EXPECT_EQ(12, mouse.GetLastX());
    EXPECT_FALSE(mouse.IsLeftButtonDown());

    Pointer& pointer = input_.GetPointer();
    EXPECT_TRUE(pointer.IsPressed());
    // Finger positions are fractions of the 200 x 100 window: 0.25 * 200 = 50 and 0.5 * 100 = 50.
    EXPECT_EQ(50, pointer.GetX());
    EXPECT_EQ(50, pointer.GetY());

    SDL_Event up = finger;
    up.type = SDL_FINGERUP;
    Drain({up});
    EXPECT_FALSE(pointer.IsPressed());
    EXPECT_EQ(50, pointer.GetX()) << "the position keeps its last value";
}
