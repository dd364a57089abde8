#pragma once
// An inline object of a text (a link made by a link handler, an icon or link in
// an edit box): its markup text, the node that shows it and the node's bounds.
#include <cstdint>
#include <string>

#include "core/Counted.h"

class SceneNode;

class TextObject : public Counted {
public:
    explicit TextObject(const std::string& text_ = std::string());
    // Makes an object of a node: "smooth" set, its bounds measured.
    TextObject(const std::string& text_, const IntrusivePtr<SceneNode>& node_);
    ~TextObject() override;

    float GetWidth() const { return maxX - minX; }
    // A deep copy of the node, or null without one.
    IntrusivePtr<SceneNode> CloneNode() const;

    std::string text;
    IntrusivePtr<SceneNode> node;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The edit box passes clicks on links whose object is active to the link table.
    bool active = false;
    // The id of the handler that made the object.
    int32_t linkId = 0;
};
