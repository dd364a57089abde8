#pragma once
// What markup codes read from outside the text: colour values (numbers, or
// names of the theme's current colour set) and the window's width.
#include <cstdint>
#include <string>

// A colour written as a number ("0x" hexadecimal, a leading "0" octal, else a
// decimal whose digits are the whole text) or a name; the default for neither.
uint32_t ResolveMarkupColour(const std::string& text, uint32_t defaultColour);

// The window's width in pixels for the "^^" pen code.
float GetMarkupScreenWidth();
