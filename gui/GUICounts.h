#pragma once
// Living GUI objects of the process, for the debug overlay.
#include <cstdint>

extern int32_t LivingScreenCount;
extern int32_t LivingComponentCount;
