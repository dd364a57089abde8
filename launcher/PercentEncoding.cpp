/*
 * Both public functions run one byte-by-byte encoder and differ only in whether a dot stays as it
 * is.
 */
#include "launcher/PercentEncoding.h"

#include <cctype>

namespace {

std::string Encode(const std::string& text, bool keepDots)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // isalnum is undefined for negative values other than EOF, so a char above 0x7F is made
        // unsigned first; this also keeps the kHex indexes in 0 to 15: byte 0xE9 becomes "%E9".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || (c == '.' && keepDots) || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string PercentEncode(const std::string& text) { return Encode(text, true); }

std::string PercentEncodePathSegment(const std::string& text) { return Encode(text, false); }
