#pragma once
// The one source of random numbers of the scene (animation starts, noise,
// particle emission, the quality gate): the C library's generator, replaceable
// by a test that seeds or scripts it.
#include <cstdint>

#include "platform/Seam.h"

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number in 0 .. RAND_MAX, as rand() gives.
    virtual int32_t Next() = 0;
};

namespace platform {
template <>
RandomSource& Seam<RandomSource>::Default();
}

inline int32_t SceneRandom() { return platform::Seam<RandomSource>::Get().Next(); }
