/*
 * Defines the two process-wide counters, both starting at zero.
 */
#include "gui/GUICounts.h"

int32_t LivingScreenCount = 0;
int32_t LivingComponentCount = 0;
