#pragma once
// The shadow copy of a glyph or icon node: one pixel right and down (type 0),
// left and down (1), a tenth larger halo (2), or in place (any other type),
// all its corners in the shadow colour, attached behind the node at z.
#include <cstdint>

class SceneNode;

// With colouredKeepsColour a shadow whose colour has RGB keeps it whatever the
// parent's colour (glyphs); otherwise the flag stays as copied (icons).
void AttachShadow(SceneNode& node, int32_t shadowType, uint32_t shadowColour, float z, bool colouredKeepsColour);
