/*
 * Reads a target rectangle and its per-axis options from an XML element, then imposes them on a
 * node. Parse fills the fields, and one that nothing in the element sets keeps its earlier value.
 * Apply changes none of them, so one parsed rectangle can serve several nodes.
 */
#include "engine/NodeDimension.h"

#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/ColorManager.h"
#include "engine/SceneGraph.h"
#include "engine/SceneRepository.h"
#include "engine/SizeValue.h"
#include "engine/VisualNode.h"

namespace {

// The anchor's share of a mesh side; a side of no length has no anchor to
// keep, and its middle is taken.
float AnchorFraction(float anchor, float size) { return size == 0.0f ? 0.5f : anchor / size; }

}  // namespace

void NodeDimension::Parse(const XMLElement& element)
{
    // The number is not checked: anything but 1 or 2 makes Apply leave that axis's size alone.
    if (element.HasAttribute("vsize")) verticalSize = StrToInt(element.GetAttribute("vsize"));
    if (element.HasAttribute("hsize")) horizontalSize = StrToInt(element.GetAttribute("hsize"));
    if (element.HasAttribute("vmove")) verticalMove = StrToBool(element.GetAttribute("vmove"));
    if (element.HasAttribute("hmove")) horizontalMove = StrToBool(element.GetAttribute("hmove"));
    if (element.HasAttribute("color")) {
        color = Singleton<ColorManager>::Instance()->GetColor(element.GetAttribute("color"), 0xFFFFFFFFu);
        hasColor = true;
    }
    if (element.HasAttribute("width") || element.HasAttribute("height")) {
        const float w = ParseSizeValue(element.GetAttribute("width"), ScreenWidth);
        const float h = ParseSizeValue(element.GetAttribute("height"), ScreenHeight);
        // A width of 200 and height of 100 give corners (-100, -50) and (100, 50); their sums are
        // zero, so Apply moves the node to 0, 0 whatever its anchor.
        topLeft = Vector3(-w / 2, -h / 2, 0);
        bottomRight = Vector3(w / 2, h / 2, 0);
    }
    // Read after the attributes, so a corner given as a child replaces the one from width and
    // height.
    for (const auto& child : element.GetChildren()) {
        if (child.first == "lefttop" || child.first == "topleft") {
            topLeft = Vector3();
            SceneRepository::ParsePosition(*child.second, topLeft);
        } else if (child.first == "rightbottom" || child.first == "bottomright") {
            bottomRight = Vector3();
            SceneRepository::ParsePosition(*child.second, bottomRight);
        }
    }
}

void NodeDimension::Apply(VisualNode& node) const
{
    Mesh mesh = node.GetMesh();
    // Taken before the sizes change below: a mesh 100 wide anchored at 25 gives 0.25, and
    // stretched to 200 its anchor becomes 50.
    const float fx = AnchorFraction(mesh.anchorX, mesh.width);
    const float fy = AnchorFraction(mesh.anchorY, mesh.height);
    Vector3 center = topLeft + bottomRight;
    center.x *= fx;
    center.y *= fy;
    const float w = bottomRight.x - topLeft.x;
    const float h = bottomRight.y - topLeft.y;

    if (horizontalSize == kStretch) {
        mesh.width = mesh.boundWidth = w;
        mesh.anchorX = w * fx;
    } else if (horizontalSize == kBoundOnly) {
        mesh.boundWidth = w;
    }
    if (verticalSize == kStretch) {
        mesh.height = mesh.boundHeight = h;
        mesh.anchorY = h * fy;
    } else if (verticalSize == kBoundOnly) {
        mesh.boundHeight = h;
    }
    if (hasColor) mesh.SetColor(color);
    // The edits above went to a local copy; this hands them to the node.
    node.SetMesh(mesh);

    Vector3 position = node.GetPosition();
    if (horizontalMove) position.x = center.x;
    if (verticalMove) position.y = center.y;
    if (horizontalMove || verticalMove) position.z = topLeft.z + bottomRight.z;
    node.SetPosition(position, true);
}
