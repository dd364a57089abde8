/*
 * Reads a scrollbar piece made of a top, a bottom and a center, and builds nodes of a requested
 * length from it. Read must succeed first, because it fills in missing parts and sizes that
 * BuildNode relies on. BuildNode works on clones, so the stored parts stay unchanged and can serve
 * for further lengths.
 */
#include "gui/ScrollbarPart.h"

#include <cmath>

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneRepository.h"

namespace {

SceneNodePtr ReadNode(const XMLElement& element)
{
    return Singleton<SceneRepository>::Instance()->LoadNode(element, SceneNodePtr(), std::string());
}

SceneNodePtr CloneOf(const SceneNodePtr& node) { return IntrusivePtrCast<SceneNode>(node->Clone(true)); }

void SetAnchorY(const SceneNodePtr& node, float anchorY)
{
    Mesh mesh = node->GetMesh();
    mesh.anchorY = anchorY;
    node->SetMesh(mesh);
}

}  // namespace

SceneNodePtr FlippedCopyOf(const SceneNodePtr& node)
{
    SceneNodePtr copy = CloneOf(node);
    Mesh mesh = copy->GetMesh();
    mesh.flipVertical = !mesh.flipVertical;
    copy->SetMesh(mesh);
    return copy;
}

bool ScrollbarPart::Read(const XMLElement& element)
{
    width = StrToFloat(element.GetAttribute("width"));
    height = StrToFloat(element.GetAttribute("height"));
    overlapping = StrToFloat(element.GetAttribute("overlapping"));
    for (const XMLElement::Child& child : element.GetChildren()) {
        const XMLElement& item = *child.second;
        if (child.first == "top") {
            top = ReadNode(item);
        } else if (child.first == "bottom") {
            bottom = ReadNode(item);
        } else if (child.first == "center") {
            center = ReadNode(item);
            if (!item.GetAttribute("filltype").empty()) centerFillType = StrToInt(item.GetAttribute("filltype"));
        }
    }
    // One end is enough, since the other is made as its flipped copy; with neither there is
    // nothing to build from.
    if (!top && !bottom) return false;
    if (!bottom) bottom = FlippedCopyOf(top);
    if (!top) top = FlippedCopyOf(bottom);
    // The top hangs above its place, the bottom below it.
    SetAnchorY(top, top->GetMesh().height);
    SetAnchorY(bottom, 0.0f);
    if (!center) {
        centerFillType = 0;
        center = CloneOf(top);
        Mesh mesh = top->GetMesh();
        mesh.anchorY = 0;
        mesh.height = 1;
        // The substitute center is the single texture row just below the top's: for a top at
        // offset 10 with height 8, row 18.
        mesh.textureOffsetY += top->GetMesh().height;
        mesh.boundHeight = 1;
        center->SetMesh(mesh);
    }
    if (width < 1) width = top->GetMesh().boundWidth;
    if (height < 1) height = 2 * top->GetMesh().boundHeight;
    return true;
}

SceneNodePtr ScrollbarPart::BuildNode(float& length) const
{
    // The caller's length is raised as well, so it learns the size really built.
    if (height > length) length = height;
    SceneNodePtr piece(new SceneNode);
    SceneNodePtr topPiece = CloneOf(top), bottomPiece = CloneOf(bottom), centerPiece = CloneOf(center);
    // Only whole units are added: height 40 and length 100.7 give 60, moving the top up by 30 and
    // the bottom down by 30.
    const float d = std::floor(length - height);
    topPiece->SetPosition(topPiece->GetPosition() + Vector3(0, -d / 2, -0.01f), true);
    bottomPiece->SetPosition(bottomPiece->GetPosition() + Vector3(0, d / 2, -0.01f), true);
    piece->Attach(HierarchyNodePtr(topPiece));
    piece->Attach(HierarchyNodePtr(bottomPiece));
    // The center fills the gap between the ends plus the overlap: with d 60 and an overlap of 4 it
    // is 64 high. At minimum length without overlap it is left out.
    const float h = overlapping + d;
    if (h > 0.01f) {
        Mesh mesh = centerPiece->GetMesh();
        mesh.boundHeight = h;
        // Fill type 0 keeps a mesh height of 1 under the full bound height; other types let it
        // grow with the gap. The anchor is half of this height, so it must be set afterwards.
        mesh.height = centerFillType != 0 ? h : 1.0f;
        mesh.anchorY = mesh.height / 2;
        centerPiece->SetMesh(mesh);
        piece->Attach(HierarchyNodePtr(centerPiece));
    }
    return piece;
}
