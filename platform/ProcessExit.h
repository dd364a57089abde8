#pragma once
// Ending the process at once, without at-exit handlers or static destructors.

namespace platform {

[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace platform
