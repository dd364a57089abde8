#pragma once
// The system timer's current time in milliseconds, which stamps texture use.
#include <cstdint>

int64_t SystemTimerNow();
