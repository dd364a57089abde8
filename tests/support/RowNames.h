#pragma once
// Names for the rows of table tests. gtest_discover_tests makes what a row's
// PrintTo prints part of the row's ctest name, so a row prints as a short name
// of letters, digits and "-_.,:=%@/": nothing a `ctest -R` pattern or a shell
// reads as more than itself, and no raw bytes. The rows of a table must print
// differently. (A name generator does not help: ctest then keeps gtest's
// comment, " # GetParam() = " and the printed value, in the name.)
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace qvtest {

inline bool KeptInName(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("-_.,:=%@/", c));
}

// Text as a name: every character not kept becomes '_', one for one, so that
// "a\\b", "a\\\\b" and "a b" still name differently; "Empty" for no text.
inline std::string NameFromText(std::string_view text)
{
    if (text.empty()) return "Empty";
    std::string name(text);
    for (char& c : name)
        if (!KeptInName(c)) c = '_';
    return name;
}

// An XML snippet as a name: closing tags and quotes left out, every run of
// other markup one '_', none at either end: "<x>1</x><m w='2'/>" is "x_1_m_w=2".
inline std::string NameFromXml(std::string_view xml)
{
    std::string name;
    bool gap = false;
    for (size_t at = 0; at < xml.size(); ++at) {
        const char c = xml[at];
        if (xml.compare(at, 2, "</") == 0) {
            const size_t end = xml.find('>', at);
            if (end == std::string_view::npos) break;
            at = end;
            gap = true;
        } else if (c == '\'' || c == '"') {
            continue;
        } else if (KeptInName(c) && c != '/' && c != '_') {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// The parts as they stream, a space between each and empty ones left out, as
// a name: NameOf("level", 2, "", "x") is "level_2_x".
template <typename... Parts>
std::string NameOf(const Parts&... parts)
{
    std::string text;
    auto add = [&text](const auto& part) {
        std::ostringstream one;
        one << part;
        if (one.str().empty()) return;
        if (!text.empty()) text += ' ';
        text += one.str();
    };
    (add(parts), ...);
    return NameFromText(text);
}

}  // namespace qvtest
