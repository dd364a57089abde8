/*
 * Moves text between code page 1251 strings and the UTF-16 strings of the platform clipboard, in a
 * plain and a formatted version. Both public functions get the formatted version's id first and
 * then open the clipboard, and each path that managed to open it runs through the single Close
 * before it returns.
 */
#include "gui/Clipboard.h"

#include "core/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/sdl/Clipboard.h"

namespace {

// Typed text is 1251 (not the ANSI code page, UTF-8 here, which would garble
// every byte above 0x7F), so what is typed copies and pastes back unchanged.
constexpr uint32_t kClipboardCodePage = platform::kCp1251;

// Registered once per clipboard and remembered.
uint32_t FormattedTextFormat(platform::Clipboard& clipboard)
{
    static platform::Clipboard* registeredWith = nullptr;
    static uint32_t format = 0;
    // Compared by address, so a replaced clipboard object gets its own registration instead of the
    // old id.
    if (registeredWith != &clipboard) {
        format = clipboard.RegisterFormat("CF_VEXA_FORMATTED_TEXT");
        registeredWith = &clipboard;
    }
    return format;
}

}  // namespace

bool SetClipboardText(const std::string& plain, const std::string& formatted)
{
    platform::Clipboard& clipboard = platform::Seam<platform::Clipboard>::Get();
    const uint32_t format = FormattedTextFormat(clipboard);
    if (!clipboard.Open()) return false;
    clipboard.Empty();
    clipboard.SetData(platform::CF_UNICODETEXT, ToWide(plain, kClipboardCodePage));
    // Empty markup stores the plain text under both formats: for "abc" and "", a reader that
    // prefers formatted text still gets "abc".
    clipboard.SetData(format, ToWide(formatted.empty() ? plain : formatted, kClipboardCodePage));
    clipboard.Close();
    return true;
}

std::string GetClipboardText(bool preferFormatted)
{
    platform::Clipboard& clipboard = platform::Seam<platform::Clipboard>::Get();
    const uint32_t format = FormattedTextFormat(clipboard);
    if (!clipboard.Open()) return std::string();
    std::u16string text;
    std::string result;
    // A failed GetData also falls through to the plain text branch.
    if (preferFormatted && clipboard.IsFormatAvailable(format) && clipboard.GetData(format, text))
        result = ToNarrow(text, kClipboardCodePage);
    else if (clipboard.IsFormatAvailable(platform::CF_UNICODETEXT) && clipboard.GetData(platform::CF_UNICODETEXT, text))
        result = ToNarrow(text, kClipboardCodePage);
    clipboard.Close();
    return result;
}
