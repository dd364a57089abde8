#pragma once
// Typed text arrives as UTF-8; the launcher's text handling is code page 1251.
#include <string>

std::string TextInputToCodePage1251(const char* utf8);
