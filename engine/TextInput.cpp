/*
 * Converts typed UTF-8 text to code page 1251; utf8 must not be null.
 */
#include "engine/TextInput.h"

#include "core/TextUtils.h"

std::string TextInputToCodePage1251(const char* utf8) { return Utf8ToCodePage(std::string(utf8), 1251); }
