// The edit box's chunks and lines: measuring, markup written back, word
// boundaries, chunk insertion and erasure, and the cached line node.
#include <algorithm>
#include <cstdio>

#include "core/Singleton.h"
#include "gui/GUIEditBox.h"
#include "gui/IconManager.h"
#include "gui/LinkManager.h"
#include "gui/TextRun.h"
#include "platform/CharType.h"
#include "platform/CodePage.h"

namespace {

// A box's text is code page 1251, the code page of typed text.
bool IsWordCharacter(uint8_t byte) { return platform::IsAlphaNumericByte(byte, platform::kCp1251); }

// A shadow colour with zero alpha stands for no shadow and gives type -1.
int32_t ShadowTypeFor(uint32_t shadowColour) { return (shadowColour >> 24) != 0 ? 0 : -1; }

}  // namespace

// --- chunks ---

void GUIEditBox::Chunk::Update(const IntrusivePtr<Font>& font)
{
    if (kind == kCharacter) {
        if (font) font->GetGlyphBox(character, left, top, right, bottom);
        return;
    }
    if (!object) return;
    // A copy, because the object that holds the name is replaced below.
    const std::string name = object->text;
    const uint32_t shadow = (owner->shadowColour_ >> 24) != 0 ? owner->shadowColour_ : 0;
    if (kind == kIcon) {
        // If no icon node can be made, an object with just the name takes its place, so GetText
        // can still write the code back.
        IntrusivePtr<SceneNode> node = Singleton<IconManager>::Instance()->CreateIconNode(
            name, 0xFFFFFFFFu, ShadowTypeFor(owner->shadowColour_), owner->shadowColour_, true);
        object = IntrusivePtr<TextObject>(node ? new TextObject(name, node) : new TextObject(name));
    } else {
        IntrusivePtr<TextObject> link =
            Singleton<LinkManager>::Instance()->CreateLink(TextRun(name, font, colour, shadow));
        // When no link is created the chunk keeps its previous object and so its name.
        if (link) object = link;
    }
    // Copying the box lets widths and heights be read the same way for characters, icons and
    // links.
    left = object->minX;
    top = object->minY;
    right = object->maxX;
    bottom = object->maxY;
}

std::string GUIEditBox::Chunk::GetText(bool withMarkup) const
{
    if (kind == kCharacter) return std::string(1, static_cast<char>(character));
    const std::string name = object ? object->text : std::string();
    if (kind == kIcon) {
        // An icon adds nothing to plain text, and one whose name begins with an underscore is left
        // out of the markup as well.
        if (!withMarkup || (!name.empty() && name[0] == '_')) return std::string();
        return "#{" + name + "}";
    }
    // A link's display text is its name without the leading ":_".
    const std::string display = name.compare(0, 2, ":_") == 0 ? name.substr(2) : name;
    // A link named ":_ab" yields "ab" in both forms, while one named "ab" is written as "#{ab}"
    // with markup.
    if (!withMarkup || name.compare(0, 2, ":_") == 0) return display;
    return "#{" + name + "}";
}

// --- lines: text and metrics ---

int32_t GUIEditBox::Line::Clamp(int32_t column) const { return std::max(0, std::min(column, Count())); }

IntrusivePtr<Font> GUIEditBox::Line::GetFont() const { return font ? font : owner->font_; }

void GUIEditBox::Line::GetText(std::string& out, int32_t from, int32_t to, bool withMarkup) const
{
    // An empty line ends here too, so its font override is not written out.
    if (from >= Count() || to <= 0) return;
    from = Clamp(from);
    to = Clamp(to);
    const GUIEditBox& box = *owner;
    if (withMarkup && box.enableFormat_ && font && font != box.font_)
        out += "#[@" + std::to_string(font->GetFontType()) + "]";
    uint32_t previous = 0;
    char code[32];
    for (int32_t i = from; i < to; ++i) {
        const Chunk& chunk = *chunks[static_cast<size_t>(i)];
        if (withMarkup) {
            // A pen position is written even with formatting off, unlike the colour and font
            // codes.
            if (chunk.penX != 0) {
                std::snprintf(code, sizeof code, "#{^%d}", chunk.penX);
                out += code;
            }
            // With text colour T and chunks coloured T, T, red, T, codes appear before the third
            // and fourth only: the first needs none and the second repeats its neighbour.
            const bool firstInTextColour = i == from && chunk.colour == box.textColour_;
            if (box.enableFormat_ && chunk.colour != previous && !firstInTextColour) {
                std::snprintf(code, sizeof code, "#{!0x%X}", chunk.colour);
                out += code;
            }
        }
        previous = chunk.colour;
        out += chunk.GetText(withMarkup);
    }
}

float GUIEditBox::Line::XAt(int32_t column) const
{
    column = Clamp(column);
    float x = 0;
    for (int32_t i = 0; i < column; ++i) {
        const Chunk& chunk = *chunks[static_cast<size_t>(i)];
        // A pen position is absolute and replaces the sum so far. With chunks 8 wide and a pen of
        // 50 on the second, column 1 is at 8 and column 2 at 58.
        if (chunk.penX != 0) x = static_cast<float>(chunk.penX);
        x += owner->maskingChar_ ? owner->maskingWidth_ : chunk.Width();
    }
    return x;
}

int32_t GUIEditBox::Line::ChunkIndexAtX(float x) const
{
    float pen = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const Chunk& chunk = *chunks[static_cast<size_t>(i)];
        if (chunk.penX != 0) pen = static_cast<float>(chunk.penX);
        pen += owner->maskingChar_ ? owner->maskingWidth_ : chunk.Width();
        // Must add up widths exactly as XAt does, or clicks and caret would disagree. With chunks
        // 8 wide, 7.9 gives column 0 and 8 gives column 1; an x past the end gives the count.
        if (pen > x) return i;
    }
    return Count();
}

void GUIEditBox::Line::Relayout(bool updateChunks)
{
    const IntrusivePtr<Font> lineFont = GetFont();
    float tallest = 0;
    for (const ChunkPtr& chunk : chunks) {
        // Skipped when the caller has already updated the chunks that changed, as RefreshLinks
        // does. The width and height here depend on the chunk boxes, so this comes first.
        if (updateChunks) chunk->Update(lineFont);
        tallest = std::max(tallest, chunk->Height());
    }
    width = XAt(Count());
    std::string text;
    GetText(text, 0, Count(), true);
    // Counted with markup, because CutToLimit subtracts it from the box's length to get the share
    // of the other lines.
    textLength = static_cast<int32_t>(text.size());
    const float fontHeight = lineFont ? lineFont->GetHeight() : 0.0f;
    // An empty line keeps the height of its font, scaled by the factor, and a tall icon can push a
    // line beyond it.
    height = std::max(owner->lineHeightFactor_ * fontHeight, tallest);
    cachedNode.reset();
}

int32_t GUIEditBox::Line::FindWordBoundary(int32_t n, bool left) const
{
    n = Clamp(n);
    // Masked text moves from end to end, so word lengths behind the mask do not show.
    if (owner->maskingChar_) return left ? 0 : Count();
    auto at = [this](int32_t i) -> const Chunk& { return *chunks[static_cast<size_t>(i)]; };
    if (left) {
        if (n < 2) return 0;
        // An icon or link is a word of its own.
        if (at(n - 1).kind != kCharacter) return n - 1;
        // A run of word characters or a run of other characters is passed in one go. In "ab, cd"
        // the stops from column 6 leftwards are 4, 2 and 0.
        const bool word = IsWordCharacter(at(n - 1).character);
        int32_t i = n - 1;
        while (i > 0 && at(i - 1).kind == kCharacter && IsWordCharacter(at(i - 1).character) == word) --i;
        return i;
    }
    if (n >= Count()) return Count();
    // The same runs seen from the other side: from column 0 of "ab, cd" the stops are 2, 4 and 6.
    int32_t i = n + 1;
    if (at(n).kind != kCharacter) return i;
    const bool word = IsWordCharacter(at(n).character);
    while (i < Count() && at(i).kind == kCharacter && IsWordCharacter(at(i).character) == word) ++i;
    return i;
}

// --- lines: editing ---

void GUIEditBox::Line::InsertChunk(const ChunkPtr& chunk, int32_t column)
{
    // The editing methods drop the cached node but leave width, height and textLength stale, so
    // Relayout has to follow before these are used.
    chunks.insert(chunks.begin() + Clamp(column), chunk);
    cachedNode.reset();
}

void GUIEditBox::Line::InsertLine(const Line& other, int32_t column)
{
    // The chunk pointers are copied, not the chunks, so both lines share them afterwards. The
    // other line must not be this one, as a vector cannot insert a range of itself.
    chunks.insert(chunks.begin() + Clamp(column), other.chunks.begin(), other.chunks.end());
    cachedNode.reset();
}

void GUIEditBox::Line::EraseRange(int32_t from, int32_t to)
{
    from = Clamp(from);
    to = Clamp(to);
    // A reversed or empty range erases nothing.
    if (to > from) chunks.erase(chunks.begin() + from, chunks.begin() + to);
    cachedNode.reset();
}

void GUIEditBox::Line::SetColor(int32_t from, int32_t to, uint32_t colour)
{
    from = Clamp(from);
    to = Clamp(to);
    // Characters take the new colour when the node is next built. A link got its colour when
    // Update created its object, so it needs another Update to show the change.
    for (int32_t i = from; i < to; ++i) chunks[static_cast<size_t>(i)]->colour = colour;
    cachedNode.reset();
}

void GUIEditBox::Line::SetFont(const IntrusivePtr<Font>& newFont, int32_t slot)
{
    // The chunk boxes still hold sizes from the old font until Relayout(true) measures them again.
    font = newFont;
    fontSlot = slot;
    cachedNode.reset();
}

void GUIEditBox::Line::TakeLook(const Line& other)
{
    font = other.font;
    fontSlot = other.fontSlot;
    alignment = other.alignment;
    cachedNode.reset();
}

void GUIEditBox::Line::SetAlign(int32_t align)
{
    // Values outside 0 to 2 are ignored and the old alignment stays.
    if (align < 0 || align > 2) return;
    alignment = align;
    cachedNode.reset();
}

void GUIEditBox::Line::RefreshLinks(int32_t linkId)
{
    bool changed = false;
    const IntrusivePtr<Font> lineFont = GetFont();
    for (const ChunkPtr& chunk : chunks)
        if (chunk->kind == kLink && chunk->object && chunk->object->linkId == linkId) {
            chunk->Update(lineFont);
            changed = true;
        }
    // The matching chunks were measured just above, so the line's totals are all that is left to
    // redo. Placing the new node is up to the caller.
    if (changed) Relayout(false);
}

// --- lines: the node ---

SceneNodePtr GUIEditBox::Line::BuildNode()
{
    // Callers position and attach what they get, so they receive a clone and the cached node stays
    // unplaced for the next call.
    if (cachedNode) return IntrusivePtrCast<SceneNode>(cachedNode->Clone(false));
    const GUIEditBox& box = *owner;
    cachedNode = SceneNodePtr(new SceneNode);
    cachedNode->SetVivid(true);
    const IntrusivePtr<Font> lineFont = GetFont();
    const int32_t shadowType = ShadowTypeFor(box.shadowColour_);
    SceneNodePtr mask;
    float mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
    if (box.maskingChar_ && lineFont) {
        // One glyph serves as the pattern for the whole line. It takes the box's text colour, so
        // the colours of the hidden chunks do not show through.
        mask = lineFont->CreateGlyphNode(box.maskingChar_, box.textColour_, shadowType, box.shadowColour_);
        lineFont->GetGlyphBox(box.maskingChar_, mLeft, mTop, mRight, mBottom);
    }
    float pen = 0;
    for (const ChunkPtr& chunk : chunks) {
        SceneNodePtr node;
        float left = chunk->left, top = chunk->top, right = chunk->right;
        bool glyph = true;
        if (mask) {
            // The node alone, without children: masked glyphs show no shadow.
            node = IntrusivePtrCast<SceneNode>(mask->CloneNode(false));
            left = mLeft;
            top = mTop;
            right = mRight;
        } else if (chunk->kind == kCharacter) {
            // With formatting off the chunk's own colour is kept but not drawn.
            if (lineFont)
                node = lineFont->CreateGlyphNode(chunk->character, box.enableFormat_ ? chunk->colour : box.textColour_,
                                                 shadowType, box.shadowColour_);
        } else {
            glyph = false;
            if (chunk->object) node = chunk->object->CloneNode();
        }
        if (!node) continue;
        if (chunk->penX != 0) pen = static_cast<float>(chunk->penX);
        // A glyph is shifted by the top of its box, while an icon or link is placed at half the
        // font's height.
        const float y = glyph ? -top : (lineFont ? lineFont->GetHeight() / 2 : 0.0f);
        // Taking off the left edge puts the visible box on the pen: a pen of 10 and a left edge of
        // 2 place the node at 8. The depth the node came with is kept.
        node->SetPosition(Vector3(pen - left, y, node->GetPosition().z), true);
        node->SetVivid(true);
        cachedNode->Attach(HierarchyNodePtr(node));
        // Advances by the box width, in step with the sums in XAt, so that the caret lands between
        // the drawn characters.
        pen += right - left;
    }
    if (box.lineRoot_ && box.lineRoot_->GetNode()) cachedNode->SetLayer(box.lineRoot_->GetNode()->GetLayer(), true);
    return IntrusivePtrCast<SceneNode>(cachedNode->Clone(false));
}
