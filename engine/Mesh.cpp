/*
 * Sets up a quad's size, centred anchor and bounds, and writes or tests its corner colours, the
 * one-colour setter going through the four-colour one.
 */
#include "engine/Mesh.h"

Mesh::Mesh(uint32_t color) : width(1.0f), height(1.0f), anchorX(0.5f), anchorY(0.5f) { SetColor(color); }

Mesh::Mesh(float w, float h, float bw, float bh)
    : width(w), height(h), anchorX(w / 2.0f), anchorY(h / 2.0f), boundWidth(bw >= 0.0f ? bw : w),
      boundHeight(bh >= 0.0f ? bh : h)
{
}

void Mesh::SetColor(uint32_t color) { SetColors(color, color, color, color); }

void Mesh::SetColors(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    colors[0] = c1;
    colors[1] = c2;
    colors[2] = c3;
    colors[3] = c4;
}

bool Mesh::HasDefaultColors() const
{
    // One corner that differs, even in alpha alone, makes the answer false.
    for (uint32_t c : colors)
        if (c != 0xFFFFFFFFu) return false;
    return true;
}
