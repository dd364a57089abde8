#pragma once
// What markup codes read from outside the text: colour values and the window's
// width. Colour names are resolved by the theme's colour sets once a resolver is
// installed; until then only numbers are colours.
#include <cstdint>
#include <string>

using ColourNameResolver = uint32_t (*)(const std::string& text, uint32_t defaultColour);
void SetColourNameResolver(ColourNameResolver resolver);

// A colour written as a number ("0x" hexadecimal, a leading "0" octal, else a
// decimal whose digits are the whole text) or a name; the default for neither.
uint32_t ResolveMarkupColour(const std::string& text, uint32_t defaultColour);
// A number as the C strtoul with base detection reads it, wrapped to 32 bits
// (a leading minus wraps around, so "-1" is 0xFFFFFFFF).
uint32_t ParseMarkupNumber(const std::string& text);

// The window's width in pixels for the "^^" pen code.
float GetMarkupScreenWidth();
void SetMarkupScreenWidth(float width);
