#pragma once
// A block of markup lines laid out as the block builder stacks them: line codes
// ("#[" ... "]": "!" background, "@" font slot, "*" alignment, "^" spacing or a
// shared row) taken out of each line, each line laid out in its font, aligned
// on the block's width and placed below the previous one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/Font.h"
#include "gui/MarkupLine.h"

struct MarkupBlockLine {
    // The line's text without its line codes (a single space for an empty line).
    std::string text;
    int32_t align = 1;
    int32_t fontSlot = 0;
    uint32_t background = 0;
    bool sameRow = false;
    float spacing = 0;
    // The font the line was laid out in.
    IntrusivePtr<Font> font;
    MarkupLine layout;
    // The line node's position in the block.
    float x = 0, y = 0;
};

struct MarkupBlock {
    std::vector<MarkupBlockLine> lines;
    // The widest line plus 2 pixels: the width of background bars and alignment.
    float width = 0;
};

using FontSlots = std::array<IntrusivePtr<Font>, 5>;

// Removes the line codes from a line and applies them to its record.
void ApplyLineCodes(MarkupBlockLine& line);

// A line whose slot's font and slot 0's are both empty is left out.
MarkupBlock LayoutMarkupBlock(const std::string& text, const FontSlots& fonts, int32_t fontSlot, uint32_t colour,
                              int32_t shadowType, uint32_t shadowColour);
