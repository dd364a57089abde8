/*
 * Reads one tab from markup and keeps the size of its caption for both states, so that a layout
 * can ask for widths without building text. The constructor sets the ordinary caption first and
 * lets it fill the selected state too, then applies the selected font and caption on top. Caption
 * changes go through SetCaptionOf, which ends in Measure, so sizes follow captions and fonts. Code
 * that writes to captions or styles directly has to call Measure itself.
 */
#include "gui/GUITabItem.h"

#include <cmath>

#include "core/TextUtils.h"
#include "engine/SceneNode.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"
#include "gui/NodeBounds.h"

namespace {

// Whole pixels, raised to an even number so that a centred caption sits on a pixel.
float EvenExtent(float extent)
{
    float whole = std::floor(extent);
    // A width of 12.7 becomes 12, and 13.4 becomes 13 and then 14.
    if (static_cast<int64_t>(whole) % 2 != 0) whole += 1;
    return whole;
}

Vector2 MeasureCaption(const std::string& text, int32_t font)
{
    SceneNode scratch;
    CreateMarkupTextNode(text, scratch, font, 0xFFFFFFFFu, -1, 0xFF000000u);
    float minX, minY, maxX, maxY;
    // Text that yields no bounds counts as zero size.
    if (!MeasureNode(scratch, minX, minY, maxX, maxY)) return Vector2(0, 0);
    return Vector2(EvenExtent(maxX - minX), EvenExtent(maxY - minY));
}

}  // namespace

GUITabItem::GUITabItem(const XMLElement& element)
{
    hint = Translate(element.GetAttribute("hint"));
    tag = StrToInt64(element.GetAttribute("id"));
    removable = StrToBool(element.GetAttribute("removable"));
    highlighted = StrToBool(element.GetAttribute("highlighted"));
    rightAligned = StrToBool(element.GetAttribute("rightaligned"));
    if (element.HasAttribute("visible")) visible = StrToBool(element.GetAttribute("visible"));
    width = StrToFloat(element.GetAttribute("width"));
    selectedWidth = StrToFloat(element.GetAttribute("selectedwidth"));
    const int32_t font = element.HasAttribute("font") ? StrToInt(element.GetAttribute("font")) : styles[0].font;
    const uint32_t colour = styles[0].color;
    SetCaption(Translate(element.GetAttribute("caption")), font, colour);
    const int32_t selectedFont =
        element.HasAttribute("selectedfont") ? StrToInt(element.GetAttribute("selectedfont")) : font;
    // SetCaption has just copied the ordinary font here, so this must come after it. Without a
    // selected caption the copied text is then measured again in this font.
    styles[kSelectedState].font = selectedFont;
    const std::string selected = Translate(element.GetAttribute("captionselected"));
    if (!selected.empty()) SetSelectedCaption(selected, selectedFont, colour);
    else Measure();
}

void GUITabItem::SetCaption(const std::string& text, int32_t font, uint32_t colour)
{
    SetCaptionOf(kOrdinary, text, font, colour);
}

void GUITabItem::SetSelectedCaption(const std::string& text, int32_t font, uint32_t colour)
{
    SetCaptionOf(kSelectedState, text, font, colour);
}

void GUITabItem::SetCaptionOf(int32_t state, const std::string& text, int32_t font, uint32_t colour)
{
    // The other caption follows while it has none of its own.
    const int32_t other = 1 - state;
    // The first text fills both states. After that neither is empty, so a later SetCaption changes
    // the ordinary state alone.
    for (int32_t s : {state, other}) {
        if (s == other && !captions[other].empty()) continue;
        captions[s] = text;
        styles[s].font = font;
        styles[s].color = colour;
    }
    Measure();
}

void GUITabItem::Measure()
{
    for (int32_t state = 0; state < 2; ++state)
        sizes[state] = captions[state].empty() ? Vector2(0, 0) : MeasureCaption(captions[state], styles[state].font);
}
