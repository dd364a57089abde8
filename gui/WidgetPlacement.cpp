/*
 * Collects the placement children of a widget's element, then turns corners into a centre and
 * size; ApplyCorners must come after reading and needs the widget's own size.
 */
#include "gui/WidgetPlacement.h"

#include "engine/SceneRepository.h"

bool WidgetPlacement::ReadChild(const std::string& name, const XMLElement& child)
{
    if (name == "position") {
        SceneRepository::ParsePosition(child, centre);
    } else if (name == "lefttop" || name == "topleft") {
        SceneRepository::ParsePosition(child, leftTop);
        hasLeftTop = true;
    } else if (name == "rightbottom" || name == "bottomright") {
        SceneRepository::ParsePosition(child, rightBottom);
        hasRightBottom = true;
    } else {
        return false;
    }
    return true;
}

void WidgetPlacement::ApplyCorners(float& width, float& height)
{
    if (!hasLeftTop && !hasRightBottom) return;
    // With leftTop (10, 20) and a size of 100 by 40 this corner becomes (110, 60) and the centre
    // (60, 40).
    if (!hasRightBottom) rightBottom = Vector3(leftTop.x + width, leftTop.y + height, leftTop.z);
    if (!hasLeftTop) leftTop = Vector3(rightBottom.x - width, rightBottom.y - height, rightBottom.z);
    // Replaces the x and y of a "position" child but keeps its z.
    centre = Vector3((leftTop.x + rightBottom.x) / 2, (leftTop.y + rightBottom.y) / 2, centre.z);
    width = rightBottom.x - leftTop.x;
    height = rightBottom.y - leftTop.y;
}

WidgetPlacement ReadWidgetPlacement(const XMLElement& element)
{
    WidgetPlacement placement;
    // Children of other names are passed over.
    for (const XMLElement::Child& child : element.GetChildren()) placement.ReadChild(child.first, *child.second);
    return placement;
}
