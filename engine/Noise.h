#pragma once
// Random jitter of a node's position and scale, taken anew every period
// between its start and end times.
#include <cstdint>

#include "core/Counted.h"
#include "engine/Vector.h"

class Noise : public Counted {
public:
    Noise() = default;
    Noise(const Noise& other) = default;

    int64_t period = 100;
    Vector3 positionAmplitude;
    Vector2 scaleAmplitude;
    int64_t lastJitterTime = 0;
    Vector3 basePosition;
    Vector2 baseScale;
    bool active = false;
    Vector3 positionOffset;
    Vector2 scaleOffset;
    int64_t startTime = 0;
    // 0: never ends.
    int64_t endTime = 0;
};

using NoisePtr = IntrusivePtr<Noise>;
