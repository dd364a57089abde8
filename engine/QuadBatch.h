#pragma once
// Consecutive quads that share a texture and a blend state are collected into
// client-side arrays and drawn with one OpenGL call. The batch knows only
// quads: whatever draws (sprites, glyphs, panels, particles) fills the four
// corners itself and queues them with their texture and blend state.
#include <cstdint>

#include "core/Counted.h"
#include "engine/VexaTexture.h"

// BlendFlags bits.
constexpr int32_t kBlendTextureAdd = 1;    // texture colour added to, not multiplied with, the vertex colour
constexpr int32_t kBlendAlpha = 2;         // alpha blending instead of additive
constexpr int32_t kBlendDepthTest = 4;
constexpr int32_t kBlendDefault = kBlendAlpha;

// One corner of a quad.
struct QuadVertex {
    float x = 0.0f;  // window pixels, x to the right, y downwards
    float y = 0.0f;
    float u = 0.0f;  // texture coordinates, 0 to 1 across the texture
    float v = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
};

// Corners in the order top-left, top-right, bottom-right, bottom-left.
struct Quad {
    QuadVertex corners[4];
};

// Queues one quad, flushing first when its texture (compared by identity) or
// its blend flags differ from the queued quads'. A texture that becomes current
// is bound with the given filtering (smooth: linear, else nearest); an empty
// texture draws the corner colours alone. Negative blend flags draw with
// blending off.
void QueueQuad(const Quad& quad, const IntrusivePtr<VexaTexture>& texture, bool smooth, int32_t blendFlags);
// Draws and empties the batch; with finish also leaves no texture bound and no
// blend state current.
void FlushQuadBatch(bool finish);
void SetBlendState(int32_t flags);

// Counters for the debug overlay: quads queued and texture switches so far.
struct QuadBatchStats {
    int64_t quads = 0;
    int64_t textureSwitches = 0;
    int64_t drawCalls = 0;
};
const QuadBatchStats& GetQuadBatchStats();
