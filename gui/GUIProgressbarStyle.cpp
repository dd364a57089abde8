/*
 * Reads a theme's progress bar look from XML and builds bars of a requested length from it. The
 * constructor loads the templates, and BuildBar assembles clones of one into a container of two
 * caps and a stretched middle, leaving the template itself unchanged.
 */
#include "gui/GUIProgressbarStyle.h"

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneRepository.h"

namespace {

SceneNodePtr ReadNode(const XMLElement& element)
{
    return Singleton<SceneRepository>::Instance()->LoadNode(element, SceneNodePtr(), std::string());
}

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

}  // namespace

GUIProgressbarStyle::GUIProgressbarStyle(const XMLElement& element) : GUISomeStyle(element.GetAttribute("name"))
{
    for (const XMLElement::Child& child : element.GetChildren()) {
        const XMLElement& item = *child.second;
        if (child.first == "background") {
            background_ = ReadNode(item);
            backgroundCornerWidth_ = StrToFloat(item.GetAttribute("cornerwidth"));
        } else if (child.first == "foreground") {
            foreground_ = ReadNode(item);
            foregroundCornerWidth_ = StrToFloat(item.GetAttribute("cornerwidth"));
        } else if (child.first == "indicator") {
            // Either half may be missing and stays null, but the pair is still added, so an
            // indicator's index is its place among the indicator elements.
            Indicator indicator;
            if (IntrusivePtr<XMLElement> still = item.FindChild("static")) indicator.first = ReadNode(*still);
            if (IntrusivePtr<XMLElement> animated = item.FindChild("animated")) indicator.second = ReadNode(*animated);
            indicators_.push_back(indicator);
        }
    }
}

SceneNodePtr GUIProgressbarStyle::BuildBar(const SceneNodePtr& templ, float length)
{
    if (!templ) return SceneNodePtr();
    SceneNodePtr container(new SceneNode);
    const Mesh& mesh = templ->GetMesh();
    // The part of the template to the right of its anchor, which is how far each cap reaches
    // inwards. Width 32 and anchor 12 give 20.
    const float cap = mesh.width - mesh.anchorX;

    SceneNodePtr left = CloneOf(templ);
    left->SetPosition(Vector3(-length / 2, left->GetPosition().y, left->GetPosition().z), true);
    container->Attach(HierarchyNodePtr(left));

    SceneNodePtr right = CloneOf(templ);
    // The right cap is the left one mirrored about its anchor, so the template needs to supply
    // just one end.
    right->SetScale(Vector2(-1, 1), true);
    right->SetPosition(Vector3(length / 2, right->GetPosition().y, right->GetPosition().z), true);
    container->Attach(HierarchyNodePtr(right));

    // The template's last texel column stretched between the caps.
    SceneNodePtr middle = CloneOf(templ);
    // A copy, since mesh refers to the template's own.
    Mesh stretched = mesh;
    stretched.width = 1;
    stretched.anchorX = 0.5f;
    stretched.textureOffsetX = mesh.textureOffsetX + mesh.width - 1;
    // With length 200 and caps of 20 the middle is 160 wide and, anchored at its centre, spans -80
    // to 80, meeting both caps.
    stretched.boundWidth = length - 2 * cap;
    middle->SetMesh(stretched);
    middle->SetPosition(Vector3(0, middle->GetPosition().y, middle->GetPosition().z), true);
    container->Attach(HierarchyNodePtr(middle));

    container->SetPosition(Vector3(0, 0, templ->GetPosition().z), true);
    return container;
}
