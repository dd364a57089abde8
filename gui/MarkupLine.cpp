#include "gui/MarkupLine.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/Singleton.h"
#include "gui/IconManager.h"
#include "gui/LinkManager.h"
#include "engine/ColorManager.h"
#include "engine/SceneNode.h"
#include "engine/Vector.h"
#include "gui/MarkupColours.h"
#include "gui/NodeBounds.h"

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

// A number of a code, as strtoul reads it, as a signed value.
int32_t CodeNumber(const std::string& text) { return static_cast<int32_t>(ParseColorNumber(text)); }

// The shadow copy's box for a node box centred on (cx, cy): moved one pixel, or
// grown by a tenth about the node's origin.
Box ShadowBox(const Box& box, float cx, float cy, int32_t shadowType)
{
    switch (shadowType) {
    case 0: return Box{box.minX + 1, box.minY + 1, box.maxX + 1, box.maxY + 1};
    case 1: return Box{box.minX - 1, box.minY + 1, box.maxX - 1, box.maxY + 1};
    case 2:
        return Box{cx + (box.minX - cx) * 1.1f, cy + (box.minY - cy) * 1.1f, cx + (box.maxX - cx) * 1.1f,
                   cy + (box.maxY - cy) * 1.1f};
    default: return box;
    }
}

class LineLayout {
public:
    LineLayout(Font& font, uint32_t colour, int32_t shadowType, uint32_t shadowColour)
        : font_(font), baseColour_(colour), baseShadow_(shadowType), colour_(colour), shadow_(shadowType),
          shadowColour_(shadowColour)
    {
    }

    void Run(const std::string& text, bool markup)
    {
        for (size_t i = 0; i < text.size();) {
            const uint8_t byte = static_cast<uint8_t>(text[i]);
            if (byte == 13 || byte == 10) {
                penX_ = 0;
                penY_ += font_.GetHeight();
                ++i;
                continue;
            }
            if (markup && byte == '#') {
                std::string code;
                size_t next = 0;
                bool unclosed = false;
                if (FindInlineCode(text, i, code, next, unclosed)) {
                    if (ApplyCode(code)) {
                        i = next;
                        continue;
                    }
                } else if (unclosed) {
                    ++i;  // the "#" is dropped, the rest drawn as it is
                    continue;
                }
            }
            AddGlyph(byte);
            ++i;
        }
        if (gradient_) font_.SetCornerColours(0, 0, 0, 0);
    }

    MarkupLine& Result() { return line_; }

private:
    // True when the code did its work; false leaves its characters to be drawn.
    bool ApplyCode(const std::string& code)
    {
        if (code.empty()) return false;
        const std::string rest = code.substr(1);
        switch (code[0]) {
        case '!': ApplyColours(rest); return true;
        case '~': shadow_ = rest.empty() ? baseShadow_ : CodeNumber(rest); return true;
        case '^':
            if (!rest.empty() && rest[0] == '^') {
                // A fraction beyond the float range has no float to scale.
                const double fraction = std::atof(rest.c_str() + 1);
                if (std::fabs(fraction) <= std::numeric_limits<float>::max())
                    MovePen(Round(static_cast<float>(fraction) * GetMarkupScreenWidth()));
            } else {
                MovePen(CodeNumber(rest));
            }
            return true;
        case '<':
        case '*': MovePen(static_cast<double>(penX_) + CodeNumber(rest)); return true;
        case ':': return AddLink(code);
        default: return AddIcon(code);
        }
    }

    // Codes take any number: a position that is no number, or lies beyond the
    // int range, would lay the rest of the text out nowhere (NaN once aligned),
    // so it leaves the pen where it is.
    void MovePen(double x)
    {
        if (std::isfinite(x) && x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max())
            penX_ = static_cast<float>(x);
    }

    void ApplyColours(const std::string& rest)
    {
        if (rest.empty()) {
            colour_ = baseColour_;
            font_.SetCornerColours(0, 0, 0, 0);
            return;
        }
        std::vector<std::string> names;
        for (size_t start = 0;;) {
            const size_t bang = rest.find('!', start);
            names.push_back(rest.substr(start, bang - start));
            if (bang == std::string::npos) break;
            start = bang + 1;
        }
        if (names.size() == 1) {
            colour_ = ResolveMarkupColour(names[0], colour_);
            return;
        }
        // A gradient: the first four colours; corners not given take the last one.
        uint32_t corners[4];
        for (size_t k = 0; k < 4; ++k)
            corners[k] = ResolveMarkupColour(names[k < names.size() ? k : names.size() - 1], colour_);
        font_.SetCornerColours(corners[0], corners[1], corners[2], corners[3]);
        gradient_ = true;
    }

    bool AddLink(const std::string& code)
    {
        const TextRun run(code, IntrusivePtr<Font>(&font_), colour_, shadow_ != -1 ? shadowColour_ : 0);
        IntrusivePtr<TextObject> object = Singleton<LinkManager>::Instance()->CreateLink(run);
        if (!object) return false;
        MarkupItem item = NewItem(MarkupItem::kLink);
        item.id = code;
        Place(item, -object->minX, font_.GetHeight() / 2);
        AddBox(item, Box{object->minX, object->minY, object->maxX, object->maxY}, false);
        penX_ += object->maxX - object->minX;
        return true;
    }

    bool AddIcon(const std::string& id)
    {
        const IconManager& icons = *Singleton<IconManager>::Instance();
        IntrusivePtr<Icon> icon = icons.GetIcon(id);
        if (!icon) return false;
        MarkupItem item = NewItem(MarkupItem::kIcon);
        item.id = id;
        Place(item, -icon->GetMinX(), font_.GetHeight() / 2);
        float width = 0, minX, minY, maxX, maxY;
        IntrusivePtr<SceneNode> stretched;
        if (IconManager::GetIdWidth(id, width))
            stretched = icons.CreateIconNode(id, colour_, shadow_, shadowColour_, true);
        if (stretched && MeasureNode(*stretched, minX, minY, maxX, maxY)) {
            // Drawn stretched to its width: its box is the built node's, shadow
            // included (the normal image's, as for icons of their own width).
            AddBox(item, Box{minX, minY, maxX, maxY}, false);
        } else {
            AddBox(item, Box{icon->GetMinX(), icon->GetMinY(), icon->GetMaxX(), icon->GetMaxY()}, true);
        }
        // The pen moves on by the icon's own width, stretched or not.
        penX_ += icon->GetWidth();
        return true;
    }

    void AddGlyph(uint8_t byte)
    {
        MarkupItem item = NewItem(MarkupItem::kGlyph);
        item.byte = byte;
        const Font::Character* glyph = font_.LookUp(byte);
        if (!glyph) {
            // An empty node: no box, no advance.
            Place(item, 0, 0);
            line_.items.push_back(item);
            return;
        }
        const float w = glyph->width, h = glyph->height;
        // The anchor's share of the drawn width; a glyph of width 0 has none.
        Place(item, w > 0 ? w / 2 : 0.0f, h / 2);
        if (w >= 1e-4f && h >= 1e-4f) AddBox(item, Box{-w / 2, -h / 2, w / 2, h / 2}, true);
        else line_.items.push_back(item);
        penX_ += w;
    }

    MarkupItem NewItem(MarkupItem::Kind kind) const
    {
        MarkupItem item;
        item.kind = kind;
        item.colour = colour_;
        item.colours = font_.HasCornerColours() ? font_.GetCornerColours()
                                                : std::array<uint32_t, 4>{colour_, colour_, colour_, colour_};
        item.shadowType = shadow_;
        item.shadowColour = shadowColour_;
        return item;
    }

    void Place(MarkupItem& item, float offsetX, float offsetY)
    {
        item.x = penX_ + offsetX;
        item.y = penY_ + offsetY;
        item.z = -0.02f;
    }

    // The node's own box (relative to its position) and, with a shadow, the shadow's.
    void AddBox(MarkupItem& item, const Box& own, bool withShadow)
    {
        Box box{own.minX + item.x, own.minY + item.y, own.maxX + item.x, own.maxY + item.y};
        if (withShadow && item.shadowType != -1) {
            const Box shadow = ShadowBox(box, item.x, item.y, item.shadowType);
            box = Box{std::fmin(box.minX, shadow.minX), std::fmin(box.minY, shadow.minY),
                      std::fmax(box.maxX, shadow.maxX), std::fmax(box.maxY, shadow.maxY)};
        }
        item.hasBox = true;
        item.minX = box.minX;
        item.minY = box.minY;
        item.maxX = box.maxX;
        item.maxY = box.maxY;
        line_.items.push_back(item);
        if (box.maxX - box.minX < 0.01f && box.maxY - box.minY < 0.01f) return;
        if (!line_.hasBounds) {
            line_.hasBounds = true;
            line_.minX = box.minX;
            line_.minY = box.minY;
            line_.maxX = box.maxX;
            line_.maxY = box.maxY;
            return;
        }
        line_.minX = std::fmin(line_.minX, box.minX);
        line_.minY = std::fmin(line_.minY, box.minY);
        line_.maxX = std::fmax(line_.maxX, box.maxX);
        line_.maxY = std::fmax(line_.maxY, box.maxY);
    }

    Font& font_;
    const uint32_t baseColour_;
    const int32_t baseShadow_;
    uint32_t colour_;
    int32_t shadow_;
    const uint32_t shadowColour_;
    bool gradient_ = false;
    float penX_ = 0, penY_ = 0;
    MarkupLine line_;
};

}  // namespace

bool FindInlineCode(const std::string& text, size_t i, std::string& code, size_t& next, bool& unclosed)
{
    unclosed = false;
    if (i + 1 >= text.size() || text[i] != '#' || text[i + 1] != '{') return false;
    if (text.size() - i - 1 < 3) return false;
    const size_t close = text.find('}', i + 2);
    if (close == std::string::npos) {
        unclosed = true;
        return false;
    }
    code = text.substr(i + 2, close - i - 2);
    next = close + 1;
    return true;
}

MarkupLine LayoutMarkupLine(Font& font, const std::string& text, uint32_t colour, int32_t shadowType,
                            uint32_t shadowColour, bool markup)
{
    LineLayout layout(font, colour, shadowType, shadowColour);
    layout.Run(text, markup);
    return std::move(layout.Result());
}

CornerColoursKept::CornerColoursKept(Font& font) : font_(font), corners_(font.GetCornerColours()) {}

CornerColoursKept::~CornerColoursKept() { font_.SetCornerColours(corners_[0], corners_[1], corners_[2], corners_[3]); }

void MeasureMarkupText(Font& font, const std::string& text, float& width, float& height)
{
    const CornerColoursKept kept(font);
    const MarkupLine line = LayoutMarkupLine(font, text, 0xFFFFFFFFu, -1, 0);
    width = line.Width();
    height = line.Height();
}
