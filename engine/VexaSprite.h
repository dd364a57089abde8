#pragma once
// A textured, coloured quad: a source rectangle of a texture (or none), four
// corner colours, an anchor, flips, a frame grid and a blend mode.
#include <cstdint>

#include "core/Counted.h"
#include "engine/VexaTexture.h"

class VexaSprite : public Counted {
public:
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.5f;
        uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
        float u = 0.0f;
        float v = 0.0f;
    };
    // Corner order of the vertices.
    enum Corner { kTopLeft = 0, kTopRight = 1, kBottomRight = 2, kBottomLeft = 3 };

    VexaSprite(const IntrusivePtr<VexaTexture>& texture, float x, float y, float w, float h);
    VexaSprite(const VexaSprite&) = default;
    VexaSprite& operator=(const VexaSprite&) = default;

    void SetTexture(const IntrusivePtr<VexaTexture>& texture, bool keepCoordinates);
    void SetSourceRect(float x, float y, float w, float h, bool setSize);
    // A run may end at the last int frame, so the count takes 64 bits.
    void SetFrameCount(int64_t count);
    void SetFrame(int32_t index);
    void SetFlip(bool horizontal, bool vertical);
    void SetAnchor(float x, float y)
    {
        anchorX_ = x;
        anchorY_ = y;
    }
    void SetBlendMode(int32_t flags) { blendFlags_ = flags; }
    void SetSmooth(bool on) { smooth_ = on; }
    // Corner -1 colours every vertex, 0 to 3 one of them.
    void SetColor(uint32_t argb, int32_t corner = -1);
    const IntrusivePtr<VexaTexture>& GetTexture() const { return texture_; }

    void DrawAt(float x, float y, float angle, float scaleX, float scaleY);
    void DrawVertices(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    // Queues the quad with the quad renderer.
    void Draw();

    int64_t GetFrameCount() const { return frameCount_; }
    int32_t GetBlendMode() const { return blendFlags_; }
    bool IsSmooth() const { return smooth_; }
    float GetWidth() const { return w_; }
    float GetHeight() const { return h_; }
    const Vertex& GetVertex(int32_t corner) const { return vertices_[corner]; }

private:
    void SetCoordinates(float x, float y, float w, float h);
    void ApplyFlips(bool horizontal, bool vertical);

    bool smooth_ = true;
    int64_t frameCount_ = 1;
    float srcX_ = 0.0f, srcY_ = 0.0f, w_ = 0.0f, h_ = 0.0f;
    float texWidth_ = 1.0f, texHeight_ = 1.0f;
    float anchorX_ = 0.0f, anchorY_ = 0.0f;
    bool flipH_ = false, flipV_ = false;
    IntrusivePtr<VexaTexture> texture_;
    int32_t blendFlags_ = 2;
    Vertex vertices_[4];
};

// The sprite of a frame-animated node: frames of the given size laid out from
// the node's texture offset, lastFrame + 1 of them. A texture that cannot hold
// them is reported; the sprite is made either way.
IntrusivePtr<VexaSprite> MakeAnimatedSprite(const IntrusivePtr<VexaTexture>& texture, float offsetX, float offsetY,
                                            float frameWidth, float frameHeight, int32_t lastFrame);
