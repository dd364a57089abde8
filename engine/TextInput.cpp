#include "engine/TextInput.h"

#include <cstring>

// Stand-in until the core's code-page conversion is wired: ASCII passes, the
// rest is dropped.
std::string TextInputToCodePage1251(const char* utf8)
{
    std::string out;
    for (const char* p = utf8; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x80) out += *p;
    return out;
}
