/*
 * Loads a named picture from markup and hands out nodes made from it for use in text. Load fills
 * the name, the colour flag, the templates and the bounds; GetNode clones a template, and
 * CreateNode colours that clone and adds the shadow. The templates are not changed by this, so one
 * icon can serve many texts.
 */
#include "gui/Icon.h"

#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "gui/GlyphShadow.h"
#include "gui/NodeBounds.h"

namespace {

IntrusivePtr<SceneNode> ReadNode(const XMLElement& element)
{
    return Singleton<SceneRepository>::Instance()->LoadNode(element, IntrusivePtr<SceneNode>(), "icon");
}

}  // namespace

Icon::Icon() : Named(std::string()) {}

Icon::~Icon() = default;

bool Icon::IsValid() const { return !GetName().empty() && node_; }

bool Icon::HasDisabledNode() const { return static_cast<bool>(disabledNode_); }

void Icon::Load(const XMLElement& element)
{
    // An element without children leaves the icon as it was.
    if (element.GetChildren().empty()) {
        LOG_WARNING << "<icon> group is empty";
        return;
    }
    node_ = IntrusivePtr<SceneNode>();
    SetName(element.GetAttribute("name"));
    const std::string fixed = element.GetAttribute("fixedcolor");
    if (!fixed.empty()) fixedColour_ = StrToBool(fixed);
    // Children are read after the attributes, so a name or fixedcolor child overrides the
    // attribute.
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "name") SetName(child.second->GetText());
        else if (child.first == "fixedcolor") fixedColour_ = StrToBool(child.second->GetText());
        else if (child.first == "node") node_ = ReadNode(*child.second);
        else if (child.first == "nodedisabled") disabledNode_ = ReadNode(*child.second);
    }
    if (node_) MeasureNode(*node_, minX_, minY_, maxX_, maxY_);
    else LOG_WARNING << "Icon \"" << GetName() << "\" is empty";
}

IntrusivePtr<SceneNode> Icon::GetNode(bool enabled) const
{
    // A disabled icon without a template of its own shows the normal one.
    const IntrusivePtr<SceneNode>& source = !enabled && disabledNode_ ? disabledNode_ : node_;
    if (!source) return IntrusivePtr<SceneNode>();
    return IntrusivePtrCast<SceneNode>(source->Clone(true));
}

IntrusivePtr<SceneNode> Icon::CreateNode(uint32_t colour, int32_t shadowType, uint32_t shadowColour,
                                         bool enabled) const
{
    IntrusivePtr<SceneNode> node = GetNode(enabled);
    if (!node) return node;
    if (!fixedColour_) {
        Mesh mesh = node->GetMesh();
        mesh.SetColor(colour);
        node->SetMesh(mesh);
    }
    // The shadow is cloned from the finished node and then given its own colour, so the order does
    // not tint it.
    if (shadowType != -1) AttachShadow(*node, shadowType, shadowColour, 0.001f, false);
    return node;
}
