#pragma once
// A node's "dimension" element: a rectangle the node is fitted to (its mesh
// stretched or only its bound size set, per axis), moved to and tinted.
#include <cstdint>

#include "core/XMLElement.h"
#include "engine/Vector.h"

class VisualNode;

struct NodeDimension {
    // Size modes per axis.
    enum SizeMode : int32_t { kKeep = 0, kStretch = 1, kBoundOnly = 2 };

    int32_t verticalSize = kKeep;
    int32_t horizontalSize = kKeep;
    bool verticalMove = true;
    bool horizontalMove = true;
    Vector3 topLeft;
    Vector3 bottomRight;
    uint32_t color = 0;
    bool hasColor = false;

    void Parse(const XMLElement& element);
    // Fits the node's mesh and position to the rectangle, keeping the mesh's
    // anchor at the same share of its size. A mesh of zero width or height
    // counts as anchored at its middle on that axis.
    void Apply(VisualNode& node) const;
};
