/*
 * Gathers quads that share a texture and blend flags into arrays and hands them to OpenGL in one
 * draw call. QueueQuad compares each quad with the current state of one process-wide batch. On a
 * difference it flushes while the old texture and blending are still set, then switches state and
 * appends the corners. Quads stay undrawn until a flush, so the last ones of a frame need an
 * explicit FlushQuadBatch call.
 */
#include "engine/QuadBatch.h"

#include <GL/gl.h>

#include <vector>

namespace {

struct QuadBatch {
    std::vector<float> positions;  // x, y
    std::vector<float> colours;    // r, g, b, a
    std::vector<float> texCoords;  // u, v
    IntrusivePtr<VexaTexture> texture;
    // -1 stands for blending off, the state a finishing flush leaves behind.
    int32_t blendFlags = -1;
    QuadBatchStats stats;
};

// Lives as long as the process: the arrays keep their capacity between frames.
QuadBatch& Batch()
{
    static QuadBatch* batch = new QuadBatch;
    return *batch;
}

}  // namespace

const QuadBatchStats& GetQuadBatchStats() { return Batch().stats; }

void SetBlendState(int32_t flags)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, (flags & kBlendAlpha) ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    if (flags & kBlendDepthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (flags & kBlendTextureAdd) ? GL_ADD : GL_MODULATE);
}

void FlushQuadBatch(bool finish)
{
    QuadBatch& batch = Batch();
    if (!batch.positions.empty()) {
        // Texture coordinates are queued only under a texture, and a texture change flushes first,
        // so this array is either empty or in step with the positions.
        const bool textured = static_cast<bool>(batch.texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        if (textured) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, batch.positions.data());
        glColorPointer(4, GL_FLOAT, 0, batch.colours.data());
        if (textured) glTexCoordPointer(2, GL_FLOAT, 0, batch.texCoords.data());
        // Two floats a corner: 3 quads hold 24 floats, so 12 vertices.
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(batch.positions.size() / 2));
        if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        ++batch.stats.drawCalls;
    }
    batch.positions.clear();
    batch.colours.clear();
    batch.texCoords.clear();
    // Without finish the texture and flags stay current, so further matching quads need no new
    // binding.
    if (finish) {
        glDisable(GL_BLEND);
        batch.blendFlags = -1;
        if (batch.texture) {
            batch.texture->unbind();
            batch.texture.reset();
        }
    }
}

void QueueQuad(const Quad& quad, const IntrusivePtr<VexaTexture>& texture, bool smooth, int32_t blendFlags)
{
    QuadBatch& batch = Batch();
    const bool textureChanges = texture != batch.texture;
    if (blendFlags != batch.blendFlags || textureChanges) FlushQuadBatch(false);
    if (textureChanges) {
        if (batch.texture) batch.texture->unbind();
        batch.texture = texture;
        if (batch.texture) batch.texture->Bind(smooth);
        ++batch.stats.textureSwitches;
    }
    if (blendFlags != batch.blendFlags) {
        batch.blendFlags = blendFlags;
        glDisable(GL_BLEND);
        if (blendFlags >= 0) SetBlendState(blendFlags);
    }
    for (const QuadVertex& v : quad.corners) {
        // Unpacks 0xAARRGGBB into r, g, b, a: 0xFF000000 becomes 0, 0, 0, 1, opaque black.
        batch.colours.push_back(static_cast<float>((v.colour >> 16) & 0xFF) / 255.0f);
        batch.colours.push_back(static_cast<float>((v.colour >> 8) & 0xFF) / 255.0f);
        batch.colours.push_back(static_cast<float>(v.colour & 0xFF) / 255.0f);
        batch.colours.push_back(static_cast<float>((v.colour >> 24) & 0xFF) / 255.0f);
        batch.positions.push_back(v.x);
        batch.positions.push_back(v.y);
        if (batch.texture) {
            batch.texCoords.push_back(v.u);
            batch.texCoords.push_back(v.v);
        }
    }
    ++batch.stats.quads;
}
