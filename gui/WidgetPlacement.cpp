#include "gui/WidgetPlacement.h"

#include "engine/SceneRepository.h"

WidgetPlacement ReadWidgetPlacement(const XMLElement& element)
{
    WidgetPlacement placement;
    for (const XMLElement::Child& child : element.GetChildren()) {
        if (child.first == "position") {
            SceneRepository::ParsePosition(*child.second, placement.centre);
        } else if (child.first == "lefttop" || child.first == "topleft") {
            SceneRepository::ParsePosition(*child.second, placement.leftTop);
            placement.hasLeftTop = true;
        } else if (child.first == "rightbottom" || child.first == "bottomright") {
            SceneRepository::ParsePosition(*child.second, placement.rightBottom);
            placement.hasRightBottom = true;
        }
    }
    return placement;
}
