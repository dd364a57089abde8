#pragma once
// A small named picture that text shows inline: the template of its node, an
// optional template for disabled captions, and the template's bounds.
#include <string>

#include "core/Counted.h"
#include "core/XMLElement.h"

class Icon : public Counted, public Named {
public:
    Icon() : Named(std::string()) {}

    // Fills the icon from one "icon" element.
    void Load(const XMLElement& element);
    // A name and a node template.
    bool IsValid() const { return !GetName().empty() && node_; }

    bool IsFixedColour() const { return fixedColour_; }
    // The node descriptions of the two templates (the disabled one may be null).
    const IntrusivePtr<XMLElement>& GetNodeElement() const { return node_; }
    const IntrusivePtr<XMLElement>& GetDisabledNodeElement() const { return disabledNode_; }

    // The template's bounds and size (zero until a template is measured).
    void SetBounds(float minX, float minY, float maxX, float maxY);
    float GetMinX() const { return minX_; }
    float GetMinY() const { return minY_; }
    float GetMaxX() const { return maxX_; }
    float GetMaxY() const { return maxY_; }
    float GetWidth() const { return maxX_ - minX_; }
    float GetHeight() const { return maxY_ - minY_; }

private:
    bool fixedColour_ = true;
    IntrusivePtr<XMLElement> node_;
    IntrusivePtr<XMLElement> disabledNode_;
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};
