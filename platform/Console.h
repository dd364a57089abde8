#pragma once
// The agent's console window, as the console calls see it: hiding and showing
// it, its code pages, its title and the console-control handler.
// On Linux there is no console window to hide: visibility, code pages and the
// title are recorded (the title is also published, so that FindWindow finds
// it), and the control events come from signals:
//   SIGQUIT  CTRL_BREAK_EVENT
//   SIGHUP   CTRL_CLOSE_EVENT (the terminal went away; also the logoff)
//   SIGTERM  CTRL_SHUTDOWN_EVENT
// SIGINT stays with the system, as Ctrl+C does when the handler leaves it.
// The handler runs inside the signal handler: like the thread Windows starts
// for it, it may only record what the main thread is to do.
#include <cstdint>
#include <string>

#include "platform/Seam.h"
#include "platform/WindowHandle.h"

namespace platform {

constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;
constexpr uint32_t CTRL_CLOSE_EVENT = 2;
constexpr uint32_t CTRL_LOGOFF_EVENT = 5;
constexpr uint32_t CTRL_SHUTDOWN_EVENT = 6;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Returns true when it handled the event.
using ConsoleCtrlHandler = bool (*)(uint32_t event);

class Console {
public:
    virtual ~Console() = default;
    // The console's window, 0 when the process has none.
    virtual HWND GetConsoleWindow() = 0;
    virtual bool ShowWindow(HWND window, int command) = 0;
    virtual bool IsWindowVisible(HWND window) = 0;
    virtual bool SetConsoleCP(uint32_t codePage) = 0;
    virtual bool SetConsoleOutputCP(uint32_t codePage) = 0;
    virtual uint32_t GetConsoleCP() = 0;
    virtual uint32_t GetConsoleOutputCP() = 0;
    virtual bool SetConsoleTitle(const std::string& title) = 0;
    virtual std::string GetConsoleTitle() = 0;
    // One handler at a time (the agent installs one); remove with add false.
    virtual bool SetConsoleCtrlHandler(ConsoleCtrlHandler handler, bool add) = 0;
};

template <>
Console& Seam<Console>::Default();

inline Console& TheConsole() { return Seam<Console>::Get(); }

// The event a signal stands for, or -1 for a signal that is no console event.
int ConsoleEventForSignal(int signal);

}  // namespace platform
