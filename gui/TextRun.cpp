/*
 * Gives a text with its look an order, so that runs can serve as keys.
 */
#include "gui/TextRun.h"

#include "core/Singleton.h"
#include "gui/LocaleManager.h"

TextRun::TextRun(const std::string& text_, const IntrusivePtr<Font>& font_, uint32_t colour_, uint32_t shadowColour_)
    : text(text_), font(font_), colour(colour_), shadowColour(shadowColour_)
{
    if (!font) font = Singleton<LocaleManager>::Instance()->GetFont(0);
}

bool TextRun::operator<(const TextRun& other) const
{
    if (colour != other.colour) return colour < other.colour;
    if (shadowColour != other.shadowColour) return shadowColour < other.shadowColour;
    // Fonts count by type, not by object: two fonts of one type with equal colours and text make
    // the same key. A null font ranks as type 0.
    const int32_t type = font ? font->GetFontType() : 0;
    const int32_t otherType = other.font ? other.font->GetFontType() : 0;
    if (type != otherType) return type < otherType;
    return text < other.text;
}
