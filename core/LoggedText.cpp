/*
 * Escapes untrusted text for the log: both public functions pass it through one helper that reads
 * at most bound bytes, and append the full length only when something was cut.
 */
#include "core/LoggedText.h"

namespace {

std::string Escaped(const std::string& text, size_t bound)
{
    static const char kHex[] = "0123456789abcdef";
    const size_t shown = text.size() < bound ? text.size() : bound;
    std::string out;
    out.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The look-ahead goes by the whole text, not the shown part, so a backslash that is the
        // last byte before the cut is still escaped when an "x" follows it.
        const bool startsEscape = c == '\\' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
        if (c < 0x20 || c == 0x7f || startsEscape) {
            // One byte becomes four characters, so the result can outgrow bound: a line feed
            // (0x0a) has the halves 0 and 10 and reads \x0a.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string LengthNote(const std::string& text) { return " (" + std::to_string(text.size()) + " bytes)"; }

}  // namespace

std::string LoggedText(const std::string& text, size_t bound)
{
    if (text.size() <= bound) return Escaped(text, bound);
    return Escaped(text, bound) + "..." + LengthNote(text);
}

std::string LoggedTextInBrackets(const std::string& text, size_t bound)
{
    if (text.size() <= bound) return "[" + Escaped(text, bound) + "]";
    return "[" + Escaped(text, bound) + "...]" + LengthNote(text);
}
