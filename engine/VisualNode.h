#pragma once
// What a node looks like: its quad (mesh), texture and sprite, corner colours
// tinted by the parent, clip region, layer, material, visibility and the sprite's
// frame animation.
#include <cstdint>
#include <string>

#include "engine/Mesh.h"
#include "engine/SpriteAnimation.h"
#include "engine/TransformNode.h"
#include "engine/VexaSprite.h"
#include "engine/VexaTexture.h"

class VisualNode : public TransformNode {
public:
    VisualNode() = default;
    // Shares the texture; a sprite of the source is copied into a new one.
    VisualNode(const VisualNode& other);

    bool Attach(const IntrusivePtr<HierarchyNode>& child) override;
    bool Detach(const IntrusivePtr<HierarchyNode>& child, bool removeFromScene) override;
    void DetachAll() override;
    void Update() override;
    IntrusivePtr<HierarchyNode> CloneNode(bool withPrototype) const override;

    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible, bool recursive, bool includeSelf);
    // A hide that can be taken back: HideForNow hides this node and its
    // descendants and marks those it hid; SetVisible on a node clears its mark,
    // so ShowHiddenForNow shows again only what nobody has set since.
    void HideForNow();
    void ShowHiddenForNow();
    int32_t GetLayer() const { return layer_; }
    void SetLayer(int32_t layer, bool recursive);
    int32_t GetMaterial() const { return material_; }
    void SetMaterial(int32_t flags, bool recursive);
    bool IsVivid() const { return vivid_; }
    void SetVivid(bool vivid) { vivid_ = vivid; }

    // Relative to the node's world position, before world scale; edges at most
    // 1 apart mean no clip.
    void SetClipRegion(float x1, float y1, float x2, float y2);
    void GetClipRegion(float& x1, float& y1, float& x2, float& y2) const;
    // The effective clip rectangle relative to this node, narrowed by its
    // ancestors' up to stopAt (or the root).
    void GetClipRect(float& x1, float& y1, float& x2, float& y2, const VisualNode* stopAt = nullptr) const;
    // The box of this node (includeSelf) and its descendants relative to this
    // node's world position; lt = (1e6, 1e6) and rb = (-1e6, -1e6) when nothing counts.
    void GetBounds(Vector2& lt, Vector2& rb, bool includeSelf, bool clipped) const;

    const IntrusivePtr<VexaTexture>& GetTexture() const;
    void SetTexture(const IntrusivePtr<VexaTexture>& texture);
    // Through the resource loader; an empty name means no texture.
    void SetTexture(const std::string& name);
    std::string GetTextureName() const;
    int32_t GetTextureWidth() const;
    int32_t GetTextureHeight() const;

    const Mesh& GetMesh() const { return mesh_; }
    void SetMesh(const Mesh& m);
    void SetSmooth(bool smooth);
    void SetSpriteScale(const Vector2& s) { SetSpriteScaleValue(s); }

    // This node's four corners, its subtree's effective colours recomputed.
    void SetColor(uint32_t argb);
    // Every descendant, and this node too with includeSelf.
    void SetColor(uint32_t argb, bool includeSelf);
    uint8_t GetAlpha() const { return static_cast<uint8_t>(mesh_.colors[0] >> 24); }
    void SetAlpha(uint8_t a);
    const uint32_t* GetEffectiveColors() const { return effective_; }
    // The mesh colours tinted by the parent, handed to the sprite, then the children's.
    void UpdateColors();

    SpriteAnimation& GetAnimation() { return animation_; }
    const SpriteAnimation& GetAnimation() const { return animation_; }
    void SetAnimation(const SpriteAnimation& a);

    const IntrusivePtr<VexaSprite>& GetSprite() const { return sprite_; }

protected:
    void RebuildSprite();
    void ReleaseSprite() { sprite_.reset(); }

private:
    // The texture given to the sprite: a new frame-grid sprite with an enabled
    // animation, else the sprite's own texture replaced.
    void ApplyTextureToSprite();
    // Colours, material, anchor, flips (and the frame) handed to the sprite.
    void ApplySpriteState();
    bool StepAnimation();

    bool vivid_ = false;
    float clipX1_ = 0.0f, clipY1_ = 0.0f, clipX2_ = 0.0f, clipY2_ = 0.0f;
    int32_t layer_ = 0;
    int32_t material_ = 2;
    Mesh mesh_;
    SpriteAnimation animation_;
    bool visible_ = true;
    bool hiddenForNow_ = false;
    uint32_t effective_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    IntrusivePtr<VexaSprite> sprite_;
    IntrusivePtr<VexaTexture> texture_;
};

using VisualNodePtr = IntrusivePtr<VisualNode>;
