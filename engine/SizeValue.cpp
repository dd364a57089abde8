/*
 * Converts one size string to a number, rounding shares: "%0.5" of 801 gives 401.
 */
#include "engine/SizeValue.h"

#include <cmath>

#include "core/TextUtils.h"

float ParseSizeValue(const std::string& text, float reference)
{
    if (text.empty()) return 0.0f;
    if (text[0] == '%') return std::floor(StrToFloat(text.substr(1)) * reference + 0.5f);
    return StrToFloat(text);
}
