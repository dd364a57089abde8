#pragma once
// A bitmap font: one texture and 256 glyph rectangles, one per byte value of the
// text (which is in the current language's code page). Bytes without a glyph are
// drawn and measured as the space; with no space either they measure 0.
#include <array>
#include <cstdint>
#include <string>

#include "core/Counted.h"
#include "core/XMLElement.h"
#include "engine/VexaTexture.h"

class SceneNode;

class Font : public Counted {
public:
    // A glyph's rectangle in the texture, in pixels; the width is also its advance.
    class Character : public Counted {
    public:
        Character(float x_, float y_, float width_, float height_) : x(x_), y(y_), width(width_), height(height_) {}
        float x, y, width, height;
    };

    // An empty font for the slot, then the file (a failed load leaves it empty).
    Font(const std::string& file, int32_t slot);

    // False when the file cannot be read or parsed.
    bool Load(const std::string& file);

    // The advance of one byte: 0 below 32, else the glyph's (or the space's) width.
    float GetCharWidth(uint8_t byte) const;
    // The sum of the advances; markup is not interpreted.
    float GetTextWidth(const std::string& text) const;
    // The glyph's box around its centre; no horizontal extent below 32.
    void GetGlyphBox(uint8_t byte, float& minX, float& minY, float& maxX, float& maxY) const;
    // The glyph of the byte, else the space's, else null.
    const Character* LookUp(uint8_t byte) const;

    // The node of one character, centred on its position; with shadowType other
    // than -1 a shadow copy is attached behind it. An empty node when neither the
    // byte nor the space has a glyph.
    IntrusivePtr<SceneNode> CreateGlyphNode(uint8_t byte, uint32_t colour, int32_t shadowType, uint32_t shadowColour);
    // The same with the four corner colours given.
    IntrusivePtr<SceneNode> CreateGlyphNode(uint8_t byte, const std::array<uint32_t, 4>& colours, int32_t shadowType,
                                            uint32_t shadowColour);
    // Builds one line of text under the parent (markup codes honoured with the flag); true.
    bool CreateMarkupLineNode(const std::string& text, SceneNode& parent, uint32_t colour, int32_t shadowType,
                              uint32_t shadowColour, bool markup);
    // The size of a line of markup text (opaque white, no shadow).
    void MeasureMarkupText(const std::string& text, float& width, float& height);

    // All four 0 clears them; any non-zero one paints glyphs built afterwards.
    void SetCornerColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
    const std::array<uint32_t, 4>& GetCornerColours() const { return corners_; }
    bool HasCornerColours() const { return corners_[0] || corners_[1] || corners_[2] || corners_[3]; }

    int32_t GetFontType() const { return fontType_; }
    float GetHeight() const { return height_; }
    int32_t GetMaterial() const { return material_; }
    const std::string& GetTextureName() const { return textureName_; }
    const IntrusivePtr<VexaTexture>& GetTexture() const { return texture_; }
    void SetTexture(const IntrusivePtr<VexaTexture>& texture) { texture_ = texture; }

private:
    void ReadCharacter(const XMLElement& element, const std::string& file);

    int32_t fontType_;
    std::array<uint32_t, 4> corners_{};
    float height_ = 0.0f;
    std::array<IntrusivePtr<Character>, 256> glyphs_;
    std::string textureName_;
    IntrusivePtr<VexaTexture> texture_;
    int32_t material_ = 2;
};
