/*
 * Keeps the four vertices of a quad up to date and hands them to the quad queue. Texture
 * coordinates come from the source rectangle or the current frame, colours from SetColor, and
 * positions from DrawAt or DrawVertices just before Draw. SetCoordinates writes unflipped
 * coordinates, so whoever calls it on a sprite that may be flipped has to put the flips back with
 * ApplyFlips.
 */
#include "engine/VexaSprite.h"

#include <cmath>
#include <utility>

#include "core/Log.h"
#include "engine/QuadBatch.h"
#include "engine/Vector.h"

VexaSprite::VexaSprite(const IntrusivePtr<VexaTexture>& texture, float x, float y, float w, float h)
    : srcX_(x), srcY_(y), w_(w), h_(h), texture_(texture)
{
    // Without a texture its size counts as 1 by 1, so the coordinates are plain pixel numbers.
    // SetTexture scales them later: a right edge of 64 becomes 64 * 1 / 256 = 0.25 on a texture
    // 256 wide.
    if (texture_) {
        texWidth_ = static_cast<float>(texture_->GetWidth());
        texHeight_ = static_cast<float>(texture_->GetHeight());
    }
    SetCoordinates(x, y, w, h);
}

// Pixels become shares of the texture: x 32 and w 32 on a width of 128 give u from 0.25 to 0.5.
void VexaSprite::SetCoordinates(float x, float y, float w, float h)
{
    const float u0 = x / texWidth_, v0 = y / texHeight_;
    const float u1 = (x + w) / texWidth_, v1 = (y + h) / texHeight_;
    vertices_[kTopLeft].u = u0;
    vertices_[kTopLeft].v = v0;
    vertices_[kTopRight].u = u1;
    vertices_[kTopRight].v = v0;
    vertices_[kBottomRight].u = u1;
    vertices_[kBottomRight].v = v1;
    vertices_[kBottomLeft].u = u0;
    vertices_[kBottomLeft].v = v1;
}

void VexaSprite::SetTexture(const IntrusivePtr<VexaTexture>& texture, bool keepCoordinates)
{
    texture_ = texture;
    if (keepCoordinates) return;
    const float newWidth = texture_ ? static_cast<float>(texture_->GetWidth()) : 1.0f;
    const float newHeight = texture_ ? static_cast<float>(texture_->GetHeight()) : 1.0f;
    if (newWidth == texWidth_ && newHeight == texHeight_) return;
    // The same pixel rectangle stays selected on the new texture.
    for (Vertex& v : vertices_) {
        // A u of 0.5 on a width of 128 is pixel 64; on a width of 256 it becomes 0.25, still pixel
        // 64.
        v.u *= texWidth_ / newWidth;
        v.v *= texHeight_ / newHeight;
    }
    texWidth_ = newWidth;
    texHeight_ = newHeight;
}

void VexaSprite::SetSourceRect(float x, float y, float w, float h, bool setSize)
{
    srcX_ = x;
    srcY_ = y;
    // Without setSize only the selected pixels change; w_ and h_ go on setting the drawn size and
    // the frame step.
    if (setSize) {
        w_ = w;
        h_ = h;
    }
    SetCoordinates(x, y, w, h);
    ApplyFlips(flipH_, flipV_);
}

// The flags are cleared because the coordinates have just been written unflipped, and SetFlip acts
// only on a difference. The arguments must stay by value: callers pass flipH_ and flipV_
// themselves, which are reset here before use.
void VexaSprite::ApplyFlips(bool horizontal, bool vertical)
{
    flipH_ = false;
    flipV_ = false;
    SetFlip(horizontal, vertical);
}

void VexaSprite::SetFrameCount(int64_t count) { frameCount_ = count; }

void VexaSprite::SetFrame(int32_t index)
{
    if (frameCount_ <= 0 || w_ <= 0.0f) return;
    // Indexes wrap in both directions: with 4 frames, 5 shows frame 1 and -1 shows frame 3.
    int64_t f = index % frameCount_;
    if (f < 0) f += frameCount_;
    float x = static_cast<float>(f) * w_ + srcX_;
    float y = srcY_;
    if (x > texWidth_ - w_) {
        // Frames continue in rows below, starting at the texture's left edge.
        // Sizes and offsets come from node files: whole pixels are taken within
        // the int range.
        const int64_t frameWidth = ClampToInt32(w_);
        const int64_t perRow = frameWidth > 0 ? ClampToInt32(texWidth_) / frameWidth : 0;
        if (perRow > 0) {
            // The first row starts at srcX_ and may be shorter than the rest, so its frames are
            // taken off first. With a texture 128 wide, srcX_ 64 and w_ 32, the first row holds 2
            // frames; frame 2 becomes 0 and lands at x 0, one h_ below srcY_.
            f -= ClampToInt32(static_cast<double>(texWidth_) - srcX_) / frameWidth;
            x = static_cast<float>(f % perRow) * w_;
            y = srcY_ + static_cast<float>(f / perRow + 1) * h_;
        }
    }
    SetCoordinates(x, y, w_, h_);
    ApplyFlips(flipH_, flipV_);
}

// The arguments are the wanted state, not a toggle: corners are swapped only where it differs from
// the current one, so repeating a call changes nothing.
void VexaSprite::SetFlip(bool horizontal, bool vertical)
{
    auto swapCoordinates = [this](int32_t a, int32_t b) {
        std::swap(vertices_[a].u, vertices_[b].u);
        std::swap(vertices_[a].v, vertices_[b].v);
    };
    if (horizontal != flipH_) {
        swapCoordinates(kTopLeft, kTopRight);
        swapCoordinates(kBottomRight, kBottomLeft);
        flipH_ = !flipH_;
    }
    if (vertical != flipV_) {
        swapCoordinates(kTopLeft, kBottomLeft);
        swapCoordinates(kTopRight, kBottomRight);
        flipV_ = !flipV_;
    }
}

void VexaSprite::SetColor(uint32_t argb, int32_t corner)
{
    if (corner < 0) {
        // Any negative corner colours all four; a corner of 4 or more is ignored.
        for (Vertex& v : vertices_) v.colour = argb;
    } else if (corner < 4) {
        vertices_[corner].colour = argb;
    }
}

// The anchor lands on x, y and is the point the quad scales and turns around. The angle is in
// radians, and a scaleY of 0 means the same as scaleX.
void VexaSprite::DrawAt(float x, float y, float angle, float scaleX, float scaleY)
{
    if (scaleY == 0.0f) scaleY = scaleX;
    // With w_ 100, an anchor of 25 and a scale of 2 the quad runs from -50 to 150 around x.
    const float left = -anchorX_ * scaleX, right = (w_ - anchorX_) * scaleX;
    const float top = -anchorY_ * scaleY, bottom = (h_ - anchorY_) * scaleY;
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float c = angle == 0.0f ? 1.0f : std::cos(angle);
    const float s = angle == 0.0f ? 0.0f : std::sin(angle);
    for (int32_t i = 0; i < 4; ++i) {
        const float px = corners[i][0], py = corners[i][1];
        if (angle == 0.0f) {
            vertices_[i].x = px + x;
            vertices_[i].y = py + y;
        } else {
            vertices_[i].x = c * px - s * py + x;
            vertices_[i].y = s * px + c * py + y;
        }
    }
    Draw();
}

void VexaSprite::DrawVertices(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    vertices_[kTopLeft].x = x0;
    vertices_[kTopLeft].y = y0;
    vertices_[kTopRight].x = x1;
    vertices_[kTopRight].y = y1;
    vertices_[kBottomRight].x = x2;
    vertices_[kBottomRight].y = y2;
    vertices_[kBottomLeft].x = x3;
    vertices_[kBottomLeft].y = y3;
    Draw();
}

// Uses the positions stored last, so a direct call repeats the previous placement; before any
// placement all corners lie at 0.
void VexaSprite::Draw()
{
    Quad quad;
    for (int32_t corner = 0; corner < 4; ++corner) {
        const Vertex& from = vertices_[corner];
        quad.corners[corner] = QuadVertex{from.x, from.y, from.u, from.v, from.colour};
    }
    QueueQuad(quad, texture_, smooth_, blendFlags_);
}

IntrusivePtr<VexaSprite> MakeAnimatedSprite(const IntrusivePtr<VexaTexture>& texture, float offsetX, float offsetY,
                                            float frameWidth, float frameHeight, int32_t lastFrame)
{
    const int32_t textureWidth = texture ? texture->GetWidth() : 1;
    const int32_t textureHeight = texture ? texture->GetHeight() : 1;
    // Frame sizes come from node files. A size too large for an int is wider
    // than any texture, so it fits no frame, as a size below one pixel does.
    const auto wholePixels = [](float size) {
        return size >= 1.0f && size < 2147483648.0f ? static_cast<int32_t>(size) : 0;
    };
    const int32_t w = wholePixels(frameWidth), h = wholePixels(frameHeight);
    // Whole frames across times whole frames down: a 128 by 64 texture holds 4 * 2 = 8 frames of
    // 32 by 32. The product is taken in 64 bits because one-pixel frames on a huge texture could
    // pass the int range.
    const int64_t fit = (w > 0 && h > 0) ? int64_t{textureWidth / w} * (textureHeight / h) : 0;
    // The last frame may be the last int.
    const int64_t frames = int64_t{lastFrame} + 1;
    // Both faults are reported: a frame larger than the texture also leaves
    // fewer frames fitting than asked for.
    if (textureWidth < frameWidth || textureHeight < frameHeight)
        LOG_ERROR << "Animated sprite is bigger than texture";
    if (fit < frames)
        LOG_WARNING << "Trying to set animation with " << frames << " frames while only " << fit
                    << " frames will fit in texture";
    IntrusivePtr<VexaSprite> sprite(new VexaSprite(texture, offsetX, offsetY, frameWidth, frameHeight));
    sprite->SetFrameCount(frames);
    return sprite;
}
