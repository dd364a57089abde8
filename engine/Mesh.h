#pragma once
// The geometry of one node's textured quad: its size and source rectangle in
// texels, the anchor it is placed and turned by, corner colours, flips, the size
// it is drawn at, optional explicit corners and the drawing step's ignore flags.
#include <cstdint>

#include "engine/Vector.h"

struct Mesh {
    // Both components of an explicit corner that is not set.
    static constexpr float kVertexUnset = 1111111.0f;

    float width = 0.0f;
    float height = 0.0f;
    float textureOffsetX = 0.0f;
    float textureOffsetY = 0.0f;
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    // Colour 1 at (u, v) = (0, 0), 2 at (1, 0), 3 at (1, 1), 4 at (0, 1).
    uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool flipHorizontal = false;
    bool flipVertical = false;
    bool colorAppliesToChild = true;
    float boundWidth = 1.0f;
    float boundHeight = 1.0f;
    // Replace the top-left, top-right, bottom-right and bottom-left corners.
    Vector2 vertices[4] = {{kVertexUnset, kVertexUnset},
                           {kVertexUnset, kVertexUnset},
                           {kVertexUnset, kVertexUnset},
                           {kVertexUnset, kVertexUnset}};
    bool ignoreScaleX = false;
    bool ignoreScaleY = false;
    bool ignoreRotation = false;
    bool ignoreParentColor = false;

    Mesh() = default;
    // The 1 × 1 quad of one colour, anchored at its centre.
    explicit Mesh(uint32_t color);
    // w × h anchored at its centre; a negative bound size means the size itself.
    Mesh(float w, float h, float bw, float bh);

    void SetColor(uint32_t color);
    void SetColors(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
    void SetBoundSize(float w, float h)
    {
        boundWidth = w;
        boundHeight = h;
    }
    void SetVertex(int32_t i, const Vector2& v) { vertices[i] = v; }
    bool HasDefaultColors() const;
    bool IsEmpty() const { return width < 1e-4f || height < 1e-4f; }
    bool HasVertex(int32_t i) const { return i >= 0 && i <= 3 && vertices[i].x < kVertexUnset; }
    bool HasAnyVertex() const { return HasVertex(0) || HasVertex(1) || HasVertex(2) || HasVertex(3); }
};
