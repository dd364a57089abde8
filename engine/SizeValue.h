#pragma once
// Sizes and positions in the engine's and the toolkit's XML files: pixels, or a
// share of a reference size (the screen's width or height, or the size of the
// node compound being built).
#include <string>

// "%" followed by f gives floor(f × reference + 0.5); any other text is a plain
// number of pixels (so a "%" after the number is not read); "" gives 0.
float ParseSizeValue(const std::string& text, float reference);
