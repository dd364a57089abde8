#pragma once
// The nodes of markup text: a block of lines under a parent node, node
// alignment, and the flag that shows icons in their disabled image while a
// disabled component's caption is built.
#include <cstdint>
#include <string>

class SceneNode;
struct Vector2;

// Set by the caption code around the build of a disabled component's caption.
extern bool CaptionDisabled;

// Builds the lines of the text, with their line codes, under the parent in the
// current language's fonts; false for an empty text.
bool CreateMarkupTextNode(const std::string& text, SceneNode& parent, int32_t fontSlot, uint32_t colour,
                          int32_t shadowType, uint32_t shadowColour);

// Moves the node so that its bounds meet the target: horizontally 0 centred,
// 1 left edge, 2 right edge; vertically 0 centred, 3 top, 4 bottom, other modes
// leave y.
void AlignNode(SceneNode& node, const Vector2& target, int32_t horizontal, int32_t vertical);
