#pragma once
// Where a widget element puts its box: a "position" child for the centre, or
// the corners "lefttop" (or "topleft") and "rightbottom" (or "bottomright").
#include <string>

#include "core/XMLElement.h"
#include "engine/Vector.h"

struct WidgetPlacement {
    Vector3 centre;
    Vector3 leftTop;
    Vector3 rightBottom;
    bool hasLeftTop = false;
    bool hasRightBottom = false;

    // Takes the child when it is one of the placement's; false for any other.
    bool ReadChild(const std::string& name, const XMLElement& child);
    // A box given by one corner keeps its size from there; with corners the
    // centre is their middle and the size their difference.
    void ApplyCorners(float& width, float& height);
};

// Reads every placement child of a widget's element at once.
WidgetPlacement ReadWidgetPlacement(const XMLElement& element);
