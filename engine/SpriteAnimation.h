#pragma once
// The frame animation of a node's sprite: a run of frames of the sprite's grid,
// stepped at a frame rate, looped or not, forward, backward or bouncing.
#include <cstdint>

struct SpriteAnimation {
    // Current frame -1: start at a random frame of the run.
    static constexpr int32_t kRandomFrame = -1;

    bool enabled = false;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    int32_t currentFrame = 0;
    int32_t framesPerSecond = 30;
    bool playing = false;
    bool looped = true;
    bool forward = true;
    bool swapDirection = false;
};
