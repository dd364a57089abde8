// Sections: copying and the chain's steps; visibility, layer, material; texture,
// mesh and sprite; colours; frame animation; clip rectangle and bounds.
#include "engine/VisualNode.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/Random.h"
#include "engine/VexaEngine.h"

namespace {

// The cast is unchecked: every node that reaches it must be a VisualNode.
VisualNode* AsVisual(const HierarchyNodePtr& node) { return static_cast<VisualNode*>(node.get()); }

// Each of the four channels is multiplied as a share of 255. A tint of 0xFF leaves the channel as
// it is, 0 clears it, and 0x80 on 0x80 gives 128 * 128 / 255 = 64.
uint32_t Tinted(uint32_t colour, uint32_t tint)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF, t = (tint >> shift) & 0xFF;
        out |= (c * t / 255) << shift;
    }
    return out;
}

}  // namespace

// --- copying and the chain's steps ---

VisualNode::VisualNode(const VisualNode& other)
    : TransformNode(other),
      vivid_(other.vivid_),
      clipX1_(other.clipX1_),
      clipY1_(other.clipY1_),
      clipX2_(other.clipX2_),
      clipY2_(other.clipY2_),
      layer_(other.layer_),
      material_(other.material_),
      mesh_(other.mesh_),
      animation_(other.animation_),
      visible_(other.visible_),
      hiddenForNow_(other.hiddenForNow_),
      texture_(other.texture_)
{
    std::copy(std::begin(other.effective_), std::end(other.effective_), std::begin(effective_));
    // The copy gets a sprite of its own, so its frame, flips and colours can change without
    // touching the original; the texture is shared.
    if (other.sprite_) sprite_ = new VexaSprite(*other.sprite_);
    UpdateColors();
}

bool VisualNode::Attach(const HierarchyNodePtr& child)
{
    TransformNode::Attach(child);
    // Effective colours depend on the parent, so they are worked out after the base class has
    // linked the child.
    AsVisual(child)->UpdateColors();
    return true;
}

bool VisualNode::Detach(const HierarchyNodePtr& child, bool removeFromScene)
{
    if (!TransformNode::Detach(child, removeFromScene)) return false;
    AsVisual(child)->UpdateColors();
    return true;
}

void VisualNode::DetachAll()
{
    // The list is held from before the base step so that the former children can still be reached
    // and recoloured afterwards.
    IntrusivePtr<Attachment> former = GetChildren();
    TransformNode::DetachAll();
    if (former)
        for (const HierarchyNodePtr& child : former->nodes) AsVisual(child)->UpdateColors();
}

void VisualNode::Update()
{
    // A frame period not yet over returns before the hierarchy's step, so the
    // last update time stays and the elapsed time keeps growing.
    if (animation_.enabled && animation_.playing && !StepAnimation()) return;
    TransformNode::Update();
}

// The flag makes no difference here. The copy's world transform is computed before it is handed
// out.
HierarchyNodePtr VisualNode::CloneNode(bool) const
{
    IntrusivePtr<VisualNode> copy(new VisualNode(*this));
    copy->UpdateWorldTransform();
    return copy;
}

// --- visibility, layer, material ---

void VisualNode::SetVisible(bool visible, bool recursive, bool includeSelf)
{
    if (includeSelf) {
        // An explicit call overrides a temporary hide: after HideForNow and then
        // SetVisible(false), ShowHiddenForNow leaves the node hidden.
        hiddenForNow_ = false;
        if (visible != visible_) {
            // Park runs while the old value is still in place, as it does before the layer and
            // texture changes; keep that order.
            Park(false);
            visible_ = visible;
        }
    }
    if (recursive && GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->SetVisible(visible, true, true);
}

// Only nodes that were visible are marked, so ShowHiddenForNow does not bring back those hidden by
// SetVisible. A second call finds visible_ false and leaves the mark alone.
void VisualNode::HideForNow()
{
    if (visible_) {
        Park(false);
        visible_ = false;
        hiddenForNow_ = true;
    }
    if (GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->HideForNow();
}

void VisualNode::ShowHiddenForNow()
{
    if (hiddenForNow_) {
        hiddenForNow_ = false;
        if (!visible_) {
            Park(false);
            visible_ = true;
        }
    }
    if (GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->ShowHiddenForNow();
}

void VisualNode::SetLayer(int32_t layer, bool recursive)
{
    if (recursive && GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->SetLayer(layer, true);
    Park(false);
    layer_ = layer;
}

void VisualNode::SetMaterial(int32_t flags, bool recursive)
{
    if (flags == material_) return;
    if (recursive && GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->SetMaterial(flags, true);
    material_ = flags;
    // The sprite keeps its own copy of the flags; a sprite made later gets them from
    // ApplySpriteState.
    if (sprite_) sprite_->SetBlendMode(flags);
}

// --- texture, mesh and sprite ---

const IntrusivePtr<VexaTexture>& VisualNode::GetTexture() const { return texture_; }

void VisualNode::SetTexture(const IntrusivePtr<VexaTexture>& texture)
{
    if (texture == texture_) return;
    Park(false);
    texture_ = texture;
    // With no sprite the texture is only stored, and RebuildSprite reads it from there.
    if (sprite_) ApplyTextureToSprite();
}

// An empty name takes the texture away. Since the resource manager returns one texture per path,
// naming the current one again ends at the equality test of the other overload.
void VisualNode::SetTexture(const std::string& name)
{
    if (name.empty()) {
        SetTexture(IntrusivePtr<VexaTexture>());
        return;
    }
    SetTexture(VexaEngine::GetInstance()->GetResourceManager().GetTexture(name));
}

std::string VisualNode::GetTextureName() const { return texture_ ? texture_->GetName() : std::string(); }

int32_t VisualNode::GetTextureWidth() const { return texture_ ? texture_->GetWidth() : 0; }

int32_t VisualNode::GetTextureHeight() const { return texture_ ? texture_->GetHeight() : 0; }

// An animated node gets a new sprite because its frame grid is checked against the texture, and a
// new sprite knows none of the node's state, hence ApplySpriteState. A still one keeps its sprite
// and the same pixel rectangle on the new texture.
void VisualNode::ApplyTextureToSprite()
{
    if (animation_.enabled && texture_) {
        sprite_ = MakeAnimatedSprite(texture_, mesh_.textureOffsetX, mesh_.textureOffsetY, mesh_.width, mesh_.height,
                                     animation_.lastFrame);
        ApplySpriteState();
    } else if (sprite_) {
        sprite_->SetTexture(texture_, false);
    }
}

// Copies the node's state into the sprite, which must exist. A negative current frame is not
// shown.
void VisualNode::ApplySpriteState()
{
    for (int32_t i = 0; i < 4; ++i) sprite_->SetColor(effective_[i], i);
    sprite_->SetBlendMode(material_);
    sprite_->SetAnchor(mesh_.anchorX, mesh_.anchorY);
    sprite_->SetFlip(mesh_.flipHorizontal, mesh_.flipVertical);
    if (animation_.enabled && animation_.currentFrame >= 0) sprite_->SetFrame(animation_.currentFrame);
}

void VisualNode::RebuildSprite()
{
    // A still sprite is made without a texture, and ApplyTextureToSprite then scales its
    // coordinates to the real size. An animated one is made only in that second step, so without a
    // texture there may be no sprite, which the last test allows for.
    if (!animation_.enabled)
        sprite_ = new VexaSprite(nullptr, mesh_.textureOffsetX, mesh_.textureOffsetY, mesh_.width, mesh_.height);
    if (texture_) ApplyTextureToSprite();
    if (sprite_) ApplySpriteState();
}

void VisualNode::SetMesh(const Mesh& m)
{
    // Compared before mesh_ is overwritten, since the old values are gone afterwards.
    const bool coloursChange = !std::equal(std::begin(m.colors), std::end(m.colors), std::begin(mesh_.colors)) ||
                               m.colorAppliesToChild != mesh_.colorAppliesToChild ||
                               m.ignoreParentColor != mesh_.ignoreParentColor;
    if (sprite_) {
        if (m.textureOffsetX != mesh_.textureOffsetX || m.textureOffsetY != mesh_.textureOffsetY ||
            m.width != mesh_.width || m.height != mesh_.height)
            sprite_->SetSourceRect(m.textureOffsetX, m.textureOffsetY, m.width, m.height, true);
        if (m.anchorX != mesh_.anchorX || m.anchorY != mesh_.anchorY) sprite_->SetAnchor(m.anchorX, m.anchorY);
        if (m.flipHorizontal != mesh_.flipHorizontal || m.flipVertical != mesh_.flipVertical)
            sprite_->SetFlip(m.flipHorizontal, m.flipVertical);
        // Stored before UpdateColors, which reads the colours and flags from mesh_.
        mesh_ = m;
        if (coloursChange) UpdateColors();
    } else {
        mesh_ = m;
        // The colours come first so that RebuildSprite finds the new effective_ values to copy.
        if (coloursChange) UpdateColors();
        RebuildSprite();
    }
    // The bound size becomes a scale on the mesh size: a boundWidth of 200 on a width of 100 gives
    // 2. Sizes near zero skip the division and leave the earlier scale in force.
    if (m.width >= 1e-4f && m.height >= 1e-4f)
        SetSpriteScaleValue(Vector2(m.boundWidth / m.width, m.boundHeight / m.height));
}

void VisualNode::SetSmooth(bool smooth)
{
    if (sprite_) sprite_->SetSmooth(smooth);
}

// --- colours ---

void VisualNode::SetColor(uint32_t argb)
{
    mesh_.SetColor(argb);
    UpdateColors();
}

void VisualNode::SetColor(uint32_t argb, bool includeSelf)
{
    if (includeSelf) mesh_.SetColor(argb);
    // Only the nodes' own colours are written in this loop; the single UpdateColors below then
    // works out the effective ones from this node downwards.
    if (IntrusivePtr<Attachment> all = EnumerateAttachments())
        for (const HierarchyNodePtr& node : all->nodes) AsVisual(node)->mesh_.SetColor(argb);
    UpdateColors();
}

void VisualNode::SetAlpha(uint8_t a)
{
    if (a == GetAlpha()) return;
    // Only the top byte changes: alpha 0x80 turns 0xFF336699 into 0x80336699, and corners keep
    // their different colours.
    for (uint32_t& c : mesh_.colors) c = (c & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
    UpdateColors();
}

// Works out effective_, the colours actually drawn. A tinted node multiplies each corner by the
// parent's effective colour, not its own one, so tints add up down the tree. For that reason a
// node must be finished before its children are visited.
void VisualNode::UpdateColors()
{
    const auto* parent = static_cast<const VisualNode*>(GetParent());
    // Both sides have a say: the parent must pass its colour on and the child must not refuse it.
    const bool tinted = parent && !mesh_.ignoreParentColor && parent->mesh_.colorAppliesToChild;
    for (int32_t i = 0; i < 4; ++i) {
        effective_[i] = tinted ? Tinted(mesh_.colors[i], parent->effective_[i]) : mesh_.colors[i];
        if (sprite_) sprite_->SetColor(effective_[i], i);
    }
    if (GetChildren())
        for (const HierarchyNodePtr& child : GetChildren()->nodes) AsVisual(child)->UpdateColors();
}

// --- frame animation ---

void VisualNode::SetAnimation(const SpriteAnimation& a)
{
    if (a.enabled == animation_.enabled) {
        animation_ = a;
    } else {
        // Switching animation on or off changes the kind of sprite, a plain rectangle or a frame
        // grid, so the old one is released and another built. Otherwise the sprite is kept.
        ReleaseSprite();
        animation_ = a;
        RebuildSprite();
    }
    // The random-start marker is no frame: it is kept for the first update.
    if (animation_.currentFrame != SpriteAnimation::kRandomFrame) {
        animation_.currentFrame = std::min(animation_.currentFrame, animation_.lastFrame);
        // Taken last, so the first frame wins if the run is reversed: a current 4 in a run from 5
        // to 2 becomes 2 and then 5.
        animation_.currentFrame = std::max(animation_.currentFrame, animation_.firstFrame);
    }
    if (sprite_ && animation_.enabled) {
        // Frames are numbered from the start of the grid, not from firstFrame: a run of 4 to 7
        // needs a count of 8, or SetFrame would wrap its numbers.
        sprite_->SetFrameCount(int64_t{animation_.lastFrame} + 1);
        if (animation_.currentFrame >= 0) sprite_->SetFrame(animation_.currentFrame);
    }
}

// One step of an enabled, playing animation; false while a whole frame period
// has not yet passed since the last update.
bool VisualNode::StepAnimation()
{
    SpriteAnimation& a = animation_;
    // Frame numbers come from node files and may be any ints: the run is
    // measured and stepped in 64 bits, and every frame it gives lies in it.
    const int64_t span = static_cast<int64_t>(a.lastFrame) - a.firstFrame;
    // A run of one frame (or none) shows its first frame; a rate of 0 or less
    // holds the current one. Neither can step.
    if (span <= 0) a.currentFrame = a.firstFrame;
    // The last frame can be drawn too, as span + 1 values are possible. The marker is replaced by
    // a real frame, so the choice is made once.
    if (span >= 0 && a.currentFrame == SpriteAnimation::kRandomFrame)
        a.currentFrame = static_cast<int32_t>(a.firstFrame + SceneRandom() % (span + 1));
    // A last update time of 0 means there is nothing to measure from; the frame is then shown
    // without stepping.
    if (span > 0 && a.framesPerSecond > 0 && GetLastUpdateTime() != 0) {
        // At least 1 ms: above 1000 frames per second the period would be 0.
        const int64_t period = std::max<int64_t>(1, 1000 / a.framesPerSecond);
        const int64_t elapsed = Now() - GetLastUpdateTime();
        if (elapsed < period) return false;
        const int64_t count = span + 1;
        // Beyond two run lengths a looped run repeats with its cycle and one
        // that stops has stopped: such a step is cut down, so that a long pause
        // cannot overflow the frame arithmetic.
        int64_t steps = elapsed / period;
        // At 4 frames, looped without a bounce, the cycle is 4 and 21 steps become 8 + 13 % 4 = 9,
        // which ends on the same frame. A bounce over the same run takes 2 * 3 = 6 steps to come
        // round.
        const int64_t cycle = !a.looped ? 1 : a.swapDirection ? 2 * span : count;
        if (steps > 2 * count) steps = 2 * count + (steps - 2 * count) % cycle;
        const int64_t offset = static_cast<int64_t>(a.currentFrame) - a.firstFrame;
        // From here h is counted from firstFrame and may lie outside 0 to span until the code
        // below folds it back.
        int64_t h = a.forward ? offset + steps : offset - steps;
        if (a.swapDirection) {
            if (a.looped) {
                // Two reflections in a row move the frame by a whole bounce.
                if (a.forward && h > 2 * span) h -= 2 * span * ((h - 1) / (2 * span));
                if (!a.forward && h <= -span) h += 2 * span * ((-span - h) / (2 * span) + 1);
            }
            for (;;) {
                if (a.forward && h >= span) h = 2 * span - h;
                else if (!a.forward && h < 0) h = -h;
                else break;
                // Each fold turns the direction. In a run of 0 to 3, going forward from 2 by 3
                // steps gives 5, folded to 6 - 5 = 1 and now backward: 3, 2, 1. The end frames are
                // thus not shown twice in a row.
                a.forward = !a.forward;
                // Without looping the run turns once. Clearing swapDirection makes the way back
                // the last one, and the clamps below then hold its end frame.
                if (!a.looped) {
                    a.swapDirection = false;
                    break;
                }
            }
        }
        if (a.forward) {
            // Past the end a looped run of 4 frames wraps 5 to 1, and one that stops holds its
            // last frame.
            if (h >= count) h = a.looped ? h % count : span;
        } else if (h < 0) {
            // A remainder can be negative in C++, so count is added before the second one: -1 in a
            // run of 4 gives 3.
            h = a.looped ? ((h % count) + count) % count : 0;
        }
        a.currentFrame = static_cast<int32_t>(a.firstFrame + h);
    }
    // Also reached when nothing stepped, so that a random start or a run of one frame gets shown.
    if (sprite_) sprite_->SetFrame(a.currentFrame);
    return true;
}

// --- clip rectangle and bounds ---

void VisualNode::SetClipRegion(float x1, float y1, float x2, float y2)
{
    clipX1_ = x1;
    clipY1_ = y1;
    clipX2_ = x2;
    clipY2_ = y2;
}

void VisualNode::GetClipRegion(float& x1, float& y1, float& x2, float& y2) const
{
    x1 = clipX1_;
    y1 = clipY1_;
    x2 = clipX2_;
    y2 = clipY2_;
}

// Gives the clip rectangle relative to this node's world position, narrowed by those of its
// ancestors up to and including stopAt. All zeros mean that no clip applies.
void VisualNode::GetClipRect(float& x1, float& y1, float& x2, float& y2, const VisualNode* stopAt) const
{
    x1 = std::min(clipX1_, clipX2_);
    x2 = std::max(clipX1_, clipX2_);
    y1 = std::min(clipY1_, clipY2_);
    y2 = std::max(clipY1_, clipY2_);
    // A region with its edges within about 1 of each other in either direction counts as not set.
    const bool own = !IsNearlyEqual(x1, x2, 1.0f) && !IsNearlyEqual(y1, y2, 1.0f);
    if (own) {
        x1 *= GetWorldScale().x;
        x2 *= GetWorldScale().x;
        y1 *= GetWorldScale().y;
        y2 *= GetWorldScale().y;
    } else {
        x1 = y1 = x2 = y2 = 0.0f;
    }
    const auto* parent = static_cast<const VisualNode*>(GetParent());
    if (this == stopAt || !parent) return;
    float l = 0, t = 0, r = 0, b = 0;
    parent->GetClipRect(l, t, r, b, stopAt);
    if (r - l < 1.0f || b - t < 1.0f) return;
    // The parent's rectangle is relative to the parent's position and must be moved before the two
    // can be compared. With the parent at 100, this node at 120 and a parent clip of 0 to 50, it
    // becomes -20 to 30 here.
    const float dx = GetWorldPosition().x - parent->GetWorldPosition().x;
    const float dy = GetWorldPosition().y - parent->GetWorldPosition().y;
    l -= dx;
    r -= dx;
    t -= dy;
    b -= dy;
    if (!own) {
        x1 = l;
        y1 = t;
        x2 = r;
        y2 = b;
        return;
    }
    // A rectangle outside the parent's collapses onto its nearest edge.
    x2 = std::max(x2, l);
    y2 = std::max(y2, t);
    x1 = std::min(x1, r);
    y1 = std::min(y1, b);
    x1 = std::max(x1, l);
    y1 = std::max(y1, t);
    x2 = std::min(x2, r);
    y2 = std::min(y2, b);
}

// Collects one box around the chosen nodes, relative to this node's world position. If no node
// counts, the starting values remain and lt lies beyond rb, which is how a caller can tell.
void VisualNode::GetBounds(Vector2& lt, Vector2& rb, bool includeSelf, bool clipped) const
{
    lt = Vector2(1e6f, 1e6f);
    rb = Vector2(-1e6f, -1e6f);
    std::vector<const VisualNode*> nodes;
    if (includeSelf) nodes.push_back(this);
    if (IntrusivePtr<Attachment> all = EnumerateAttachments())
        for (const HierarchyNodePtr& node : all->nodes) nodes.push_back(AsVisual(node));
    for (const VisualNode* n : nodes) {
        // Boxes are scaled and moved but never rotated, so a node counts only if its world
        // rotation nearly equals this node's. Hidden nodes are left out only when the clipped
        // bounds are wanted.
        if (!n->IsAlive() || n->GetDeathTime() == kDeadNow || (clipped && !n->visible_) || n->mesh_.IsEmpty() ||
            !IsNearlyEqual(n->GetWorldRotation(), GetWorldRotation(), 0.03f))
            continue;
        const Mesh& m = n->mesh_;
        Vector2 a(-m.anchorX, -m.anchorY), b(m.width - m.anchorX, m.height - m.anchorY);
        // Custom vertices replace the rectangle given by size and anchor. The box starts inside
        // out so that the first vertex sets both corners.
        if (m.HasAnyVertex()) {
            a = Vector2(1e30f, 1e30f);
            b = Vector2(-1e30f, -1e30f);
            for (int32_t i = 0; i < 4; ++i) {
                if (!m.HasVertex(i)) continue;
                a = Vector2(std::min(a.x, m.vertices[i].x), std::min(a.y, m.vertices[i].y));
                b = Vector2(std::max(b.x, m.vertices[i].x), std::max(b.y, m.vertices[i].y));
            }
        }
        const float sx = n->GetWorldScale().x * n->GetSpriteScale().x;
        const float sy = n->GetWorldScale().y * n->GetSpriteScale().y;
        a = Vector2(a.x * sx, a.y * sy);
        b = Vector2(b.x * sx, b.y * sy);
        // A negative scale mirrors the box and exchanges its edges; the clipping and merging below
        // need them in order.
        if (a.x > b.x) std::swap(a.x, b.x);
        if (a.y > b.y) std::swap(a.y, b.y);
        if (clipped) {
            float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
            // Passing this node as stopAt keeps clips of its own ancestors out of the result.
            n->GetClipRect(cx1, cy1, cx2, cy2, this);
            if (cx2 - cx1 > 1.0f && cy2 - cy1 > 1.0f) {
                a.x = std::max(a.x, cx1);
                a.y = std::max(a.y, cy1);
                // The far edges end 1 inside the clip: with a clip edge of 100, a box reaching 120
                // is cut to 99. A box with nothing left is skipped.
                if (b.x >= cx2) b.x = cx2 - 1.0f;
                if (b.y >= cy2) b.y = cy2 - 1.0f;
                if (a.x >= b.x || a.y >= b.y) continue;
            }
        }
        const Vector2 shift(n->GetWorldPosition().x - GetWorldPosition().x,
                            n->GetWorldPosition().y - GetWorldPosition().y);
        // Moved only after clipping, because GetClipRect answers relative to node n and not to
        // this one.
        a += shift;
        b += shift;
        // Both sides must be tiny for a node to be dropped, so a thin line still counts.
        if (b.x - a.x < 0.01f && b.y - a.y < 0.01f) continue;
        lt = Vector2(std::min(lt.x, a.x), std::min(lt.y, a.y));
        rb = Vector2(std::max(rb.x, b.x), std::max(rb.y, b.y));
    }
}
