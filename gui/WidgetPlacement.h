#pragma once
// Where a widget's element puts it: a "position" child (its centre), and its
// ends as "lefttop" or "topleft" and "rightbottom" or "bottomright" children.
#include "core/XMLElement.h"
#include "engine/Vector.h"

struct WidgetPlacement {
    Vector3 centre, leftTop, rightBottom;
    bool hasLeftTop = false, hasRightBottom = false;
};

WidgetPlacement ReadWidgetPlacement(const XMLElement& element);
