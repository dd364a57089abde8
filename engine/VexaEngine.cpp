#include "engine/VexaEngine.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>

#include "core/Log.h"
#include "engine/QuadBatch.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/WindowControl.h"

namespace {
VexaEngine* globalEngine = nullptr;
// Everything the launcher uses; not the sensors.
constexpr Uint32 kSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                               SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

bool ShowsNothing(const char* driver)
{
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// True when the video driver hint (or SDL_VIDEODRIVER) names this driver,
// alone or in a comma-separated list.
bool IsRequestedVideoDriver(const char* driver)
{
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint) return false;
    const std::string wanted = hint;
    for (size_t at = 0; at <= wanted.size();) {
        size_t end = wanted.find(',', at);
        if (end == std::string::npos) end = wanted.size();
        if (SDL_strcasecmp(wanted.substr(at, end - at).c_str(), driver) == 0) return true;
        at = end + 1;
    }
    return false;
}
}  // namespace

IntrusivePtr<VexaEngine> VexaEngine::GetInstance()
{
    if (!globalEngine) {
        globalEngine = new VexaEngine;
        globalEngine->AddRef();
        static const int registered = std::atexit(&VexaEngine::ReleaseInstance);
        (void)registered;
    }
    return IntrusivePtr<VexaEngine>(globalEngine);
}

void VexaEngine::ReleaseInstance()
{
    VexaEngine* engine = globalEngine;
    globalEngine = nullptr;
    if (engine) engine->Release();
}

VexaEngine::VexaEngine() { LOG_INFO << "VexaEngine::VexaEngine"; }

VexaEngine::~VexaEngine()
{
    LOG_INFO << "VexaEngine::~VexaEngine";
    Stop();
    typedChars_.clear();
    pressedKeys_.clear();
}

bool VexaEngine::Start()
{
    LOG_INFO << "VexaEngine::Start";
    if (SDL_Init(kSubsystems) != 0) {
        LOG_ERROR << "SDL could not initialize! SDL_Error: << " << SDL_GetError();
        return false;
    }
    // A display that cannot be reached makes SDL settle quietly on a driver
    // that shows nothing; unless that driver was asked for, a window nobody
    // can see is a failure, not a start.
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (ShowsNothing(videoDriver) && !IsRequestedVideoDriver(videoDriver)) {
        // SDL keeps no reason of its own for the fallback: say where a display was looked for.
        const std::string named = platform::DisplayServersNamed();
        const std::string where = named.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY names a display server"
                                                : "no display server answered at " + named;
        SDL_SetError("the video driver %s shows no window: %s", videoDriver, where.c_str());
        LOG_ERROR << "VexaEngine::Start" << ": " << SDL_GetError();
        return false;
    }
    if (window_) {
        LOG_INFO << "Window is already created.";
        return true;
    }
    struct Attribute {
        SDL_GLattr attribute;
        int value;
        const char* failure;
    };
    static const Attribute kAttributes[] = {
        {SDL_GL_DEPTH_SIZE, 0, "Cannot set Z buffer depth to zero."},
        {SDL_GL_RED_SIZE, 8, "Cannot set red color component size to 8 bit."},
        {SDL_GL_GREEN_SIZE, 8, "Cannot set green color component size to 8 bit."},
        {SDL_GL_BLUE_SIZE, 8, "Cannot set blue color component size to 8 bit."},
        {SDL_GL_ALPHA_SIZE, 8, "Cannot set alpha color component size to 8 bit."},
    };
    for (const Attribute& a : kAttributes) {
        if (SDL_GL_SetAttribute(a.attribute, a.value) != 0) {
            LOG_ERROR << a.failure;
            return false;
        }
    }
    const int imageFlags = IMG_INIT_JPG | IMG_INIT_PNG;
    if ((IMG_Init(imageFlags) & imageFlags) == 0) {
        LOG_ERROR << "VexaEngine::Start" << ": IMG_Init error: " << SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_, height_,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_MOUSE_FOCUS);
    if (!window_) {
        // Not a step of its own in the start-up, but a window that could not be
        // made must not be used below.
        LOG_ERROR << "VexaEngine::Start" << ": SDL_CreateWindow error: " << SDL_GetError();
        return false;
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (y <= 0) {
        // The title bar is off the top of the screen.
        int top = 40;
        int bordersTop = 0;
        if (SDL_GetWindowBordersSize(window_, &bordersTop, nullptr, nullptr, nullptr) == 0 && bordersTop > 0)
            top = bordersTop;
        SDL_SetWindowPosition(window_, x, top / 2);
    }

    int driver = -1;
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "opengl") == 0) {
            driver = i;
            break;
        }
    }
    // Without a renderer the window stays until Stop takes it down.
    if (driver < 0) {
        LOG_ERROR << "VexaEngine::Start" << ": OpenGL render not found";
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, driver, SDL_RENDERER_ACCELERATED);
    if (!renderer_) {
        LOG_ERROR << "VexaEngine::Start" << ": SDL_CreateRenderer error: " << SDL_GetError();
        return false;
    }
    resources_.SetRenderer(renderer_);

    // Each part with its separator, only where the driver names it.
    std::string gpu = "GPU: ";
    if (const GLubyte* vendor = glGetString(GL_VENDOR)) gpu += reinterpret_cast<const char*>(vendor);
    if (const GLubyte* name = glGetString(GL_RENDERER)) gpu += std::string(" ") + reinterpret_cast<const char*>(name);
    if (const GLubyte* version = glGetString(GL_VERSION))
        gpu += std::string(" v.") + reinterpret_cast<const char*>(version);
    LOG_INFO << gpu;
    if (const GLubyte* extensions = glGetString(GL_EXTENSIONS)) {
        std::string list = reinterpret_cast<const char*>(extensions);
        for (char& c : list)
            if (c == ' ') c = '\n';
        LOG_INFO << "\nOpenGL extensions: \n" << list;
    }

    SDL_SetHint("SDL_ANDROID_SEPARATE_MOUSE_AND_TOUCH", "1");
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN : 0);
    return true;
}

void VexaEngine::Stop()
{
    if (!window_ && !renderer_) return;
    if (renderer_) {
        // The renderer frees every texture made with it, so ours go first.
        FlushQuadBatch(true);
        resources_.SetRenderer(nullptr);
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    IMG_Quit();
    SDL_Quit();
}

void VexaEngine::SetWindowSize(int32_t w, int32_t h)
{
    width_ = w;
    height_ = h;
    if (!window_) return;
    SDL_SetWindowSize(window_, w, h);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    LOG_INFO << "VexaEngine::SetWindowSize" << ": " << w << "x" << h << "x32";
}

void VexaEngine::SetWindowTitle(const std::string& title)
{
    title_ = title;
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

void VexaEngine::SetFullscreen(bool fullscreen)
{
    if (fullscreen == fullscreen_) return;
    fullscreen_ = fullscreen;
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN : 0);
}

void VexaEngine::HideCursor(bool hide) { SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE); }

bool VexaEngine::IsCursorShown() const { return SDL_ShowCursor(SDL_QUERY) != 0; }

uint32_t VexaEngine::GetWindowHandle() const { return platform::GetWindowToken(window_); }

void VexaEngine::focus_window(bool restore)
{
    if (!window_) return;
    if (restore) platform::RestoreAndRaiseWindow(window_);
    else platform::FlashWindow(window_);
}

uint8_t* VexaEngine::LoadResource(const std::string& name, int32_t& size)
{
    return resources_.LoadResource(name, size);
}

void VexaEngine::FreeResource(uint8_t* buffer) { resources_.FreeResource(buffer); }

// --- Drawing -------------------------------------------------------------------------------
//
// SDL's OpenGL renderer sets its own projection and scissor only inside its own
// draw calls, so quads drawn with OpenGL directly need both set here after every
// clear; clipping goes through glScissor for the same reason.

void VexaEngine::ApplyProjection()
{
    int w = width_, h = height_;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, w, h, 0.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void VexaEngine::ApplyScissor()
{
    if (clipW_ == 0 || clipH_ == 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    int w = width_, h = height_;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    (void)w;
    glEnable(GL_SCISSOR_TEST);
    glScissor(clipX_, h - clipY_ - clipH_, clipW_, clipH_);
}

void VexaEngine::Clear()
{
    if (!renderer_) return;
    // SDL believes its own scissor is off and would clear only inside ours.
    glDisable(GL_SCISSOR_TEST);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderFlush(renderer_);
    ApplyProjection();
    ApplyScissor();
}

void VexaEngine::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    FlushQuadBatch(false);
    if (w == 0 || h == 0) clipX_ = clipY_ = clipW_ = clipH_ = 0;
    else {
        clipX_ = x;
        clipY_ = y;
        clipW_ = w;
        clipH_ = h;
    }
    if (renderer_) ApplyScissor();
}

void VexaEngine::EndFrame()
{
    if (!renderer_) return;
    FlushQuadBatch(true);
    SDL_RenderPresent(renderer_);
}

bool VexaEngine::CaptureFrame(std::vector<uint32_t>& pixels, int32_t& w, int32_t& h)
{
    if (!renderer_) return false;
    FlushQuadBatch(true);
    // The whole window: the read-back must not be cut by a clip rectangle.
    glDisable(GL_SCISSOR_TEST);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    pixels.assign(static_cast<size_t>(outW) * outH, 0);
    const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), outW * 4) == 0;
    ApplyScissor();
    if (!ok) return false;
    w = outW;
    h = outH;
    return true;
}

bool VexaEngine::SaveScreenshot(const std::string& nativePath)
{
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!CaptureFrame(pixels, w, h)) return false;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const bool ok = IMG_SavePNG(surface, nativePath.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}
