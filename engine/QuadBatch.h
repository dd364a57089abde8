#pragma once
// Consecutive quads that share a texture and a blend state are collected into
// client-side arrays and drawn with one OpenGL call.
#include <cstdint>

#include "engine/VexaSprite.h"

// BlendFlags bits.
constexpr int32_t kBlendTextureAdd = 1;    // texture colour added to, not multiplied with, the vertex colour
constexpr int32_t kBlendAlpha = 2;         // alpha blending instead of additive
constexpr int32_t kBlendDepthTest = 4;
constexpr int32_t kBlendDefault = kBlendAlpha;

// Queues one sprite's four vertices, flushing first when its texture or blend
// state differs from the queued quads'.
void QueueSpriteQuad(const VexaSprite& sprite);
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
