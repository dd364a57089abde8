#pragma once
// A three-slice piece stretched along a scroll bar's track (its cursor): a top
// and a bottom end and a centre between them, built for any length.
#include <cstdint>

#include "core/XMLElement.h"
#include "engine/SceneNode.h"

struct ScrollbarPart {
    SceneNodePtr top;
    SceneNodePtr bottom;
    SceneNodePtr center;
    int32_t centerFillType = 0;
    float width = 0.0f;
    float height = 0.0f;
    float overlapping = 0.0f;

    // Reads the element; a missing end is the other one flipped, a missing
    // centre the texel row below the top. False without either end.
    bool Read(const XMLElement& element);
    // The piece for a length along the track, centred on its origin; a length
    // below the part's height is raised to it and written back.
    SceneNodePtr BuildNode(float& length) const;
};

// A deep copy whose mesh has its vertical flip turned over.
SceneNodePtr FlippedCopyOf(const SceneNodePtr& node);
