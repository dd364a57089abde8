/*
 * Turns laid-out markup into scene nodes. CreateMarkupTextNode collects the locale's fonts, has
 * the text laid out as a block, and gives each line a node of its own under the caller's parent.
 * Font::CreateMarkupLineNode fills such a node with one child per laid-out glyph, icon or link.
 * AlignNode works on any finished node, since it needs only its measured bounds.
 */
#include "gui/MarkupNodes.h"

#include <cmath>

#include "core/Singleton.h"
#include "engine/SceneNode.h"
#include "gui/IconManager.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupBlock.h"
#include "gui/MarkupLine.h"
#include "gui/NodeBounds.h"

bool CaptionDisabled = false;

namespace {

IntrusivePtr<SceneNode> ItemNode(Font& font, const MarkupItem& item)
{
    switch (item.kind) {
    case MarkupItem::kGlyph: return font.CreateGlyphNode(item.byte, item.colours, item.shadowType, item.shadowColour);
    case MarkupItem::kIcon:
        return Singleton<IconManager>::Instance()->CreateIconNode(item.id, item.colour, item.shadowType,
                                                                   item.shadowColour, !CaptionDisabled);
    case MarkupItem::kLink: {
        // Built from the same code, font, colour and shadow colour as in the line's layout, so the
        // node made here fits the space reserved there.
        const TextRun run(item.id, IntrusivePtr<Font>(&font), item.colour,
                          item.shadowType != -1 ? item.shadowColour : 0);
        IntrusivePtr<TextObject> object = Singleton<LinkManager>::Instance()->CreateLink(run);
        return object ? object->CloneNode() : IntrusivePtr<SceneNode>();
    }
    }
    return IntrusivePtr<SceneNode>();
}

}  // namespace

bool Font::CreateMarkupLineNode(const std::string& text, SceneNode& parent, uint32_t colour, int32_t shadowType,
                                uint32_t shadowColour, bool markup)
{
    // Each item carries the colours and shadow in force at its own place in the text. The nodes
    // can therefore be built after the layout has run, even though a gradient's corner colours are
    // cleared from the font by then.
    const MarkupLine line = LayoutMarkupLine(*this, text, colour, shadowType, shadowColour, markup);
    for (const MarkupItem& item : line.items) {
        IntrusivePtr<SceneNode> node = ItemNode(*this, item);
        // Positions were fixed by the layout, so a skipped item leaves its gap and the later ones
        // do not move up.
        if (!node) continue;
        // Icons and links keep their own depth; characters have none.
        const float ownZ = item.kind == MarkupItem::kGlyph ? 0.0f : node->GetPosition().z;
        // An icon whose own depth is 0.5 ends at 0.48, because the layout gives every item a z of
        // -0.02.
        node->SetPosition(Vector3(item.x, item.y, ownZ + item.z), true);
        node->SetLayer(parent.GetLayer(), true);
        node->SetSmooth(true);
        parent.Attach(IntrusivePtr<HierarchyNode>(node));
    }
    return true;
}

void Font::MeasureMarkupText(const std::string& text, float& width, float& height)
{
    ::MeasureMarkupText(*this, text, width, height);
}

bool CreateMarkupTextNode(const std::string& text, SceneNode& parent, int32_t fontSlot, uint32_t colour,
                          int32_t shadowType, uint32_t shadowColour)
{
    if (text.empty()) return false;
    const LocaleManager& locale = *Singleton<LocaleManager>::Instance();
    FontSlots fonts;
    for (int32_t slot = 0; slot < LocaleManager::kFontSlots; ++slot)
        fonts[static_cast<size_t>(slot)] = locale.GetFont(slot);
    const MarkupBlock block = LayoutMarkupBlock(text, fonts, fontSlot, colour, shadowType, shadowColour);
    for (const MarkupBlockLine& line : block.lines) {
        IntrusivePtr<SceneNode> lineNode(new SceneNode);
        lineNode->SetSmooth(true);
        line.font->CreateMarkupLineNode(line.text, *lineNode, colour, shadowType, shadowColour, true);
        const MarkupLine& layout = line.layout;
        // The top byte is the alpha: 0x80FF0000 gets a background, 0x00FF0000 none. A line without
        // bounds has no height to fill.
        if ((line.background >> 24) != 0 && layout.hasBounds) {
            IntrusivePtr<SceneNode> background(new SceneNode);
            const float h = layout.Height();
            Mesh mesh(block.width, h, block.width, h);
            // With both anchors at 0 the mesh extends from its position, so the strip starts at x
            // 0 and spans the whole block, wherever the line itself begins.
            mesh.anchorX = 0;
            mesh.anchorY = 0;
            mesh.SetColor(line.background);
            background->SetMesh(mesh);
            background->SetPosition(Vector3(0, line.y + layout.minY, -0.01f), true);
            background->SetSmooth(true);
            parent.Attach(IntrusivePtr<HierarchyNode>(background));
        }
        lineNode->SetPosition(Vector3(line.x, line.y, -0.02f), true);
        parent.Attach(IntrusivePtr<HierarchyNode>(lineNode));
    }
    parent.SetSmooth(true);
    return true;
}

// The bounds are relative to the node, so its old position does not matter on an aligned axis.
// With x bounds -10 to 30 and a target of 100, centring gives 90, left 110 and right 70. Modes not
// listed leave their axis alone.
void AlignNode(SceneNode& node, const Vector2& target, int32_t horizontal, int32_t vertical)
{
    float minX, minY, maxX, maxY;
    // The result can be ignored: a node with nothing to measure yields zeros, which puts its
    // origin on the target.
    MeasureNode(node, minX, minY, maxX, maxY);
    Vector3 position = node.GetPosition();
    // Rounding the centre down keeps a whole-number target on a whole position: bounds 0 to 15 are
    // shifted by 7, not 7.5.
    if (horizontal == 0) position.x = target.x - std::floor((minX + maxX) / 2);
    else if (horizontal == 1) position.x = target.x - minX;
    else if (horizontal == 2) position.x = target.x - maxX;
    if (vertical == 0) position.y = target.y - std::floor((minY + maxY) / 2);
    else if (vertical == 3) position.y = target.y - minY;
    else if (vertical == 4) position.y = target.y - maxY;
    node.SetPosition(position, true);
}
