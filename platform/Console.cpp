/*
 * Keeps a console's state in memory for a process that has no console window, and turns three
 * signals into console-control events. Window visibility and the title are guarded by one mutex,
 * while the code pages are atomics. The control handler lives outside the object, because a signal
 * handler is a plain function and must not wait for a mutex. Setting a title also publishes the
 * window under that title.
 */
#include "platform/Console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/WindowFinder.h"

namespace platform {

int ConsoleEventForSignal(int signal)
{
    switch (signal) {
    case SIGQUIT: return static_cast<int>(CTRL_BREAK_EVENT);
    case SIGHUP: return static_cast<int>(CTRL_CLOSE_EVENT);
    case SIGTERM: return static_cast<int>(CTRL_SHUTDOWN_EVENT);
    default: return -1;
    }
}

namespace {

std::atomic<ConsoleCtrlHandler> g_handler{nullptr};
constexpr int kEventSignals[] = {SIGQUIT, SIGHUP, SIGTERM};

void OnEventSignal(int signal)
{
    int event = ConsoleEventForSignal(signal);
    // Loaded once, so a removal between the test and the call cannot leave a null pointer to call.
    ConsoleCtrlHandler handler = g_handler.load();
    if (handler && event >= 0 && handler(static_cast<uint32_t>(event))) return;
    // Not handled: the system's default, as Windows ends the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and takes the
    // default action when the handler returns.
    raise(signal);
}

class ProcessConsole : public Console {
public:
    // A console program always has its console; the token stands for it.
    HWND GetConsoleWindow() override { return static_cast<HWND>(getpid()); }

    bool ShowWindow(HWND window, int command) override
    {
        if (window == 0 || window != GetConsoleWindow()) return false;
        // The mutex is not recursive; GetConsoleWindow can be called with it held only because it
        // takes no lock.
        std::lock_guard<std::mutex> guard(lock_);
        bool wasVisible = visible_;
        // Every command except SW_HIDE counts as showing the window.
        visible_ = command != SW_HIDE;
        return wasVisible;  // ShowWindow answers whether the window was visible before
    }
    bool IsWindowVisible(HWND window) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return window != 0 && window == GetConsoleWindow() && visible_;
    }
    bool SetConsoleCP(uint32_t codePage) override
    {
        inputCodePage_ = codePage;
        return true;
    }
    bool SetConsoleOutputCP(uint32_t codePage) override
    {
        outputCodePage_ = codePage;
        return true;
    }
    uint32_t GetConsoleCP() override { return inputCodePage_; }
    uint32_t GetConsoleOutputCP() override { return outputCodePage_; }

    bool SetConsoleTitle(const std::string& title) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        title_ = title;
        // Published under the new title only: a second program of the same
        // title keeps the first one's window findable.
        published_.reset();
        published_ = Seam<WindowFinder>::Get().Publish(title, GetConsoleWindow());
        return true;
    }
    std::string GetConsoleTitle() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return title_;
    }

    bool SetConsoleCtrlHandler(ConsoleCtrlHandler handler, bool add) override
    {
        if (add) {
            // Stored before the signals are hooked: a signal arriving in between would otherwise
            // find no handler and end the process. A second add replaces the first handler.
            g_handler.store(handler);
            for (int signal : kEventSignals) {
                struct sigaction action {};
                action.sa_handler = &OnEventSignal;
                sigemptyset(&action.sa_mask);
                // Lets system calls that support it resume after the handler instead of failing
                // with EINTR.
                action.sa_flags = SA_RESTART;
                if (sigaction(signal, &action, nullptr) != 0) return false;
            }
        } else if (g_handler.load() == handler) {
            // Reached only for the handler now installed; removing a different one changes nothing
            // and still returns true.
            g_handler.store(nullptr);
            for (int signal : kEventSignals) {
                struct sigaction action {};
                action.sa_handler = SIG_DFL;
                sigemptyset(&action.sa_mask);
                sigaction(signal, &action, nullptr);
            }
        }
        return true;
    }

private:
    std::mutex lock_;
    bool visible_ = true;
    std::atomic<uint32_t> inputCodePage_{65001};
    std::atomic<uint32_t> outputCodePage_{65001};
    std::string title_;
    // Owns the current publication; replaced under lock_ together with title_, so the two stay in
    // step.
    std::unique_ptr<PublishedWindow> published_;
};

}  // namespace

template <>
Console& Seam<Console>::Default()
{
    static ProcessConsole console;
    return console;
}

}  // namespace platform
