/*
 * Lays out a text in two passes. The first strips the line codes from each line and measures it in
 * its font; the second needs the block's width, known only once all lines are measured, to align
 * them, and moves a running y down from line to line. Colours are resolved while the codes are
 * read, and nodes are left to the caller.
 */
#include "gui/MarkupBlock.h"

#include <cmath>

#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "gui/MarkupColours.h"

namespace {

int32_t CodeNumber(const std::string& text) { return static_cast<int32_t>(ParseColorNumber(text)); }

void ApplyLineCode(MarkupBlockLine& line, const std::string& code)
{
    if (code.empty()) return;
    const std::string rest = code.substr(1);
    switch (code[0]) {
    case '!': line.background = rest.empty() ? 0 : ResolveMarkupColour(rest, 0); break;
    case '@': line.fontSlot = CodeNumber(rest); break;
    case '*': {
        const int32_t align = CodeNumber(rest);
        // Zero centres only when it is written out: "*0" gives 0, "*2" gives 2 for the right edge,
        // and a bare "*" or another number gives 1, the left.
        line.align = align == 0 && !rest.empty() ? 0 : align == 2 ? 2 : 1;
        break;
    }
    case '^': {
        const int32_t spacing = CodeNumber(rest);
        // "^12" adds 12 pixels above the line, while "^0" puts it on the previous line's row.
        if (spacing == 0) line.sameRow = true;
        else line.spacing = static_cast<float>(spacing);
        break;
    }
    default: break;
    }
}

IntrusivePtr<Font> SlotFont(const FontSlots& fonts, int32_t slot)
{
    if (slot >= 0 && slot < static_cast<int32_t>(fonts.size()) && fonts[static_cast<size_t>(slot)])
        return fonts[static_cast<size_t>(slot)];
    return fonts[0];
}

}  // namespace

void ApplyLineCodes(MarkupBlockLine& line)
{
    // Each pass removes one code, so the loop ends, and of two codes of the same kind the later
    // wins. "#[@2]Title" leaves "Title" with font slot 2; a code without "]" takes the rest of the
    // line.
    for (;;) {
        const size_t start = line.text.find("#[");
        if (start == std::string::npos) return;
        const size_t close = line.text.find(']', start + 2);
        const size_t end = close == std::string::npos ? line.text.size() : close + 1;
        const std::string code = line.text.substr(start + 2, (close == std::string::npos ? end : close) - start - 2);
        line.text.erase(start, end - start);
        ApplyLineCode(line, code);
    }
}

MarkupBlock LayoutMarkupBlock(const std::string& text, const FontSlots& fonts, int32_t fontSlot, uint32_t colour,
                              int32_t shadowType, uint32_t shadowColour)
{
    MarkupBlock block;
    if (text.empty()) return block;
    for (const std::string& lineText : SplitLines(text)) {
        MarkupBlockLine line;
        line.text = lineText;
        line.fontSlot = fontSlot;
        ApplyLineCodes(line);
        line.font = SlotFont(fonts, line.fontSlot);
        if (!line.font) continue;
        if (line.text.empty()) line.text = " ";
        // Measured here, built later: the codes' colour changes wait for the build.
        const CornerColoursKept kept(*line.font);
        line.layout = LayoutMarkupLine(*line.font, line.text, colour, shadowType, shadowColour);
        block.lines.push_back(std::move(line));
    }
    // Lines spanning 0 to 40 and 5 to 98 give a width of 98 - 0 + 2 = 100. With no bounds at all
    // the difference is negative and the width becomes 0.
    float minX = 10000000.0f, maxX = 0.0f;
    for (const MarkupBlockLine& line : block.lines) {
        if (!line.layout.hasBounds) continue;
        minX = std::fmin(minX, line.layout.minX);
        maxX = std::fmax(maxX, line.layout.maxX);
    }
    block.width = std::fmax(0.0f, maxX - minX + 2);
    float y = 0, previousHeight = 0;
    for (MarkupBlockLine& line : block.lines) {
        const MarkupLine& layout = line.layout;
        const float h = layout.Height();
        if (line.sameRow) y -= (h + previousHeight) / 2;
        else y += line.spacing;
        // Puts the line's top edge, not its origin, at the running y; adding maxY below moves on
        // to its bottom edge.
        y -= layout.hasBounds ? layout.minY : 0;
        line.y = y;
        if (line.align == 0) line.x = block.width / 2 - std::floor((layout.minX + layout.maxX) / 2);
        else if (line.align == 2) line.x = block.width - layout.maxX;
        y += layout.hasBounds ? layout.maxY : 0;
        previousHeight = h;
    }
    return block;
}
