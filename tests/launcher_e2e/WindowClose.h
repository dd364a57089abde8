#pragma once
// The close button of a window's title bar, as a window manager passes it on:
// the WM_DELETE_WINDOW message of the window's protocols.
#include <string>

namespace launchertest {

// Sends the message to the window (its id as "0x..."); false when the display
// or the window cannot be reached.
bool SendWindowClose(const std::string& display, const std::string& window);

}  // namespace launchertest
