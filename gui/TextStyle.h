#pragma once
// The look of a caption (also read by widgets and tabs) and the keyword tables
// of the component format.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "engine/Vector.h"

// Component kinds; stored with a component, nothing behaves differently by them.
enum GUIComponentType : int32_t {
    kComponentPanel = 0,
    kComponentButton,
    kComponentLabel,
    kComponentEditBox,
    kComponentGrid,
    kComponentList,
    kComponentScrollBar,
    kComponentScrollArea,
    kComponentTabBox,
    kComponentNone,
};

enum GUIAlign : int32_t { kAlignCenter = 0, kAlignLeft, kAlignRight, kAlignTop, kAlignBottom };

// Exact names, or the decimal index written as text ("3" is "editbox"); -1 when neither.
int32_t LookUpComponentType(const std::string& name);
// The same for alignments; 0 (centre) when neither.
int32_t LookUpAlign(const std::string& name);

struct TextStyle {
    int32_t font = 1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t shadowType = -1;
    uint32_t backgroundColor = 0;
    uint32_t shadowColor = 0xFF000000u;
    uint32_t color = 0xFF000000u;
    // Per-corner colours of the text; 0 = not set.
    uint32_t colors[4] = {0, 0, 0, 0};
    int32_t horizontalAlign = kAlignCenter;
    int32_t verticalAlign = kAlignCenter;
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    bool wrap = true;
    float rotation = 0.0f;
    // The caption is aligned at (-offset.x, -offset.y) of the component's node.
    Vector3 offset;
    // Modulates the caption while the component is disabled.
    uint32_t discoloration = 0;

    // A box wider than 10 and higher than 5 holds the text.
    bool HasBox() const { return boxWidth > 10.0f && boxHeight > 5.0f; }
};

// A caption colour: a named colour or a number; unparsable gives fallback.
uint32_t ReadStyleColor(const std::string& text, uint32_t fallback);
// Takes a shadow colour, turning the shadow on when it is off and the colour opaque enough to see.
void SetStyleShadowColor(TextStyle& style, uint32_t color);

// The attributes of one element into the style; a missing attribute leaves its field.
void ReadTextStyle(TextStyle& style, const XMLElement& element);
