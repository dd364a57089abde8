#pragma once
// A theme's look of progress bars: a track and a frame drawn as three slices
// each, the frame's corner width (caps of the fill only above 0.9), and the
// fill's templates, a static and an animated one per indicator.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/XMLElement.h"
#include "engine/SceneNode.h"
#include "gui/GUISomeStyle.h"

class GUIProgressbarStyle : public GUISomeStyle {
public:
    static constexpr int32_t kType = 7;
    using Indicator = std::pair<SceneNodePtr, SceneNodePtr>;

    explicit GUIProgressbarStyle(const XMLElement& element);
    int32_t GetType() const override { return kType; }

    // A container of three slices L long, or null without a template.
    SceneNodePtr BuildBackground(float length) const { return BuildBar(background_, length); }
    SceneNodePtr BuildForeground(float length) const { return BuildBar(foreground_, length); }

    const SceneNodePtr& GetBackground() const { return background_; }
    const SceneNodePtr& GetForeground() const { return foreground_; }
    float GetForegroundCornerWidth() const { return foregroundCornerWidth_; }
    float GetBackgroundCornerWidth() const { return backgroundCornerWidth_; }
    const std::vector<Indicator>& GetIndicators() const { return indicators_; }

private:
    static SceneNodePtr BuildBar(const SceneNodePtr& templ, float length);

    SceneNodePtr background_;
    SceneNodePtr foreground_;
    float foregroundCornerWidth_ = 0.0f;
    float backgroundCornerWidth_ = 0.0f;
    std::vector<Indicator> indicators_;
};
