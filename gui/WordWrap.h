#pragma once
// Word wrap of markup text: the text cut into tokens (line feeds, codes, words
// with their trailing punctuation, runs of other characters), then lines filled
// up to a width. Letters and digits are told by the language's code page.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/Font.h"

// Line breaks made line feeds, then the tokens in order.
std::vector<std::string> TokenizeMarkupText(const std::string& text, uint32_t codePage);

// The lines of the text wrapped to the width limit in the font (a limit of 1.0
// or less wraps only at line feeds).
std::vector<std::string> WrapMarkupText(const std::string& text, float widthLimit, Font& font, uint32_t codePage);

// The same in the current language's font of the slot and its code page.
std::vector<std::string> LayoutMarkupText(const std::string& text, float widthLimit, int32_t fontSlot);
