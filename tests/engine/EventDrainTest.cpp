// The frame loop's event drain, fed through SDL's own event queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>
#include <vector>

#include "EngineTestSupport.h"
#include "LoopFixture.h"
#include "engine/VexaEngine.h"

using namespace enginetest;

namespace {

// Each test pushes SDL events into the queue, runs the engine's loop and checks what the drain
// made of them. The update hook is a plain function, so it passes its results to the tests through
// file-level variables: it copies the engine's input state during the first frame and stops the
// loop in the second. The tests read this snapshot for input that the end of a frame clears, and
// ask the engine directly for what must outlast it. Engine state carries over from one frame call
// to the next within a test, so the order of cases and steps matters.
struct Seen {
    std::vector<int32_t> pressed;
    std::vector<int32_t> typed;
    bool left = false, right = false;
    int32_t wheel = 0;
    bool touching = false;
    int32_t touchX = 0, touchY = 0;
    int32_t mouseX = 0, mouseY = 0;
};
Seen seen;
// Update calls since the last reset. It must be zeroed before each run, or the hook would end the
// loop without taking a snapshot.
int framesRun = 0;

// Records what the drain left in the first frame and ends the loop in the
// second, so the first frame ends as every frame of the program does.
bool RecordFrame()
{
    // The second call returns before touching the snapshot, so the first frame's values survive
    // for the test to read.
    if (++framesRun > 1) return true;
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    seen = Seen{};
    // Copied because the engine empties its list when the frame ends. Order and duplicates are
    // kept, as the tests compare both.
    seen.pressed.assign(engine->GetPressedKeys().begin(), engine->GetPressedKeys().end());
    // Popping empties the queue, so no character leaks into the next frame's snapshot. Zero means
    // empty; negative characters are valid and do not stop the loop.
    for (int32_t c; (c = engine->PopChar()) != 0;) seen.typed.push_back(c);
    seen.left = engine->IsLeftButtonDown();
    seen.right = engine->IsRightButtonDown();
    seen.wheel = engine->GetWheel();
    // The coordinates are filled in even when no finger is down: after a lift the tests still
    // expect the last tracked position, although the snapshot was just zeroed.
    seen.touching = engine->GetTouch(seen.touchX, seen.touchY);
    engine->GetMousePosition(seen.mouseX, seen.mouseY);
    return false;
}

SDL_Event Down(SDL_Scancode s, bool repeat = false) { return KeyEvent(SDL_KEYDOWN, s, repeat); }
SDL_Event Up(SDL_Scancode s) { return KeyEvent(SDL_KEYUP, s); }

// The default source 0 stands for an ordinary mouse; passing SDL_TOUCH_MOUSEID marks the event as
// made from a touch.
SDL_Event Button(Uint8 button, bool pressed, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.button.which = which;
    return e;
}

class EventDrainTest : public LoopFixture {
protected:
    void SetUp() override
    {
        LoopFixture::SetUp();
        engine_->SetUpdateCallback(&RecordFrame);
    }
    // Pushes the events and runs one frame of the loop.
    void Frame(const std::vector<SDL_Event>& events)
    {
        framesRun = 0;
        RunWith(events);
    }
};

}  // namespace

TEST_F(EventDrainTest, HeldKeysRepeatOnlyForEditingKeys)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<int32_t> pressed;
        std::vector<int32_t> typed;
    };
    // A held A is listed once however many repeats arrive, while a held backspace is listed for
    // the press and both repeats, and types character 8 each time. Delete and the arrows repeat
    // without typing anything.
    const std::vector<Case> cases = {
        {"letter held", {Down(SDL_SCANCODE_A), Down(SDL_SCANCODE_A, true), Down(SDL_SCANCODE_A, true)},
         {SDL_SCANCODE_A}, {}},
        {"backspace held", {Down(SDL_SCANCODE_BACKSPACE), Down(SDL_SCANCODE_BACKSPACE, true),
                            Down(SDL_SCANCODE_BACKSPACE, true)},
         {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {8, 8, 8}},
        {"delete and arrows held",
         {Down(SDL_SCANCODE_DELETE), Down(SDL_SCANCODE_DELETE, true), Down(SDL_SCANCODE_LEFT),
          Down(SDL_SCANCODE_LEFT, true), Down(SDL_SCANCODE_RIGHT), Down(SDL_SCANCODE_RIGHT, true),
          Down(SDL_SCANCODE_UP), Down(SDL_SCANCODE_UP, true), Down(SDL_SCANCODE_DOWN), Down(SDL_SCANCODE_DOWN, true)},
         {SDL_SCANCODE_DELETE, SDL_SCANCODE_DELETE, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
          SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN},
         {}},
        {"released and pressed again", {Down(SDL_SCANCODE_B), Up(SDL_SCANCODE_B), Down(SDL_SCANCODE_B)},
         {SDL_SCANCODE_B, SDL_SCANCODE_B}, {}},
        // The engine's own key byte decides what a repeat is, not SDL's flag.
        {"second press without release", {Down(SDL_SCANCODE_C), Down(SDL_SCANCODE_C)}, {SDL_SCANCODE_C}, {}},
        {"two keys in one frame", {Down(SDL_SCANCODE_D), Down(SDL_SCANCODE_E)}, {SDL_SCANCODE_D, SDL_SCANCODE_E},
         {}},
    };
    for (const Case& c : cases) {
        // Keys left down by the previous case are released first, so that each case starts with no
        // key held. These frames overwrite the snapshot, so they must come before the case's own
        // frame.
        for (int s = 0; s < VexaEngine::kKeyStateSize; ++s) {
            if (engine_->IsKeyDown(s)) Frame({Up(static_cast<SDL_Scancode>(s))});
        }
        Frame(c.events);
        EXPECT_EQ(c.pressed, seen.pressed) << c.name;
        EXPECT_EQ(c.typed, seen.typed) << c.name;
    }
}

TEST_F(EventDrainTest, PressedKeysLastOneFrameAndKeyStateUntilRelease)
{
    Frame({Down(SDL_SCANCODE_F)});
    EXPECT_EQ(std::vector<int32_t>{SDL_SCANCODE_F}, seen.pressed);
    EXPECT_EQ(0, engine_->GetFirstPressedKey()) << "emptied at the end of the frame";
    // A frame without events separates the two lifetimes: the pressed list is empty while the key
    // still counts as down.
    Frame({});
    EXPECT_TRUE(seen.pressed.empty());
    EXPECT_TRUE(engine_->IsKeyDown(SDL_SCANCODE_F));
    Frame({Up(SDL_SCANCODE_F)});
    EXPECT_FALSE(engine_->IsKeyDown(SDL_SCANCODE_F));
}

TEST_F(EventDrainTest, KeypadKeysFollowNumLock)
{
    struct Case {
        SDL_Keymod mod;
        SDL_Scancode key;
        int32_t expected;
    };
    const Case cases[] = {
        {KMOD_NONE, SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},        {KMOD_NUM, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_8},
        {KMOD_NONE, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN}, {KMOD_NUM, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN},
        {KMOD_NONE, SDL_SCANCODE_KP_1, SDL_SCANCODE_END},       {KMOD_NONE, SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},
        {KMOD_NONE, SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},  {KMOD_NONE, SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},
        {KMOD_NONE, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_5},      {KMOD_NONE, SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},
        {KMOD_NONE, SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},      {KMOD_NONE, SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP},
        {KMOD_NONE, SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT},    {KMOD_NONE, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
        {KMOD_NONE, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    };
    for (const Case& c : cases) {
        // The modifier goes into SDL's global state, since the key event is built without one. It
        // stays set for the release below, so press and release are mapped alike.
        SDL_SetModState(c.mod);
        Frame({Down(c.key)});
        EXPECT_EQ(std::vector<int32_t>{c.expected}, seen.pressed) << "scancode " << c.key << " mod " << c.mod;
        EXPECT_TRUE(engine_->IsKeyDown(c.expected));
        Frame({Up(c.key)});
        EXPECT_FALSE(engine_->IsKeyDown(c.expected)) << "released under its normalised code";
    }
}

// Typed text becomes code page 1251 bytes, widened as signed chars.
TEST_F(EventDrainTest, TextInputQueuedAsCodePage1251)
{
    struct Case {
        const char* name;
        SDL_Keymod mod;
        const char* utf8;
        std::vector<int32_t> typed;
    };
    // Bytes above 127 come out negative: 0xC6 is 198 - 256 = -58, and 0x88 is 136 - 256 = -120.
    // With either Windows key held the whole text is dropped, ASCII included.
    const Case cases[] = {
        {"ascii", KMOD_NONE, "Hi", {'H', 'i'}},
        {"cyrillic", KMOD_NONE, "\xD0\x96\xD1\x8F", {-58, -1}},        // Ж я: 0xC6 0xFF
        {"euro sign and yo", KMOD_NONE, "\xE2\x82\xAC\xD0\x81", {-120, -88}},  // 0x88 0xA8
        {"with the windows key", KMOD_LGUI, "\xD0\x96x", {}},
        {"with the right windows key", KMOD_RGUI, "a", {}},
    };
    for (const Case& c : cases) {
        SDL_SetModState(c.mod);
        Frame({TextEvent(c.utf8)});
        EXPECT_EQ(c.typed, seen.typed) << c.name;
    }
}

TEST_F(EventDrainTest, MouseButtonsWheelAndMotion)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 37;
    motion.motion.y = 21;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    Frame({motion, wheel, Button(SDL_BUTTON_LEFT, true), Button(SDL_BUTTON_RIGHT, true)});
    EXPECT_EQ(37, seen.mouseX);
    EXPECT_EQ(21, seen.mouseY);
    EXPECT_EQ(-2, seen.wheel);
    EXPECT_TRUE(seen.left);
    EXPECT_TRUE(seen.right);
    EXPECT_EQ(0, engine_->GetWheel()) << "the wheel counts for one frame";

    // Buttons that touch emulation reports leave the mouse state alone.
    Frame({Button(SDL_BUTTON_LEFT, false, SDL_TOUCH_MOUSEID), Button(SDL_BUTTON_RIGHT, false)});
    EXPECT_TRUE(seen.left);
    EXPECT_FALSE(seen.right);
    Frame({Button(SDL_BUTTON_LEFT, false)});
    EXPECT_FALSE(seen.left);
    Frame({Button(SDL_BUTTON_MIDDLE, true)});
    // Asked of the engine after the run, as the snapshot has no middle button; a button's state
    // outlasts the frame.
    EXPECT_TRUE(engine_->IsMiddleButtonDown());
}

// One finger is tracked; the window is 200 × 100.
TEST_F(EventDrainTest, OneFingerIsTracked)
{
    struct Step {
        const char* name;
        SDL_Event event;
        bool touching;
        int32_t x, y;
    };
    // Positions are fractions of the window, cut to whole pixels: 0.333 × 200 = 66.6 gives 66, and
    // 0.999 × 100 = 99.9 gives 99. Lifting the finger at 0.5, 0.5 leaves 66, 99 in place, so a
    // release does not move the point. Each step builds on the finger tracked by the steps before
    // it.
    const std::vector<Step> steps = {
        {"first finger down", FingerEvent(SDL_FINGERDOWN, 7, 0.5f, 0.25f), true, 100, 25},
        {"second finger ignored", FingerEvent(SDL_FINGERDOWN, 8, 0.9f, 0.9f), true, 100, 25},
        {"second finger's motion ignored", FingerEvent(SDL_FINGERMOTION, 8, 0.1f, 0.1f), true, 100, 25},
        {"tracked finger moves", FingerEvent(SDL_FINGERMOTION, 7, 0.333f, 0.999f), true, 66, 99},
        {"other finger lifted", FingerEvent(SDL_FINGERUP, 8, 0.0f, 0.0f), true, 66, 99},
        {"tracked finger lifted", FingerEvent(SDL_FINGERUP, 7, 0.5f, 0.5f), false, 66, 99},
        {"a finger numbered 0 is tracked", FingerEvent(SDL_FINGERDOWN, 0, 0.1f, 0.2f), true, 20, 20},
        {"and lifted", FingerEvent(SDL_FINGERUP, 0, 0.1f, 0.2f), false, 20, 20},
    };
    for (const Step& s : steps) {
        // One event per frame, because the snapshot shows only the state after the whole drain.
        Frame({s.event});
        EXPECT_EQ(s.touching, seen.touching) << s.name;
        EXPECT_EQ(s.x, seen.touchX) << s.name;
        EXPECT_EQ(s.y, seen.touchY) << s.name;
    }
}
