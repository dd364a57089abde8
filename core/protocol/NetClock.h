#pragma once
// Milliseconds of the core's clock for connection time-outs, keep-alives and
// the connect history; safe to read from a network thread.
#include <cstdint>

int64_t GetNetClockMs();
