#pragma once
// The system clipboard as the programs use it: opened, emptied, given text in
// formats, read back. The window system carries one plain Unicode text; a
// format registered by name stays in this process and is offered only while
// the clipboard still holds the plain text that was put there with it, so a
// copy by anyone else replaces it too. Other programs see the plain text.
#include <cstdint>
#include <map>
#include <string>

#include "platform/Seam.h"

namespace platform {

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_UNICODETEXT = 13;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // False when the clipboard cannot be opened (no window system).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void Empty() = 0;
    // The same number for the same name, for the life of the process.
    virtual uint32_t RegisterFormat(const std::string& name) = 0;
    virtual bool SetData(uint32_t format, const std::u16string& text) = 0;
    virtual bool IsFormatAvailable(uint32_t format) = 0;
    virtual bool GetData(uint32_t format, std::u16string& text) = 0;
};

template <>
Clipboard& Seam<Clipboard>::Default();

}  // namespace platform
