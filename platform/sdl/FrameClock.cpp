/*
 * Serves ticks and sleeps from SDL through one stateless object, built on the first Default call
 * and shared afterwards.
 */
#include "platform/sdl/FrameClock.h"

#include <SDL.h>

namespace platform {
namespace {

class SdlFrameClock : public FrameClock {
public:
    uint32_t Ticks() override { return SDL_GetTicks(); }
    void Delay(uint32_t ms) override { SDL_Delay(ms); }
};

}  // namespace

template <>
FrameClock& Seam<FrameClock>::Default()
{
    static SdlFrameClock clock;
    return clock;
}

}  // namespace platform
