// Markup text from anywhere (news posts, language files, pasted text) through the
// word wrap and the block layout: no crash, and every position a number. One
// icon, "dot", lets icon codes and their widths reach the layout.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/Singleton.h"
#include "gui/IconManager.h"
#include "gui/MarkupBlock.h"
#include "gui/WordWrap.h"
#include "platform/Paths.h"

namespace {

// Two fonts: one with a glyph of width 0 and no space, one of fixed cells; and
// an icon set of one 8 × 8 icon.
FontSlots MakeFontsAndIcons()
{
    char folder[] = "/tmp/fuzz-markup-XXXXXX";
    const std::string native = ::mkdtemp(folder);
    const std::string thin = native + "/thin.xml", cells = native + "/cells.xml", icons = native + "/icons.xml";
    if (FILE* f = std::fopen(thin.c_str(), "w")) {
        std::fputs("<font height=\"12\"><character id=\"65\" width=\"0\" height=\"12\"/>"
                   "<character id=\"66\" width=\"7\" height=\"0\"/><character id=\"300\" width=\"1\"/></font>", f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(cells.c_str(), "w")) {
        std::string xml = "<font height=\"10\">";
        for (int id = 32; id < 256; id += 3)
            xml += "<character id=\"" + std::to_string(id) + "\" width=\"" + std::to_string(id % 9) +
                   "\" height=\"10\"/>";
        std::fputs((xml + "</font>").c_str(), f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(icons.c_str(), "w")) {
        std::fputs(R"(<icons><icon name="dot"><node><mesh width="8" height="8"/></node></icon></icons>)", f);
        std::fclose(f);
    }
    FontSlots fonts;
    fonts[0] = IntrusivePtr<Font>(new Font(platform::FromNative(cells), 0));
    fonts[2] = IntrusivePtr<Font>(new Font(platform::FromNative(thin), 2));
    if (!Singleton<IconManager>::Instance()->LoadIcons(platform::FromNative(icons))) __builtin_trap();
    ::unlink(thin.c_str());
    ::unlink(cells.c_str());
    ::unlink(icons.c_str());
    ::rmdir(native.c_str());
    return fonts;
}

void ExpectNumber(float value)
{
    if (std::isnan(value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FontSlots fonts = MakeFontsAndIcons();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint32_t codePage = (mode & 1) ? 1251 : 1252;
    const float limit = static_cast<float>(mode >> 1) * 4.0f;
    Font& font = *fonts[(mode & 2) ? 2 : 0];
    for (const std::string& line : WrapMarkupText(text, limit, font, codePage)) (void)line;
    const MarkupBlock block = LayoutMarkupBlock(text, fonts, (mode >> 2) & 3, 0xFFFFFFFF, (mode & 4) ? 0 : -1, 0);
    ExpectNumber(block.width);
    for (const MarkupBlockLine& line : block.lines) {
        ExpectNumber(line.x);
        ExpectNumber(line.y);
        for (const MarkupItem& item : line.layout.items) {
            ExpectNumber(item.x);
            ExpectNumber(item.y);
            ExpectNumber(item.minX);
            ExpectNumber(item.maxY);
        }
    }
    return 0;
}
