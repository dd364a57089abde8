/*
 * Builds resizable frames out of up to thirteen loaded pieces: corners, sides, decorations in the
 * middle of the sides, and a centre. The constructor loads the pieces, fills gaps with mirrored
 * copies and then measures how much of each side the corners cover. CreateNode uses these measures
 * to place copies around the origin for a requested size, so one panel can serve many boxes. A
 * separate function at the end builds a frame from a single corner sample by mirroring it and
 * stretching its edge pixels.
 */
#include "gui/GUIPanel.h"

#include <cmath>
#include <vector>

#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "engine/SceneRepository.h"

namespace {

// The order must match the part constants, because PartIndex returns a position in this table as
// the part's number.
const char* const kPartNames[GUIPanel::kPartCount] = {
    "corner_lt", "corner_rt", "corner_lb", "corner_rb", "side_l",   "side_r",   "side_t",
    "side_b",    "center_l",  "center_r",  "center_t",  "center_b", "center",
};

// The loaded parts serve as patterns for each node built, so they are copied before being placed
// or resized.
IntrusivePtr<SceneNode> Copy(const IntrusivePtr<SceneNode>& node)
{
    return IntrusivePtrCast<SceneNode>(node->Clone(true));
}

// A copy whose mesh is flipped and re-anchored on the flipped axes.
IntrusivePtr<SceneNode> Mirrored(const IntrusivePtr<SceneNode>& source, bool horizontal, bool vertical)
{
    IntrusivePtr<SceneNode> copy = Copy(source);
    Mesh mesh = copy->GetMesh();
    if (horizontal) {
        // Toggled, not set, so mirroring a piece that is already flipped turns it back.
        mesh.flipHorizontal = !mesh.flipHorizontal;
        // The anchor keeps its place in the picture: 4 in a width of 16 becomes 12.
        mesh.anchorX = mesh.width - mesh.anchorX;
    }
    if (vertical) {
        mesh.flipVertical = !mesh.flipVertical;
        mesh.anchorY = mesh.height - mesh.anchorY;
    }
    copy->SetMesh(mesh);
    return copy;
}

// floor(v + 0.5), raised to the next even number.
float EvenRound(float value)
{
    // Even sizes have whole halves, which keeps the edges at plus and minus half the size on whole
    // pixels. 100.4 gives 100, and 101 gives 102.
    float rounded = std::floor(value + 0.5f);
    if (std::fmod(rounded, 2.0f) != 0.0f) rounded += 1.0f;
    return rounded;
}

}  // namespace

int32_t GUIPanel::PartIndex(const std::string& name)
{
    for (int32_t i = 0; i < kPartCount; ++i)
        if (name == kPartNames[i]) return i;
    return -1;
}

GUIPanel::GUIPanel(const XMLElement* element)
{
    // Such a panel keeps no parts, and CreateNode then returns a node with nothing attached.
    if (!element || element->GetChildren().empty()) {
        LOG_WARNING << "Invalid GUIPanel found";
        return;
    }
    SetName(element->GetAttribute("name"));
    auto number = [element](const char* name) { return StrToFloat(element->GetAttribute(name)); };
    lineOverlapping_ = number("line_overlapping");
    overlapLeft1_ = number("line_overlapping_left1");
    overlapLeft2_ = number("line_overlapping_left2");
    overlapRight1_ = number("line_overlapping_right1");
    overlapRight2_ = number("line_overlapping_right2");
    overlapTop1_ = number("line_overlapping_top1");
    overlapTop2_ = number("line_overlapping_top2");
    overlapBottom1_ = number("line_overlapping_bottom1");
    overlapBottom2_ = number("line_overlapping_bottom2");
    defaultWidth_ = number("default_widht");
    defaultHeight_ = number("default_height");
    SceneRepository& repository = *Singleton<SceneRepository>::Instance();
    for (const XMLElement::Child& child : element->GetChildren()) {
        const int32_t index = PartIndex(child.first);
        // An unknown tag costs only itself; the children after it are still read.
        if (index < 0) {
            LOG_WARNING << "GUIPanel: invalid tag found: " << child.first;
            continue;
        }
        parts_[static_cast<size_t>(index)] = repository.LoadNode(*child.second, IntrusivePtr<SceneNode>(), "panel");
        if (!child.second->HasAttribute("filltype")) continue;
        const int32_t fill = StrToInt(child.second->GetAttribute("filltype"));
        // Opposite sides share one fill type, so if both give one, the later child decides.
        if (index == kCenter) centerFill_ = fill;
        else if (index == kSideL || index == kSideR) verticalFill_ = fill;
        else if (index == kSideT || index == kSideB) horizontalFill_ = fill;
    }
    // Mirroring comes first, because the insets can only be measured once all four corners are
    // there.
    DeriveMirroredParts();
    DeriveInsets();
}

void GUIPanel::DeriveMirroredParts()
{
    struct Source {
        int32_t part;
        bool horizontal, vertical;
    };
    struct Rule {
        int32_t target;
        Source sources[3];
    };
    // Sources stand in order of preference: the horizontal neighbour, the vertical one, then the
    // opposite corner flipped both ways. A part of -1 ends the list. The top and bottom
    // decorations and the centre have no rule, so they appear only if loaded.
    const Rule rules[] = {
        {kCornerLT, {{kCornerRT, true, false}, {kCornerLB, false, true}, {kCornerRB, true, true}}},
        {kCornerRT, {{kCornerLT, true, false}, {kCornerRB, false, true}, {kCornerLB, true, true}}},
        {kCornerLB, {{kCornerRB, true, false}, {kCornerLT, false, true}, {kCornerRT, true, true}}},
        {kCornerRB, {{kCornerLB, true, false}, {kCornerRT, false, true}, {kCornerLT, true, true}}},
        {kSideL, {{kSideR, true, false}, {-1, false, false}, {-1, false, false}}},
        {kSideR, {{kSideL, true, false}, {-1, false, false}, {-1, false, false}}},
        {kSideT, {{kSideB, false, true}, {-1, false, false}, {-1, false, false}}},
        {kSideB, {{kSideT, false, true}, {-1, false, false}, {-1, false, false}}},
        {kCenterL, {{kCenterR, true, false}, {-1, false, false}, {-1, false, false}}},
        {kCenterR, {{kCenterL, true, false}, {-1, false, false}, {-1, false, false}}},
    };
    // Filled parts serve as sources for later rules, so one corner is enough. With only the left
    // top loaded, the right top comes from it, then the left bottom, and the right bottom is
    // mirrored from the left bottom.
    for (const Rule& rule : rules) {
        for (const Source& source : rule.sources) {
            // A part that was loaded, or filled by an earlier source, is not replaced.
            if (parts_[static_cast<size_t>(rule.target)] || source.part < 0) break;
            const IntrusivePtr<SceneNode>& from = parts_[static_cast<size_t>(source.part)];
            if (from) parts_[static_cast<size_t>(rule.target)] = Mirrored(from, source.horizontal, source.vertical);
        }
    }
}

void GUIPanel::DeriveInsets()
{
    // With a corner missing, all insets and offsets keep their initial values.
    if (!parts_[kCornerLT] || !parts_[kCornerRT] || !parts_[kCornerLB] || !parts_[kCornerRB]) return;
    const Mesh& lt = parts_[kCornerLT]->GetMesh();
    const Mesh& rt = parts_[kCornerRT]->GetMesh();
    const Mesh& lb = parts_[kCornerLB]->GetMesh();
    const Mesh& rb = parts_[kCornerRB]->GetMesh();
    // The length the two corners take from the left side: what the upper one reaches below its
    // anchor plus what the lower one reaches above its own. 24 and 16 give 40.
    insetLeft_ = (lt.height - lt.anchorY) + lb.anchorY;
    insetRight_ = (rt.height - rt.anchorY) + rb.anchorY;
    insetTop_ = (lt.width - lt.anchorX) + rt.anchorX;
    insetBottom_ = (lb.width - lb.anchorX) + rb.anchorX;
    // Half the difference shifts the side to the middle of the gap. With 24 above and 16 below in
    // a height of 200 the gap runs from -76 to 84, and its middle is 4.
    sideOffsetLeft_ = ((lt.height - lt.anchorY) - lb.anchorY) / 2;
    sideOffsetRight_ = ((rt.height - rt.anchorY) - rb.anchorY) / 2;
    sideOffsetTop_ = ((lt.width - lt.anchorX) - rt.anchorX) / 2;
    sideOffsetBottom_ = ((lb.width - lb.anchorX) - rb.anchorX) / 2;
}

// Returns a copy of a side drawn at the given length, handling both directions with one set of
// steps. Fill type 1 changes the texture part along with the length; other types keep it at its
// size, except for where it starts.
IntrusivePtr<SceneNode> GUIPanel::FitSide(int32_t part, float length, bool vertical, int32_t fillType,
                                          Vector3 position) const
{
    IntrusivePtr<SceneNode> side = Copy(parts_[static_cast<size_t>(part)]);
    Mesh mesh = side->GetMesh();
    // These references choose the axis once; writing to them changes the local mesh or the
    // position, not the stored part.
    float& source = vertical ? mesh.height : mesh.width;
    float& offset = vertical ? mesh.textureOffsetY : mesh.textureOffsetX;
    float& anchor = vertical ? mesh.anchorY : mesh.anchorX;
    float& bound = vertical ? mesh.boundHeight : mesh.boundWidth;
    float& along = vertical ? position.y : position.x;
    // Kept as a value, because source is a reference and is overwritten below.
    const float S = source;
    if (length < S) {
        // The middle of the texture is used.
        offset += (S - length) / 2;
        // A side of 64 cut to 40 starts 12 further into the texture; with fill type 1 it takes 40
        // from there and its anchor becomes 20.
        if (fillType == 1) source = length;
        anchor = source / 2;
    } else if (length > S && fillType == 1) {
        // The anchor stays where it was, so the position makes up for the growth: from 64 to 100
        // it moves back by 18, which centres a piece anchored at 32.
        source = length;
        along += (S - length) / 2;
    }
    bound = length;
    side->SetMesh(mesh);
    side->SetPosition(position, true);
    return side;
}

IntrusivePtr<SceneNode> GUIPanel::CreateNode(float width, float height, uint32_t bgColor, uint32_t frameColor,
                                             const std::set<int32_t>* hidden, const Vector2& bgOffsetLT,
                                             const Vector2& bgOffsetRB)
{
    float W = EvenRound(width), H = EvenRound(height);
    // A default size other than 0 replaces the requested one and is not rounded.
    if (defaultWidth_ != 0) W = defaultWidth_;
    if (defaultHeight_ != 0) H = defaultHeight_;
    const float l = -W / 2, r = W / 2, t = -H / 2, b = H / 2;
    IntrusivePtr<SceneNode> box(new SceneNode);
    // A part is drawn if it exists and is not hidden. The insets still count a hidden corner, so
    // hiding one does not lengthen the sides.
    auto shown = [this, hidden](int32_t part) {
        return parts_[static_cast<size_t>(part)] && !(hidden && hidden->count(part));
    };
    auto attach = [&box](const IntrusivePtr<SceneNode>& node) { box->Attach(IntrusivePtr<HierarchyNode>(node)); };

    const struct {
        int32_t part;
        float x, y;
    } corners[] = {{kCornerLT, l, t}, {kCornerRT, r, t}, {kCornerLB, l, b}, {kCornerRB, r, b}};
    for (const auto& corner : corners) {
        if (!shown(corner.part)) continue;
        IntrusivePtr<SceneNode> node = Copy(parts_[static_cast<size_t>(corner.part)]);
        node->SetPosition(Vector3(corner.x, corner.y, -1.0f), true);
        attach(node);
    }

    // The first overlap lengthens the side at its upper or left end, the second at the other, and
    // the common one is shared by both. The shift of half their difference in the position below
    // does this: overlaps of 2 and 6 add 8 and move the middle by 2.
    const float lengthL = Round(H - insetLeft_ + lineOverlapping_ + overlapLeft1_ + overlapLeft2_);
    const float lengthR = Round(H - insetRight_ + lineOverlapping_ + overlapRight1_ + overlapRight2_);
    const float lengthT = Round(W - insetTop_ + lineOverlapping_ + overlapTop1_ + overlapTop2_);
    const float lengthB = Round(W - insetBottom_ + lineOverlapping_ + overlapBottom1_ + overlapBottom2_);
    // With no length left the corners already meet, and the side is left out.
    if (shown(kSideL) && lengthL > 0)
        attach(FitSide(kSideL, lengthL, true, verticalFill_,
                       Vector3(l, sideOffsetLeft_ + (overlapLeft2_ - overlapLeft1_) / 2, -1.0f)));
    if (shown(kSideR) && lengthR > 0)
        attach(FitSide(kSideR, lengthR, true, verticalFill_,
                       Vector3(r, sideOffsetRight_ + (overlapRight2_ - overlapRight1_) / 2, -1.0f)));
    if (shown(kSideT) && lengthT > 0)
        attach(FitSide(kSideT, lengthT, false, horizontalFill_,
                       Vector3(sideOffsetTop_ + (overlapTop2_ - overlapTop1_) / 2, t, -1.0f)));
    // Slightly less depth offset than the other pieces get, so it does not share their plane.
    if (shown(kSideB) && lengthB > 0)
        attach(FitSide(kSideB, lengthB, false, horizontalFill_,
                       Vector3(sideOffsetBottom_ + (overlapBottom2_ - overlapBottom1_) / 2, b, -0.999f)));

    const struct {
        int32_t part;
        float x, y, length;
        bool vertical;
    } decorations[] = {{kCenterL, l, 0, lengthL, true},
                       {kCenterR, r, 0, lengthR, true},
                       {kCenterT, 0, t, lengthT, false},
                       {kCenterB, 0, b, lengthB, false}};
    for (const auto& decoration : decorations) {
        if (!shown(decoration.part)) continue;
        const Mesh& mesh = parts_[static_cast<size_t>(decoration.part)]->GetMesh();
        // A decoration is dropped when its side is shorter than the piece, which would otherwise
        // run into the corners. The length counts even if the side itself is hidden.
        if (decoration.length < (decoration.vertical ? mesh.boundHeight : mesh.boundWidth)) continue;
        IntrusivePtr<SceneNode> node = Copy(parts_[static_cast<size_t>(decoration.part)]);
        node->SetPosition(Vector3(decoration.x, decoration.y, -1.001f), true);
        attach(node);
    }

    // Applied while only the frame's pieces are attached; the centre follows later with its own
    // colour.
    box->SetColor(frameColor);

    // A background colour of 0 means no centre at all.
    if (shown(kCenter) && bgColor != 0) {
        IntrusivePtr<SceneNode> centre = Copy(parts_[kCenter]);
        Mesh mesh = centre->GetMesh();
        mesh.SetColor(bgColor);
        const float dx = bgOffsetRB.x - bgOffsetLT.x, dy = bgOffsetRB.y - bgOffsetLT.y;
        mesh.boundWidth = W + dx;
        mesh.boundHeight = H + dy;
        // Fill type 1 takes as much texture as the area is large; otherwise the piece's own size
        // is spread over it.
        if (centerFill_ == 1) {
            mesh.width = W + dx;
            mesh.height = H + dy;
        }
        // Half of the texture part, not of the drawn area, as in FitSide; so it must come after
        // the fill type has settled the width.
        mesh.anchorX = mesh.width / 2;
        mesh.anchorY = mesh.height / 2;
        centre->SetMesh(mesh);
        centre->SetPosition(Vector3(dx / 2, dy / 2, 0), true);
        attach(centre);
    }
    return box;
}

// Draws a frame between the given edges and adds it to the target. Without a sample it adds
// nothing, not even the background.
void CreateMirroredFrameNode(const IntrusivePtr<SceneNode>& sample, uint32_t bgColor, float bgExtraWidth,
                             float bgExtraHeight, SceneNode& target, float left, float top, float right, float bottom)
{
    if (!sample) return;
    const Mesh& sampleMesh = sample->GetMesh();
    auto piece = [&sample](float x, float y, float sx, float sy) {
        IntrusivePtr<SceneNode> node = Copy(sample);
        node->SetPosition(Vector3(x, y, -0.01f), true);
        node->SetScale(Vector2(sx, sy), true);
        return node;
    };
    // The sample is a right top corner. Negative scales mirror it into the other three, so the
    // texture needs just one.
    std::vector<IntrusivePtr<SceneNode>> pieces = {
        piece(left, top, -1, 1), piece(right, top, 1, 1), piece(left, bottom, -1, -1), piece(right, bottom, 1, -1)};

    // The sides repeat the sample's last row (right) and first column (top);
    // a side of no length is left out rather than drawn inverted.
    const float sideHeight = (bottom - top) - sampleMesh.height;
    if (sideHeight > 0) {
        IntrusivePtr<SceneNode> rightSide = piece(right, (top + bottom) / 2, 1, 1);
        Mesh mesh = sampleMesh;
        // Moves to the last row of the sample; with a height of 1 and a bound of the side's
        // length, that row is stretched along the side.
        mesh.textureOffsetY += sampleMesh.height - 1;
        mesh.height = 1;
        // The middle of the single row, so the stretched side is centred on its position.
        mesh.anchorY = 0.5f;
        mesh.boundHeight = sideHeight;
        rightSide->SetMesh(mesh);
        IntrusivePtr<SceneNode> leftSide = IntrusivePtrCast<SceneNode>(rightSide->Clone(true));
        leftSide->SetPosition(Vector3(left, (top + bottom) / 2, -0.01f), true);
        leftSide->SetScale(Vector2(-1, 1), true);
        pieces.push_back(leftSide);
        pieces.push_back(rightSide);
    }
    const float sideWidth = (right - left) - sampleMesh.width;
    if (sideWidth > 0) {
        IntrusivePtr<SceneNode> topSide = piece((left + right) / 2, top, 1, 1);
        Mesh mesh = sampleMesh;
        // The texture offset is left alone, so this takes the first column, where the corner joins
        // the top side.
        mesh.width = 1;
        mesh.anchorX = 0.5f;
        mesh.boundWidth = sideWidth;
        topSide->SetMesh(mesh);
        IntrusivePtr<SceneNode> bottomSide = IntrusivePtrCast<SceneNode>(topSide->Clone(true));
        bottomSide->SetPosition(Vector3((left + right) / 2, bottom, -0.01f), true);
        bottomSide->SetScale(Vector2(1, -1), true);
        pieces.push_back(topSide);
        pieces.push_back(bottomSide);
    }
    for (const IntrusivePtr<SceneNode>& node : pieces) target.Attach(IntrusivePtr<HierarchyNode>(node));
    if (bgColor == 0) return;
    IntrusivePtr<SceneNode> background(new SceneNode);
    // The extra size is spread evenly over both edges, because the quad is centred between them.
    const float w = bgExtraWidth + right - left, h = bgExtraHeight + bottom - top;
    Mesh mesh(w, h, w, h);
    mesh.SetColor(bgColor);
    background->SetMesh(mesh);
    // Lies behind the pieces, which are at -0.01, so the frame covers the background's edge.
    background->SetPosition(Vector3((left + right) / 2, (top + bottom) / 2, -0.005f), true);
    target.Attach(IntrusivePtr<HierarchyNode>(background));
}
