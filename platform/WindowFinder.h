#pragma once
// FindWindow by title. A program that has a top-level window publishes its
// title as a named shared record of the guards' kind (platform/InstanceGuard.h)
// holding its window token, for as long as the window lives; finding a window
// looks for a published record that someone holds. The kernel drops a dead
// program's record with it, so a crashed program's window is never found.
#include <memory>
#include <string>

#include "platform/Seam.h"
#include "platform/WindowHandle.h"

namespace platform {

// Held by the window's program while the window exists.
class PublishedWindow {
public:
    virtual ~PublishedWindow() = default;
    virtual HWND Window() const = 0;
};

class WindowFinder {
public:
    virtual ~WindowFinder() = default;
    // The window with exactly this title, 0 when there is none.
    virtual HWND FindWindow(const std::string& title) = 0;
    // Publishes a window under a title; null when the title is taken or the
    // record cannot be made.
    virtual std::unique_ptr<PublishedWindow> Publish(const std::string& title, HWND window) = 0;
};

template <>
WindowFinder& Seam<WindowFinder>::Default();

inline HWND FindWindow(const std::string& title) { return Seam<WindowFinder>::Get().FindWindow(title); }

// The record name a window title is published under.
std::string WindowRecordName(const std::string& title);

}  // namespace platform
