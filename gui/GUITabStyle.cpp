/*
 * Reads a tab strip's look from a theme element and fills in what the theme leaves out. The
 * constructor first collects nodes, sizes, prefixes and sounds from the children, in whatever
 * order they come, and then completes the tab parts and the close buttons. Completion has to wait
 * until the end, because missing pieces are made from other children. The nodes kept here are
 * templates, and the strip's layout clones them for each tab.
 */
#include "gui/GUITabStyle.h"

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

SceneNodePtr GUITabStyle::Mirrored(const SceneNodePtr& node)
{
    SceneNodePtr copy = CloneOf(node);
    Mesh mesh = copy->GetMesh();
    mesh.flipHorizontal = !mesh.flipHorizontal;
    // The anchor keeps its distance from the mirrored edge: 5 of 20 becomes 15.
    mesh.anchorX = mesh.width - mesh.anchorX;
    copy->SetMesh(mesh);
    return copy;
}

GUITabStyle::GUITabStyle(const XMLElement& element) : GUISomeStyle(element.GetAttribute("name"))
{
    if (element.HasAttribute("extra_hitarea")) extraHitArea = StrToInt(element.GetAttribute("extra_hitarea"));
    for (const XMLElement::Child& child : element.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& item = *child.second;
        if (name == "tab_normal") {
            ReadPart(parts[kNormal], item);
        } else if (name == "tab_highlighted") {
            ReadPart(parts[kHighlighted], item);
        } else if (name == "tab_selected") {
            ReadPart(parts[kSelected], item);
        } else if (name == "line") {
            line = ReadNode(item);
            lineFill = StrToInt(item.GetAttribute("filltype"));
        } else if (name == "highlight") {
            highlight = ReadNode(item);
        } else if (name == "closebtn_normal" || name == "closebtn_active_normal") {
            CloseButton& button = closeButtons[name == "closebtn_normal" ? 0 : 1];
            button.normal = ReadNode(item);
            button.width = StrToFloat(item.GetAttribute("width"));
            button.height = StrToFloat(item.GetAttribute("height"));
        } else if (name == "closebtn_selected" || name == "closebtn_active_selected") {
            // The hovered look has no size of its own; width and height come from the normal one.
            closeButtons[name == "closebtn_selected" ? 0 : 1].selected = ReadNode(item);
        } else if (name == "scrollbtn_offset") {
            SceneRepository::ParsePosition(item, scrollOffset);
        } else if (name == "scrollbtn_normal") {
            scrollNormal = ReadNode(item);
        } else if (name == "scrollbtn_selected") {
            scrollSelected = ReadNode(item);
        } else if (name == "scrollbtn_highlight") {
            scrollHighlight = ReadNode(item);
        } else if (name == "framebound") {
            frameBound = StrToFloat(item.GetText());
        } else if (name == "captionbound") {
            captionBound = StrToFloat(item.GetText());
        } else if (name == "captionstyle_active") {
            captionActive = item.GetText();
        } else if (name == "captionstyle_normal") {
            captionNormal = item.GetText();
        } else if (name == "captionstyle_static") {
            captionStatic = item.GetText();
        } else if (name == "sound") {
            soundButtonClick = item.GetAttribute("btn_click");
            soundButtonMouseIn = item.GetAttribute("btn_mousein");
            soundTabSwitch = item.GetAttribute("tab_switch");
            soundTabMouseIn = item.GetAttribute("tab_mousein");
        }
    }
    for (TabPart& part : parts) CompletePart(part);
    CompleteCloseButtons();
}

void GUITabStyle::ReadPart(TabPart& part, const XMLElement& element)
{
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "left") {
            part.left = ReadNode(*child.second);
        } else if (child.first == "right") {
            part.right = ReadNode(*child.second);
        } else if (child.first == "center") {
            part.center = ReadNode(*child.second);
            part.centerFill = StrToInt(child.second->GetAttribute("filltype"));
        }
    }
}

// A theme may give a single side piece, and the other becomes its mirror image. With neither side
// the part stays incomplete, and the layout then draws the normal look in its place.
void GUITabStyle::CompletePart(TabPart& part)
{
    if (part.left && !part.right) part.right = Mirrored(part.left);
    else if (part.right && !part.left) part.left = Mirrored(part.right);
    if (!part.left || part.center) return;
    // A one-pixel slice just right of the left piece, stretched.
    part.center = CloneOf(part.left);
    Mesh mesh = part.center->GetMesh();
    // A left piece at texture x 10 with a width of 20 gives the slice at x 30.
    mesh.textureOffsetX += mesh.width;
    mesh.width = 1;
    mesh.boundWidth = 1;
    mesh.anchorX = 0;
    part.center->SetMesh(mesh);
    // Any fill but 1 leaves the texture width at this one pixel while the layout sets the drawn
    // width, so the slice is stretched.
    part.centerFill = 0;
}

// Works in a fixed order: offsets are taken from the nodes before their positions are cleared,
// then the active button borrows from the ordinary one, and sizes come last so that borrowed nodes
// get theirs too.
void GUITabStyle::CompleteCloseButtons()
{
    for (CloseButton& button : closeButtons) {
        // The buttons are placed per tab; the theme's position is their offset there.
        if (button.normal) button.offset = button.normal->GetPosition();
        for (SceneNodePtr* node : {&button.normal, &button.selected})
            if (*node) (*node)->SetPosition(Vector3(), true);
    }
    CloseButton& active = closeButtons[1];
    // Without a normal look the active button takes over the whole ordinary record, with size and
    // offset, and a hovered look of its own is dropped. With one, it borrows at most the hovered
    // look.
    if (!active.normal) active = closeButtons[0];
    else if (!active.selected) active.selected = closeButtons[0].selected;
    for (CloseButton& button : closeButtons) {
        if (!button.normal) continue;
        // Sizes below 2 count as not given: 1 is replaced by the node's drawn width, while 2
        // stands.
        if (button.width < 2.0f) button.width = button.normal->GetMesh().boundWidth;
        if (button.height < 2.0f) button.height = button.normal->GetMesh().boundHeight;
    }
}
