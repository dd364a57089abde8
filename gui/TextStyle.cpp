/*
 * Turns the attributes of an XML element into a TextStyle, and keywords into numbers.
 * ReadTextStyle works on a style that already holds values, so elements can be read over one
 * another. The order of its steps matters: the box is settled before wrap, the shadow colour
 * before the shadow type.
 */
#include "gui/TextStyle.h"

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SizeValue.h"

namespace {

// The position is the enum value, so the order must match GUIComponentType.
const char* const kTypeNames[] = {"panel",     "button",     "label",  "editbox", "grid",
                                  "list",      "scrollbar",  "scrollarea", "tabbox", "none"};
const char* const kAlignNames[] = {"center", "left", "right", "top", "bottom"};

template <size_t N>
int32_t LookUp(const char* const (&names)[N], const std::string& name, int32_t missing)
{
    // Only the plain decimal form of an index matches: "3" gives 3, while "03" falls through to
    // missing.
    for (size_t i = 0; i < N; ++i)
        if (name == names[i] || name == std::to_string(i)) return static_cast<int32_t>(i);
    return missing;
}

}  // namespace

int32_t LookUpComponentType(const std::string& name) { return LookUp(kTypeNames, name, -1); }
int32_t LookUpAlign(const std::string& name) { return LookUp(kAlignNames, name, kAlignCenter); }

uint32_t ReadStyleColor(const std::string& text, uint32_t fallback)
{
    return Singleton<ColorManager>::Instance()->GetColor(text, fallback);
}

void SetStyleShadowColor(TextStyle& style, uint32_t color)
{
    style.shadowColor = color;
    // Any alpha above zero will do: 0x80000000 sets type 0, 0x00FFFFFF leaves -1. A type already
    // set stays.
    if (style.shadowType == -1 && (color >> 24) != 0) style.shadowType = 0;
}

void ReadTextStyle(TextStyle& style, const XMLElement& element)
{
    if (element.HasAttribute("w")) style.boxWidth = ParseSizeValue(element.GetAttribute("w"), ScreenWidth);
    if (element.HasAttribute("h")) style.boxHeight = ParseSizeValue(element.GetAttribute("h"), ScreenHeight);
    // A box with a width and no height is as high as any text.
    if (style.boxWidth > 10.0f && style.boxHeight < 5.0f) style.boxHeight = 1000.0f;
    if (element.HasAttribute("scale")) style.scaleX = style.scaleY = StrToFloat(element.GetAttribute("scale"));
    if (element.HasAttribute("font")) style.font = StrToInt(element.GetAttribute("font"));
    if (element.HasAttribute("color")) style.color = ReadStyleColor(element.GetAttribute("color"), 0xFFFFFFFFu);
    const char* const corners[] = {"color1", "color2", "color3", "color4"};
    for (int i = 0; i < 4; ++i)
        if (element.HasAttribute(corners[i]))
            style.colors[i] = ReadStyleColor(element.GetAttribute(corners[i]), 0xFFFFFFFFu);
    if (element.HasAttribute("shadowcolor"))
        SetStyleShadowColor(style, ReadStyleColor(element.GetAttribute("shadowcolor"), 0));
    if (element.HasAttribute("bgcolor")) style.backgroundColor = ParseColorNumber(element.GetAttribute("bgcolor"));
    // Read after the colour so that an explicit type, even -1, replaces the type 0 the colour may
    // have set.
    if (element.HasAttribute("shadowtype")) style.shadowType = StrToInt(element.GetAttribute("shadowtype"));
    if (element.HasAttribute("discoloration"))
        style.discoloration = ParseColorNumber(element.GetAttribute("discoloration"));
    if (element.HasAttribute("align")) style.horizontalAlign = LookUpAlign(element.GetAttribute("align"));
    // Read second, so it wins over "align" when both are given.
    if (element.HasAttribute("horizontalalign"))
        style.horizontalAlign = LookUpAlign(element.GetAttribute("horizontalalign"));
    if (element.HasAttribute("verticalalign")) style.verticalAlign = LookUpAlign(element.GetAttribute("verticalalign"));
    // Unlike the other fields, wrap is set on every read: a box without the attribute wraps even
    // if an earlier element said no. A width of 200 alone counts as a box, its height having
    // become 1000.
    if (style.HasBox())
        style.wrap = !element.HasAttribute("wrap") || StrToBool(element.GetAttribute("wrap"));
    else
        style.wrap = false;
}
