/*
 * Walks a printf-style format once and gives one letter for each conversion, in argument order:
 * "%-5.2f of %d%%" yields "fi".
 */
#include "launcher/FormatConversions.h"

#include <cstring>

std::string FormatConversions(const std::string& format)
{
    std::string kinds;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        bool plain = true;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '.' || format[i] == '*')) {
            if (format[i] == '*') plain = false;
            ++i;
        }
        // The format ended inside a conversion, as in "5%": it counts as '?', so the result
        // matches no list of known arguments.
        if (i >= format.size()) {
            kinds += '?';
            break;
        }
        const char c = format[i];
        if (plain && (c == 'd' || c == 'i')) kinds += 'i';
        else if (plain && std::strchr("feEgGaA", c)) kinds += 'f';
        else kinds += '?';
    }
    return kinds;
}
