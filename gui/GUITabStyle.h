#pragma once
// A theme's look of tab strips: the three tab images (normal, highlighted,
// selected) made of side pieces and a centre, the line that fills the rest of
// the strip, the close buttons of ordinary and active tabs, the scroll buttons,
// the attention mark, the caption prefixes and the sounds.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "engine/SceneNode.h"
#include "engine/Vector.h"
#include "gui/GUISomeStyle.h"

class GUITabStyle : public GUISomeStyle {
public:
    static constexpr int32_t kType = 9;

    struct TabPart {
        SceneNodePtr left, right, center;
        int32_t centerFill = 0;
    };
    struct CloseButton {
        SceneNodePtr normal, selected;
        float width = 0, height = 0;
        Vector3 offset;
    };
    enum PartIndex : int32_t { kNormal = 0, kHighlighted = 1, kSelected = 2 };

    explicit GUITabStyle(const XMLElement& element);
    int32_t GetType() const override { return kType; }

    // A node's mirror image: horizontal flip toggled, anchor moved to the other side.
    static SceneNodePtr Mirrored(const SceneNodePtr& node);

    TabPart parts[3];
    SceneNodePtr line;
    int32_t lineFill = 0;
    // 0 an ordinary tab's, 1 the selected tab's.
    CloseButton closeButtons[2];
    SceneNodePtr scrollNormal, scrollSelected, scrollHighlight;
    Vector3 scrollOffset;
    int32_t extraHitArea = 4;
    std::string captionActive, captionNormal, captionStatic;
    float captionBound = 2.0f;
    float frameBound = 0.0f;
    std::string soundTabMouseIn, soundTabSwitch, soundButtonMouseIn, soundButtonClick;
    SceneNodePtr highlight;

private:
    void ReadPart(TabPart& part, const XMLElement& element);
    void CompletePart(TabPart& part);
    void CompleteCloseButtons();
};
