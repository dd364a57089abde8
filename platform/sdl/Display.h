#pragma once
// The display's modes and the desktop size (the screen metrics of the original
// design), behind an interface so the mode filtering can be checked against a
// list of our own: headless video drivers offer one mode or none.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

class Display {
public:
    virtual ~Display() = default;
    // Brings the video subsystem up for the queries below; false on failure.
    virtual bool VideoInit() = 0;
    virtual void VideoQuit() = 0;
    // The desktop mode of the first display.
    virtual bool GetDesktopMode(DisplayMode& mode) = 0;
    // The number of modes of the first display; negative on failure.
    virtual int32_t GetNumModes() = 0;
    virtual bool GetMode(int32_t index, DisplayMode& mode) = 0;
    // The text of the last failure.
    virtual std::string GetError() = 0;
};

template <>
Display& Seam<Display>::Default();

// Keeps the video subsystem up from the first display query until the window
// exists. On an X server whose only client we are, closing our connection
// resets the server, and the connection that opens the window a moment later
// can be dropped during that reset: video would then fall back to a driver
// that shows nothing.
class VideoHold {
public:
    VideoHold();
    ~VideoHold() { Release(); }
    VideoHold(const VideoHold&) = delete;
    VideoHold& operator=(const VideoHold&) = delete;
    void Release();

private:
    bool held_ = false;
};

// The display servers the environment names, for the text of a failure to
// reach them: `DISPLAY=":1"`, `WAYLAND_DISPLAY="wayland-0"` or both joined by
// " and "; empty when neither variable is set.
std::string DisplayServersNamed();

// The desktop's size in pixels (what the screen metrics report on Windows);
// false, leaving the arguments alone, when no display can be asked.
bool GetDesktopSize(int32_t& width, int32_t& height);

}  // namespace platform
