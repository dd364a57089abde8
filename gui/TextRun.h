#pragma once
// The key of a text with its look: a link's code, its font and colours. Runs are
// ordered by colour, shadow colour (unsigned), the font's type, then the text.
#include <cstdint>
#include <string>

#include "gui/Font.h"

struct TextRun {
    // Without a font the run takes the current language's font of slot 0.
    TextRun(const std::string& text_, const IntrusivePtr<Font>& font_, uint32_t colour_, uint32_t shadowColour_);

    std::string text;
    IntrusivePtr<Font> font;
    uint32_t colour;
    uint32_t shadowColour;

    bool operator<(const TextRun& other) const;
};
