#pragma once
// How a spawner emits its particles: how often, how many, with which random
// rotation, velocity and acceleration, where, and whether they may be thinned
// on slow machines.
#include <cstdint>
#include <string>

#include "core/Counted.h"

class NodePrototype : public Counted {
public:
    NodePrototype() = default;
    NodePrototype(const NodePrototype& other) = default;

    // Particles join the spawner's parent (or grandparent) instead of the scene.
    bool attached = false;
    // Milliseconds between bursts; 0 emits nothing on its own.
    int64_t spawnRate = 0;
    int64_t lastSpawnTime = 0;
    int32_t count = 1;
    bool randomRotation = false;
    bool randomVelocity = false;
    int32_t randomVelocityAmount = 0;
    bool randomAcceleration = false;
    int32_t randomAccelerationAmount = 0;
    // Thinned by the particle quality.
    bool optional = false;
    int32_t spawnWidth = 0;
    int32_t spawnHeight = 0;
    std::string sound;
};

using NodePrototypePtr = IntrusivePtr<NodePrototype>;
