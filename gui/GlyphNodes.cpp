// The nodes of characters and their shadows.
#include "engine/SceneNode.h"
#include "engine/VexaEngine.h"
#include "gui/Font.h"
#include "gui/GlyphShadow.h"

void AttachShadow(SceneNode& node, int32_t shadowType, uint32_t shadowColour, float z, bool colouredKeepsColour)
{
    IntrusivePtr<SceneNode> shadow = IntrusivePtrCast<SceneNode>(node.Clone(false));
    Mesh mesh = shadow->GetMesh();
    mesh.SetColor(shadowColour);
    // A shadow of 0xFF000000 has no RGB, so it follows the parent's colour; 0xFF202020 has some
    // and keeps its own.
    if (colouredKeepsColour) mesh.ignoreParentColor = (shadowColour & 0x00FFFFFFu) != 0;
    shadow->SetMesh(mesh);
    // The shadow becomes a child of the node, so this is an offset from it and replaces the
    // position that came with the clone.
    Vector3 position(0, 0, z);
    if (shadowType == 0) position = Vector3(1, 1, z);
    else if (shadowType == 1) position = Vector3(-1, 1, z);
    shadow->SetPosition(position, true);
    if (shadowType == 2) shadow->SetSpriteScale(Vector2(1.1f, 1.1f));
    shadow->SetSmooth(true);
    node.Attach(IntrusivePtr<HierarchyNode>(shadow));
}

// Corner colours set on the font win over the colour passed in; otherwise that colour goes to all
// four corners.
IntrusivePtr<SceneNode> Font::CreateGlyphNode(uint8_t byte, uint32_t colour, int32_t shadowType, uint32_t shadowColour)
{
    const std::array<uint32_t, 4> colours =
        HasCornerColours() ? corners_ : std::array<uint32_t, 4>{colour, colour, colour, colour};
    return CreateGlyphNode(byte, colours, shadowType, shadowColour);
}

IntrusivePtr<SceneNode> Font::CreateGlyphNode(uint8_t byte, const std::array<uint32_t, 4>& colours, int32_t shadowType,
                                              uint32_t shadowColour)
{
    IntrusivePtr<SceneNode> node(new SceneNode);
    const Character* glyph = LookUp(byte);
    // A byte without a glyph gives an empty node, not null, so callers can place it like any
    // other.
    if (!glyph) return node;
    // The texture is fetched when the first glyph needs it and then kept for later ones. A font
    // without a texture name gets nodes with no texture.
    if (!texture_ && !textureName_.empty()) {
        texture_ = VexaEngine::GetInstance()->GetResourceManager().GetTexture(textureName_);
        // All of a font's glyphs draw from this one texture: it is never unloaded while idle.
        texture_->set_locked(true);
    }
    if (texture_) node->SetTexture(texture_);
    Mesh mesh(glyph->width, glyph->height, glyph->width, glyph->height);
    mesh.textureOffsetX = glyph->x;
    mesh.textureOffsetY = glyph->y;
    mesh.SetColors(colours[0], colours[1], colours[2], colours[3]);
    node->SetMesh(mesh);
    node->SetMaterial(material_, false);
    if (shadowType != -1) AttachShadow(*node, shadowType, shadowColour, 0.01f, true);
    return node;
}
