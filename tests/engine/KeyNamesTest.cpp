// Key names, codes and scancodes.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include "engine/KeyCodes.h"

TEST(KeyNamesTest, NamesGiveTheirCodes)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    // The codes are written as numbers, not as the KEY_ constants, so a renumbering fails here
    // instead of moving along with the test. KEY_RALT and KEY_ALT are two names of 58.
    const Case cases[] = {
        {"KEY_ESCAPE", 1},    {"KEY_0", 11},        {"KEY_RETURN", 28},   {"KEY_LSHIFT", 42},
        {"KEY_LMENU", 56},    {"KEY_LALT", 57},     {"KEY_RALT", 58},     {"KEY_ALT", 58},
        {"KEY_SPACE", 59},    {"KEY_F10", 70},      {"KEY_F11", 87},      {"KEY_F12", 88},
        {"KEY_AT", 100},      {"KEY_NUMPADENTER", 108}, {"KEY_RCONTROL", 109}, {"KEY_DIVIDE", 118},
        {"KEY_RMENU", 120},   {"KEY_LEFT", 125},    {"KEY_INSERT", 130},  {"KEY_POWER", 135},
        {"KEY_MAIL", 145},    {"KEY_PGUP", 146},    {"KEY_MEDIASELECT", 148},
        // Exact and case-sensitive; anything else is no key.
        {"key_ralt", 0},      {"KEY_Alt", 0},       {"KEY_A ", 0},        {"", 0},
        {"KEY_NONE", 0},      {"KEY_PRINTSCREEN", 0}, {"ESCAPE", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, StrToKey(c.name)) << c.name;
}

// The mapping is not one to one: KEY_RALT and KEY_ALT both give the right Alt key, and KEY_LMENU,
// KEY_RMENU and KEY_APPS all give the context menu key. A result of 0, SDL's unknown scancode,
// means that the code has no key. The codes -1 and 100000 hold the lookup to its bounds at both
// ends.
TEST(KeyNamesTest, CodesMapToScancodes)
{
    struct Case {
        int32_t code;
        int32_t scancode;
    };
    const Case cases[] = {
        {KEY_ESCAPE, SDL_SCANCODE_ESCAPE},      {KEY_1, SDL_SCANCODE_1},
        {KEY_0, SDL_SCANCODE_0},                {KEY_BACK, SDL_SCANCODE_BACKSPACE},
        {KEY_Q, SDL_SCANCODE_Q},                {KEY_Z, SDL_SCANCODE_Z},
        {KEY_LCONTROL, SDL_SCANCODE_LCTRL},     {KEY_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
        {KEY_LMENU, SDL_SCANCODE_APPLICATION},  {KEY_LALT, SDL_SCANCODE_LALT},
        {KEY_RALT, SDL_SCANCODE_RALT},          {KEY_ALT, SDL_SCANCODE_RALT},
        {KEY_F1, SDL_SCANCODE_F1},              {KEY_F12, SDL_SCANCODE_F12},
        {KEY_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR}, {KEY_NUMPAD0, SDL_SCANCODE_KP_0},
        {KEY_NUMPAD9, SDL_SCANCODE_KP_9},       {KEY_SUBTRACT, SDL_SCANCODE_KP_MINUS},
        {KEY_DECIMAL, SDL_SCANCODE_KP_DECIMAL}, {KEY_NUMPADENTER, SDL_SCANCODE_KP_ENTER},
        {KEY_RMENU, SDL_SCANCODE_APPLICATION},  {KEY_APPS, SDL_SCANCODE_APPLICATION},
        {KEY_LWIN, SDL_SCANCODE_LGUI},          {KEY_PGDN, SDL_SCANCODE_PAGEDOWN},
        {kUnnamedPrintScreenKey, SDL_SCANCODE_PRINTSCREEN},
        // Named keys without a scancode.
        {KEY_CAPITAL, 0}, {KEY_OEM_102, 0}, {KEY_F13, 0}, {KEY_F15, 0}, {KEY_KANA, 0}, {KEY_NEXTTRACK, 0},
        {KEY_MUTE, 0}, {KEY_NUMPADCOMMA, 0}, {KEY_SYSRQ, 0}, {KEY_PRIOR, 0}, {KEY_NEXT, 0}, {KEY_POWER, 0},
        {KEY_MAIL, 0}, {KEY_MEDIASELECT, 0},
        // Codes outside the named range.
        {0, 0}, {149, 0}, {151, 0}, {-1, 0}, {100000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.scancode, KeyToScancode(c.code)) << "code " << c.code;
}

// Where several codes share a scancode the reverse lookup has to pick one: the context menu key
// gives KEY_LMENU (56), not KEY_RMENU (120). A scancode that no code maps to gives 0.
TEST(KeyNamesTest, ScancodesMapBackToTheSmallestCode)
{
    struct Case {
        int32_t scancode;
        int32_t code;
    };
    const Case cases[] = {
        {0, 0},
        {SDL_SCANCODE_APPLICATION, KEY_LMENU},   // also KEY_RMENU and KEY_APPS
        {SDL_SCANCODE_RALT, 58},
        {SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
        {SDL_SCANCODE_UP, KEY_UP},
        {SDL_SCANCODE_PRINTSCREEN, kUnnamedPrintScreenKey},
        {SDL_SCANCODE_CAPSLOCK, 0},              // KEY_CAPITAL has no scancode
        {SDL_SCANCODE_F13, 0},
        {SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, ScancodeToKey(c.scancode)) << "scancode " << c.scancode;

    // Every code with a scancode of its own comes back as itself.
    for (int32_t code = 1; code <= kMaxKeyCode; ++code) {
        // The context menu key is left out because its larger codes cannot come back: 120 maps to
        // it and returns as 56. Right Alt needs no such exception, since its two names are one
        // code.
        const int32_t s = KeyToScancode(code);
        if (s == 0 || s == SDL_SCANCODE_APPLICATION) continue;
        // If a new code is given a scancode that is already taken, the larger of the two codes
        // fails here.
        EXPECT_EQ(code, ScancodeToKey(s)) << "code " << code;
    }
}
