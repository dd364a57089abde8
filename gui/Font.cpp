/*
 * Reads a bitmap font's XML description into a table indexed by byte value and answers width and
 * box queries from it. Load takes the general settings and passes character elements to
 * ReadCharacter, which fills the table and may supply the line height. The measuring methods go
 * through LookUp, so a byte without a glyph falls back to entry 32. The texture is only named
 * here, not loaded.
 */
#include "gui/Font.h"

#include "core/Log.h"
#include "core/TextUtils.h"
#include "gui/ResourceFiles.h"

// The slot number serves as the font type until a fonttype element in the file replaces it.
Font::Font(const std::string& file, int32_t slot) : fontType_(slot) { Load(file); }

bool Font::Load(const std::string& file)
{
    IntrusivePtr<XMLElement> document = GetResourceXML(file);
    if (!document) {
        LOG_ERROR << "Unable load font from file: " << file;
        return false;
    }
    const XMLElement& root = *document->GetChildren().front().second;
    height_ = StrToFloat(root.GetAttribute("height"));
    for (const XMLElement::Child& child : root.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& element = *child.second;
        if (name == "texture" || name == "texturestage") {
            textureName_ = element.GetText();
            // The texture held belongs to the former name, so it is dropped with it.
            texture_ = IntrusivePtr<VexaTexture>();
        } else if (name == "material") {
            material_ = StrToInt(element.GetText());
        } else if (name == "fonttype") {
            fontType_ = StrToInt(element.GetText());
        } else if (name == "character") {
            ReadCharacter(element, file);
        }
    }
    return true;
}

void Font::ReadCharacter(const XMLElement& element, const std::string& file)
{
    // Attributes first, then child elements of the same names override them.
    std::string values[5];
    static const char* const kNames[5] = {"id", "x", "y", "width", "height"};
    for (int i = 0; i < 5; ++i) values[i] = element.GetAttribute(kNames[i]);
    for (const XMLElement::Child& child : element.GetChildren())
        for (int i = 0; i < 5; ++i)
            if (child.first == kNames[i]) values[i] = child.second->GetText();
    const int32_t id = StrToInt(values[0]);
    // The table has one entry per byte value; anything else would land elsewhere.
    if (id < 0 || id > 255) {
        LOG_WARNING << "Font::Load: character id out of range: " << id << " in " << file;
        return;
    }
    IntrusivePtr<Character> glyph(
        new Character(StrToFloat(values[1]), StrToFloat(values[2]), StrToFloat(values[3]), StrToFloat(values[4])));
    glyphs_[static_cast<size_t>(id)] = glyph;
    // Without a usable height in the root, a glyph supplies it: 0 followed by glyphs 14 and 20
    // high gives 14.
    if (height_ < 1.0f) height_ = glyph->height;
}

const Font::Character* Font::LookUp(uint8_t byte) const
{
    if (glyphs_[byte]) return glyphs_[byte].get();
    return glyphs_[32].get();
}

float Font::GetCharWidth(uint8_t byte) const
{
    // Tested before LookUp, which would otherwise give control bytes the width of the space.
    if (byte < 32) return 0.0f;
    const Character* glyph = LookUp(byte);
    return glyph ? glyph->width : 0.0f;
}

float Font::GetTextWidth(const std::string& text) const
{
    float width = 0.0f;
    for (char c : text) width += GetCharWidth(static_cast<uint8_t>(c));
    return width;
}

void Font::GetGlyphBox(uint8_t byte, float& minX, float& minY, float& maxX, float& maxY) const
{
    const Character* glyph = LookUp(byte);
    // Control bytes lose their width but keep a height. A glyph of 10 by 16 gives -5 to 5 and -8
    // to 8.
    const float w = glyph && byte >= 32 ? glyph->width : 0.0f;
    const float h = glyph ? glyph->height : 0.0f;
    minX = -w / 2;
    maxX = w / 2;
    minY = -h / 2;
    maxY = h / 2;
}

void Font::SetCornerColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) { corners_ = {c1, c2, c3, c4}; }
