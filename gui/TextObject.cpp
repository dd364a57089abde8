/*
 * Ties a text to the node that shows it; the bounds are measured once, at construction, so
 * changing the node later leaves them as they were.
 */
#include "gui/TextObject.h"

#include "engine/SceneNode.h"
#include "gui/NodeBounds.h"

TextObject::TextObject(const std::string& text_) : text(text_) {}

TextObject::TextObject(const std::string& text_, const IntrusivePtr<SceneNode>& node_) : text(text_), node(node_)
{
    if (!node) return;
    node->SetSmooth(true);
    MeasureNode(*node, minX, minY, maxX, maxY);
}

TextObject::~TextObject() = default;

IntrusivePtr<SceneNode> TextObject::CloneNode() const
{
    if (!node) return IntrusivePtr<SceneNode>();
    return IntrusivePtrCast<SceneNode>(node->Clone(true));
}
