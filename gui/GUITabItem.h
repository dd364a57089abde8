#pragma once
// One tab of a tab strip: its captions and their text styles for the ordinary
// and the selected state with their measured sizes, its widths, hint, tag and
// flags.
#include <cstdint>
#include <string>

#include "core/Counted.h"
#include "core/XMLElement.h"
#include "engine/Vector.h"
#include "gui/TextStyle.h"

class GUITabItem : public Counted {
public:
    enum State : int32_t { kOrdinary = 0, kSelectedState = 1 };

    GUITabItem() = default;
    // From an "item" or "tab" element of a tab strip.
    explicit GUITabItem(const XMLElement& element);

    // One caption (and the other while it is empty), then both measured again.
    void SetCaption(const std::string& text, int32_t font, uint32_t colour);
    void SetSelectedCaption(const std::string& text, int32_t font, uint32_t colour);
    // Both captions measured in their styles' fonts: whole pixels, even.
    void Measure();

    const std::string& GetCaption(int32_t state) const { return captions[state]; }
    const TextStyle& GetTextStyle(int32_t state) const { return styles[state]; }
    const Vector2& GetCaptionSize(int32_t state) const { return sizes[state]; }
    float GetWidth(int32_t state) const { return state == kSelectedState ? selectedWidth : width; }

    std::string hint;
    int64_t tag = 0;
    bool removable = false;
    bool highlighted = false;
    bool rightAligned = false;
    bool visible = true;
    // 0: the caption's width.
    float width = 0;
    float selectedWidth = 0;
    std::string captions[2];
    TextStyle styles[2];
    Vector2 sizes[2];

private:
    void SetCaptionOf(int32_t state, const std::string& text, int32_t font, uint32_t colour);
};

using GUITabItemPtr = IntrusivePtr<GUITabItem>;
