#pragma once
// A widget's background: the panel skin it is drawn with, extra size, the
// background and frame colours and the parts it hides.
#include <cstdint>
#include <set>

#include "core/XMLElement.h"
#include "gui/GUIPanel.h"

struct FrameStyle {
    IntrusivePtr<GUIPanel> panel;
    float extraWidth = 0;
    float extraHeight = 0;
    uint32_t bgColor = 0;
    uint32_t frameColor = 0;
    std::set<int32_t> hiddenParts;
};

// "name" (a skin of the current theme; none leaves the panel null), "width" and
// "height" (sizes against the screen), "bgcolor" and "framecolor" (only when
// present), and each "hidepart" child naming a part.
void ReadFrameStyle(FrameStyle& style, const XMLElement& element);
