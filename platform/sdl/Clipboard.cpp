/*
 * Offers the Windows clipboard calls over SDL: plain text goes to the window system as UTF-8,
 * while data in registered formats stays in this process. The last plain text set is kept in
 * stamp_, and the private data counts as available only while the window system still returns that
 * same text. Once another program copies a different text, the private formats disappear with it.
 */
#include "platform/sdl/Clipboard.h"

#include <SDL.h>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    uint32_t error = 0;
    WideToMultiByte(kCpUtf8, text.data(), text.size(), &out, &error);
    return out;
}

class SdlClipboard : public Clipboard {
public:
    bool Open() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
    void Close() override {}
    void Empty() override
    {
        own_.clear();
        stamp_.clear();
        SDL_SetClipboardText("");
    }
    uint32_t RegisterFormat(const std::string& name) override
    {
        auto found = registered_.find(name);
        if (found != registered_.end()) return found->second;
        // Registered formats are numbered from 0xC000, as the system numbers them.
        const uint32_t id = 0xC000u + static_cast<uint32_t>(registered_.size());
        // The next number comes from the map's size, which works because no name is ever removed:
        // the first name gets 0xC000, the second 0xC001. Empty() leaves the names alone.
        registered_[name] = id;
        return id;
    }
    bool SetData(uint32_t format, const std::u16string& text) override
    {
        if (format == CF_UNICODETEXT) {
            stamp_ = ToUtf8(text);
            return SDL_SetClipboardText(stamp_.c_str()) == 0;
        }
        // Other system formats have no store here and are refused.
        if (format < 0xC000u) return false;
        own_[format] = text;
        return true;
    }
    bool IsFormatAvailable(uint32_t format) override
    {
        if (format == CF_UNICODETEXT) return SDL_HasClipboardText() == SDL_TRUE;
        return own_.count(format) != 0 && StillOurs();
    }
    bool GetData(uint32_t format, std::u16string& text) override
    {
        text.clear();
        if (format == CF_UNICODETEXT) {
            char* utf8 = SDL_GetClipboardText();
            if (!utf8) return false;
            const std::string bytes = utf8;
            SDL_free(utf8);
            uint32_t error = 0;
            return MultiByteToWide(kCpUtf8, bytes.data(), bytes.size(), &text, &error);
        }
        if (!IsFormatAvailable(format)) return false;
        // The check above has found the entry, so this lookup adds none.
        text = own_[format];
        return true;
    }

private:
    // Whether the window system still holds the plain text this process put there.
    bool StillOurs()
    {
        char* utf8 = SDL_GetClipboardText();
        const bool same = utf8 && stamp_ == utf8;
        // SDL hands over a copy that the caller must free.
        SDL_free(utf8);
        return same;
    }

    std::map<std::string, uint32_t> registered_;
    std::map<uint32_t, std::u16string> own_;
    std::string stamp_;
};

}  // namespace

template <>
Clipboard& Seam<Clipboard>::Default()
{
    static SdlClipboard clipboard;
    return clipboard;
}

}  // namespace platform
