#include "gui/MarkupColours.h"

#include <cstdlib>

#include "core/TextUtils.h"

namespace {

ColourNameResolver colourNames = nullptr;
float screenWidth = 800.0f;

bool IsColourNumber(const std::string& text)
{
    if (text.empty()) return false;
    if (text[0] == '0') return true;
    const int32_t n = StrToInt(text);
    return n != 0 && ToString(n) == text;
}

}  // namespace

void SetColourNameResolver(ColourNameResolver resolver) { colourNames = resolver; }

uint32_t ParseMarkupNumber(const std::string& text)
{
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
    const size_t first = text.find_first_not_of(" \t\n\v\f\r");
    const bool negative = first != std::string::npos && text[first] == '-';
    // A 32-bit strtoul stops at its largest value; a negated one wraps.
    if (!negative && value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

uint32_t ResolveMarkupColour(const std::string& text, uint32_t defaultColour)
{
    if (text.empty()) return defaultColour;
    if (colourNames) return colourNames(text, defaultColour);
    if (IsColourNumber(text)) return ParseMarkupNumber(text);
    return defaultColour;
}

float GetMarkupScreenWidth() { return screenWidth; }
void SetMarkupScreenWidth(float width) { screenWidth = width; }
