// The clipboard through the window system's (offscreen driver): plain and
// formatted text round trips in code page 1251, and another writer winning.
#include <gtest/gtest.h>

#include <SDL.h>

#include "gui/Clipboard.h"
#include "platform/sdl/Clipboard.h"

namespace {

// Sets and reads the clipboard through SetClipboardText and GetClipboardText, whose flag asks for
// the formatted text instead of the plain one. The first two tests run against SDL's own
// clipboard, which needs the video subsystem, so the suite starts it once and stops it at the end.
// That clipboard is shared between them, so each test writes before it reads. The last test swaps
// in a fake that refuses to open.
class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(ClipboardTest, RoundTripsIn1251)
{
    struct Case {
        std::string plain, formatted;
        std::string pastedPlain, pastedFormatted;
    };
    const std::vector<Case> cases = {
        {"hello", "#{!red}hello", "hello", "#{!red}hello"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2 \xB9 \x97", "#[*0]\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2 \xB9 \x97",
         "#[*0]\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"plain only", "", "plain only", "plain only"},  // the plain text in both formats
        {"a\r\nb", "", "a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetClipboardText(c.plain, c.formatted));
        EXPECT_EQ(GetClipboardText(false), c.pastedPlain);
        EXPECT_EQ(GetClipboardText(true), c.pastedFormatted);
    }
    // Other programs get Unicode text.
    ASSERT_TRUE(SetClipboardText("\xC6", "#{x}"));
    // SDL returns UTF-8 in a buffer the caller must free. Byte 0xC6 in 1251 is U+0416, which is D0
    // 96 in UTF-8.
    char* utf8 = SDL_GetClipboardText();
    EXPECT_STREQ(utf8, "\xD0\x96");
    SDL_free(utf8);
}

TEST_F(ClipboardTest, AnotherWriterWins)
{
    ASSERT_TRUE(SetClipboardText("mine", "#{!red}mine"));
    // In 1251, U+0416 is 0xC6 and U+20AC is 0x88, while U+4E2D has no byte there.
    ASSERT_EQ(SDL_SetClipboardText("theirs \xD0\x96 \xE2\x82\xAC \xE4\xB8\xAD"), 0);
    // Their text, with what 1251 cannot hold as "?"; our formatted text is gone.
    EXPECT_EQ(GetClipboardText(true), "theirs \xC6 \x88 ?");
    EXPECT_EQ(GetClipboardText(false), "theirs \xC6 \x88 ?");
}

// Only Open fails. The other calls would succeed and GetData would give "x", so code that went on
// after a refused Open would show in the results.
class ClosedClipboard : public platform::Clipboard {
public:
    bool Open() override { return false; }
    void Close() override {}
    void Empty() override { emptied = true; }
    uint32_t RegisterFormat(const std::string&) override { return 0xC000; }
    bool SetData(uint32_t, const std::u16string&) override { return true; }
    bool IsFormatAvailable(uint32_t) override { return true; }
    bool GetData(uint32_t, std::u16string& text) override
    {
        text.assign(1, u'x');
        return true;
    }
    bool emptied = false;
};

TEST_F(ClipboardTest, AClipboardThatCannotBeOpened)
{
    ClosedClipboard closed;
    platform::ScopedSeam<platform::Clipboard> seam(closed);
    EXPECT_FALSE(SetClipboardText("a", "b"));
    EXPECT_FALSE(closed.emptied);
    EXPECT_EQ(GetClipboardText(true), "");
}

}  // namespace
