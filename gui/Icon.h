#pragma once
// A small named picture that text shows inline: the template of its node, an
// optional template for disabled captions, and the template's bounds.
#include <cstdint>
#include <string>

#include "core/Counted.h"
#include "core/XMLElement.h"

class SceneNode;

class Icon : public Counted, public Named {
public:
    Icon();
    ~Icon() override;

    // Fills the icon from one "icon" element.
    void Load(const XMLElement& element);
    // A name and a node template.
    bool IsValid() const;

    bool IsFixedColour() const { return fixedColour_; }
    bool HasDisabledNode() const;
    // A deep copy of the template (the disabled one when not enabled and there is one).
    IntrusivePtr<SceneNode> GetNode(bool enabled) const;
    // The node to place in a text: the text colour on its own mesh unless its
    // colours are fixed, and a shadow unless shadowType is -1.
    IntrusivePtr<SceneNode> CreateNode(uint32_t colour, int32_t shadowType, uint32_t shadowColour, bool enabled) const;

    // The template's bounds and size (zero without a template).
    float GetMinX() const { return minX_; }
    float GetMinY() const { return minY_; }
    float GetMaxX() const { return maxX_; }
    float GetMaxY() const { return maxY_; }
    float GetWidth() const { return maxX_ - minX_; }
    float GetHeight() const { return maxY_ - minY_; }

private:
    bool fixedColour_ = true;
    IntrusivePtr<SceneNode> node_;
    IntrusivePtr<SceneNode> disabledNode_;
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};
