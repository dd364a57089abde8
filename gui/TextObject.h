#pragma once
// An inline object of a text (a link made by a link handler, an icon or link in
// an edit box): its markup text and the bounding box of what shows it.
#include <cstdint>
#include <string>

#include "core/Counted.h"

class TextObject : public Counted {
public:
    explicit TextObject(const std::string& text_ = std::string()) : text(text_) {}

    float GetWidth() const { return maxX - minX; }

    std::string text;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The edit box passes clicks on links whose object is active to the link table.
    bool active = false;
    // The id of the handler that made the object.
    int32_t linkId = 0;
};
