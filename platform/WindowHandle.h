#pragma once
// A top-level window as the window calls name it: a token, 0 for none. The
// console, the window finder and the guards all pass it around.
#include <cstdint>

namespace platform {

using HWND = uint32_t;

}  // namespace platform
