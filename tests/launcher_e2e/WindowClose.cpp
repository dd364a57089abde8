/*
 * Parses the hexadecimal window id, opens its own connection to the named display, sends the
 * window one client message there and closes the connection again.
 */
#include "tests/launcher_e2e/WindowClose.h"

// Alone in its file: Xlib's macros (None, Status, Bool) clash with other headers.
#include <X11/Xlib.h>

#include <cstdlib>

namespace launchertest {

bool SendWindowClose(const std::string& display, const std::string& window)
{
    const ::Window target = std::strtoul(window.c_str(), nullptr, 16);
    // An empty or non-numeric id parses to 0, which names no window, so it ends here before any
    // connection is opened.
    if (target == 0) return false;
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, target, False, NoEventMask, &event) != 0;
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

}  // namespace launchertest
