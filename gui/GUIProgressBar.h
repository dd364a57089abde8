#pragma once
// The progress-bar widget: a track and a frame of a theme style, and a fill
// from the bar's start to its value, a stretched static slice or a scrolling
// animated texture. Vertical bars grow upwards.
#include <cstdint>
#include <string>

#include "core/XMLElement.h"
#include "gui/GUIBaseObject.h"
#include "gui/GUIProgressbarStyle.h"

class GUIProgressBar : public GUIBaseObject {
public:
    static constexpr int32_t kObjectType = kObjectProgressBar;
    static constexpr int64_t kAnimationStepMs = 25;

    // Built from a component's "progressbar" element; it registers itself.
    GUIProgressBar(GUIComponent* parent, const XMLElement& element);
    GUIProgressBar(GUIComponent* parent, const std::string& name);
    ~GUIProgressBar() override;

    int32_t GetType() const override { return kObjectType; }
    void Update() override;

    bool Create(GUIComponent* parent, const IntrusivePtr<GUIProgressbarStyle>& style, bool vertical, float length,
                float thickness);
    void SetValue(float value);
    bool SetIndicator(int32_t index);
    void SetAnimation(int32_t speed);
    void SetBarVisible(bool visible) { SetVisible(visible); }
    Vector3 GetPosition() const;

    float GetValue() const { return value_; }
    int32_t GetIndicator() const { return indicator_; }
    int32_t GetAnimation() const { return animationSpeed_; }
    float GetAnimationOffset() const { return animationOffset_; }
    float GetLength() const { return length_; }
    float GetThickness() const { return thickness_; }
    bool IsVertical() const { return vertical_; }
    int32_t GetLastIndicatorIndex() const;
    const SceneNodePtr& GetRootNode() const { return rootNode_; }
    const SceneNodePtr& GetIndicatorNode() const { return indicatorNode_; }
    const SceneNodePtr& GetAnimatedNode() const { return animatedNode_; }

private:
    void RebuildBars();
    void RebuildIndicator();
    bool IsShown() const { return root_ && root_->IsVisible(); }
    void ReleaseNodes();

    IntrusivePtr<GUIProgressbarStyle> style_;
    int64_t lastAnimationStep_ = 0;
    bool vertical_ = true;
    float value_ = 0.0f;
    int32_t indicator_ = 0;
    int32_t animationSpeed_ = 0;
    float animationOffset_ = 0.0f;
    float length_ = 0.0f;
    float thickness_ = 0.0f;
    float animationWrap_ = 256.0f;
    SceneNodePtr indicatorNode_;
    SceneNodePtr animatedNode_;
    SceneNodePtr foregroundBar_;
    SceneNodePtr backgroundBar_;
    SceneNodePtr rootNode_;
};
