#pragma once
// Copying text to and from the system clipboard in two forms: the plain text and
// the toolkit's formatted text (markup), kept under its own registered format.
// Texts are in code page 1251, the code page of typed text.
#include <string>

// Puts the plain text and the formatted text (the plain one when it is empty);
// false when the clipboard cannot be opened.
bool SetClipboardText(const std::string& plain, const std::string& formatted);
// The formatted text when it is preferred and there, else the plain text; empty
// when the clipboard cannot be opened or holds no text.
std::string GetClipboardText(bool preferFormatted);
