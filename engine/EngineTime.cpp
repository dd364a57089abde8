#include "engine/EngineTime.h"

#include <SDL.h>

int64_t SystemTimerNow() { return static_cast<int64_t>(SDL_GetTicks64()); }
