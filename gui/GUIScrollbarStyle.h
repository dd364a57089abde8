#pragma once
// A theme's look of scroll bars: the track's background and indicator, the
// arrow at the start of the track (the other end shows it flipped), and the
// cursor's normal and highlighted three-slice parts.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "engine/SceneNode.h"
#include "gui/GUISomeStyle.h"
#include "gui/ScrollbarPart.h"

class GUIScrollbarStyle : public GUISomeStyle {
public:
    static constexpr int32_t kType = 6;

    explicit GUIScrollbarStyle(const XMLElement& element);
    int32_t GetType() const override { return kType; }
    // Both arrows and both cursor parts are there: a bar can be built.
    bool IsValid() const { return valid_; }

    int32_t backgroundFillType = 0;
    SceneNodePtr background;
    int32_t indicatorFillType = 0;
    SceneNodePtr indicator;
    SceneNodePtr arrow;
    SceneNodePtr arrowHighlighted;
    ScrollbarPart cursor;
    ScrollbarPart cursorHighlighted;
    std::string mouseInSound;
    std::string clickSound;
    float arrowHeight = 0.0f;
    float arrowWidth = 0.0f;

private:
    bool valid_ = false;
};

// The theme's "scrollbar" element as a style, or null (with a warning) when it
// lacks an arrow or a cursor part.
IntrusivePtr<GUISomeStyle> ReadScrollbarStyle(const XMLElement& element);
