#pragma once
// Panel skins: up to 13 node prototypes from a theme (corners, sides, centre
// decorations, centre) from which a framed box of any size is built, parts the
// theme leaves out mirrored from the ones it gives; and a whole frame mirrored
// from one top-right corner sample.
#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "core/XMLElement.h"
#include "engine/SceneNode.h"
#include "engine/ThemeNodes.h"

class GUIPanel : public PanelSkin {
public:
    enum Part : int32_t {
        kCornerLT, kCornerRT, kCornerLB, kCornerRB, kSideL, kSideR, kSideT, kSideB,
        kCenterL, kCenterR, kCenterT, kCenterB, kCenter, kPartCount
    };

    // Reads a theme's "panel" element; without one, or one without parts, the skin is empty.
    explicit GUIPanel(const XMLElement* element);

    IntrusivePtr<SceneNode> CreateNode(float width, float height, uint32_t bgColor, uint32_t frameColor,
                                       const std::set<int32_t>* hidden, const Vector2& bgOffsetLT,
                                       const Vector2& bgOffsetRB) override;
    int32_t GetPartIndex(const std::string& name) const override { return PartIndex(name); }
    static int32_t PartIndex(const std::string& name);

    const IntrusivePtr<SceneNode>& GetPart(int32_t index) const { return parts_[static_cast<size_t>(index)]; }
    float GetInsetLeft() const { return insetLeft_; }
    float GetInsetRight() const { return insetRight_; }
    float GetInsetTop() const { return insetTop_; }
    float GetInsetBottom() const { return insetBottom_; }

private:
    void DeriveMirroredParts();
    void DeriveInsets();
    // A side of length L along its axis (vertical for left and right).
    IntrusivePtr<SceneNode> FitSide(int32_t part, float length, bool vertical, int32_t fillType, Vector3 position) const;

    float defaultWidth_ = 0, defaultHeight_ = 0;
    std::array<IntrusivePtr<SceneNode>, kPartCount> parts_;
    float lineOverlapping_ = 0;
    float insetLeft_ = 0, insetRight_ = 0, insetTop_ = 0, insetBottom_ = 0;
    float sideOffsetLeft_ = 0, sideOffsetRight_ = 0, sideOffsetTop_ = 0, sideOffsetBottom_ = 0;
    int32_t centerFill_ = 0, horizontalFill_ = 1, verticalFill_ = 1;
    float overlapLeft1_ = 0, overlapLeft2_ = 0, overlapRight1_ = 0, overlapRight2_ = 0;
    float overlapTop1_ = 0, overlapTop2_ = 0, overlapBottom1_ = 0, overlapBottom2_ = 0;
};

// Attaches to the target the eight pieces of a frame from left, top to right,
// bottom mirrored from a top-right corner sample, and a background quad when
// the colour is not 0. Sides whose length would be 0 or less are left out.
void CreateMirroredFrameNode(const IntrusivePtr<SceneNode>& sample, uint32_t bgColor, float bgExtraWidth,
                             float bgExtraHeight, SceneNode& target, float left, float top, float right, float bottom);
