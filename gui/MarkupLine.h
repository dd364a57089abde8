#pragma once
// One line of markup text laid out in a font: where each character, icon and
// link goes, in which colours, and the bounds of them all. The line's nodes are
// built from this; measuring a line needs no nodes.
//
// Inline codes, between "#{" and "}" (recognised when at least three characters
// follow the "#"): "!" colours, "~" shadows, "^", "^^", "<" and "*" move the pen,
// ":" links, anything else an icon id. A code that yields nothing is drawn as
// its characters; a "#{" never closed is drawn without its "#".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/Font.h"

struct MarkupItem {
    enum Kind { kGlyph, kIcon, kLink };
    Kind kind = kGlyph;
    uint8_t byte = 0;
    // The icon id, or the link's code (starting with ":").
    std::string id;
    // The node's position in the line.
    float x = 0, y = 0, z = 0;
    // The glyph's four corner colours (all the text colour without a gradient).
    std::array<uint32_t, 4> colours{};
    uint32_t colour = 0;
    int32_t shadowType = -1;
    uint32_t shadowColour = 0;
    // Whether the item has a box (an empty glyph has none) and the box in the line.
    bool hasBox = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct MarkupLine {
    std::vector<MarkupItem> items;
    bool hasBounds = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    float Width() const { return hasBounds ? maxX - minX : 0.0f; }
    float Height() const { return hasBounds ? maxY - minY : 0.0f; }
};

// An inline code starting at i: its text between the braces and the position
// after its "}". False when no code starts there; unclosed is then set for a
// "#{" that no "}" follows.
bool FindInlineCode(const std::string& text, size_t i, std::string& code, size_t& next, bool& unclosed);

// Lays out a line as the line builder places its nodes. The font's corner
// colours are read and changed as the codes say.
MarkupLine LayoutMarkupLine(Font& font, const std::string& text, uint32_t colour, int32_t shadowType,
                            uint32_t shadowColour, bool markup = true);

// Gives the font its corner colours back when it goes, so that a line laid out
// only to be measured leaves the colours of the text still to be built.
class CornerColoursKept {
public:
    explicit CornerColoursKept(Font& font);
    ~CornerColoursKept();
    CornerColoursKept(const CornerColoursKept&) = delete;
    CornerColoursKept& operator=(const CornerColoursKept&) = delete;

private:
    Font& font_;
    const std::array<uint32_t, 4> corners_;
};

// The size of a line of markup text, built in opaque white without shadow; the
// font's corner colours stay as they were.
void MeasureMarkupText(Font& font, const std::string& text, float& width, float& height);
