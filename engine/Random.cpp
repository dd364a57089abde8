/*
 * Supplies the default random source behind SceneRandom(): the C library's rand(), in one instance
 * made on first use.
 */
#include "engine/Random.h"

#include <cstdlib>

namespace {

class CLibraryRandom : public RandomSource {
public:
    int32_t Next() override { return std::rand(); }
};

}  // namespace

namespace platform {
template <>
RandomSource& Seam<RandomSource>::Default()
{
    static CLibraryRandom source;
    return source;
}
}  // namespace platform
