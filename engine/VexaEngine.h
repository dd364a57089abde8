#pragma once
// The launcher's one window and the frame loop that drives the whole program:
// each frame drains the window's events into the engine's input state, paces
// itself to the frame-rate cap and calls the update and render hooks.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Counted.h"
#include "engine/VexaResourceManager.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

class VexaEngine : public Counted {
public:
    // Hooks are plain functions; the update hook's true ends the loop.
    using EngineHook = void (*)();
    using UpdateHook = bool (*)();

    static constexpr int32_t kKeyStateSize = 512;

    ~VexaEngine() override;

    // The process's engine, created on first call.
    static IntrusivePtr<VexaEngine> GetInstance();
    // Drops the global reference (the scene graph's destructor and process exit).
    static void ReleaseInstance();

    bool Start();
    void Stop();
    void Run();

    void SetUpdateCallback(UpdateHook hook) { update_ = hook; }
    void SetRenderCallback(EngineHook hook) { render_ = hook; }
    void SetFocusCallbacks(EngineHook lost, EngineHook gained)
    {
        focusLost_ = lost;
        focusGained_ = gained;
    }
    void SetMaxFPS(int32_t fps) { maxFps_ = fps; }
    int32_t GetMaxFPS() const { return maxFps_; }
    int32_t GetFPS() const { return fps_; }

    void SetWindowSize(int32_t w, int32_t h);
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    void SetWindowTitle(const std::string& title);
    const std::string& GetWindowTitle() const { return title_; }
    void SetFullscreen(bool fullscreen);
    bool IsFullscreen() const { return fullscreen_; }
    void HideCursor(bool hide);
    bool IsCursorShown() const;

    // Frame drawing: clear, queue quads (QueueQuad, VexaSprite::Draw), end the frame.
    void Clear();
    void EndFrame();
    void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // Draws what is queued and reads the frame back before it is presented:
    // w × h pixels, rows from the top, each 0xAARRGGBB. False without a renderer.
    bool CaptureFrame(std::vector<uint32_t>& pixels, int32_t& w, int32_t& h);
    // CaptureFrame written as a PNG file (a native path).
    bool SaveScreenshot(const std::string& nativePath);

    // The window's token for the single-instance guard (its window-system id).
    uint32_t GetWindowHandle() const;
    // With restore: un-minimise, raise and focus the window; without: flash it.
    void focus_window(bool restore);

    SDL_Window* GetWindow() const { return window_; }
    SDL_Renderer* GetRenderer() const { return renderer_; }
    VexaResourceManager& GetResourceManager() { return resources_; }

    // Input state left by the last event drain.
    int32_t PopChar();
    // A character taken but left unused goes back to the front of the queue.
    void UngetChar(int32_t c) { typedChars_.push_front(c); }
    int32_t GetFirstPressedKey() const;
    bool IsKeyDown(int32_t scancode) const;
    void GetMousePosition(int32_t& x, int32_t& y) const
    {
        x = mouseX_;
        y = mouseY_;
    }
    int32_t GetWheel() const { return wheelY_; }
    // The tracked finger's position; false when no finger is down.
    bool GetTouch(int32_t& x, int32_t& y) const;
    bool IsLeftButtonDown() const { return left_; }
    bool IsRightButtonDown() const { return right_; }
    bool IsMiddleButtonDown() const { return middle_; }
    const std::deque<int32_t>& GetPressedKeys() const { return pressedKeys_; }

    uint8_t* LoadResource(const std::string& name, int32_t& size);
    void FreeResource(uint8_t* buffer);

    // Keypad keys as the navigation keys they stand for while Num Lock is off;
    // keypad Enter is always Return.
    static int32_t NormalizeKeypad(int32_t scancode);

private:
    VexaEngine();
    // One event of the drain; false when the loop must end at once.
    bool HandleEvent(const SDL_Event& event);
    void TrackFinger(float x, float y);
    bool& ButtonState(uint8_t button);
    // A frame read the input: releases held back for it take effect.
    void EndFrameInput();
    void ApplyProjection();
    void ApplyScissor();

    VexaResourceManager resources_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int32_t width_ = 1024;
    int32_t height_ = 768;
    UpdateHook update_ = nullptr;
    EngineHook render_ = nullptr;
    EngineHook focusLost_ = nullptr;
    EngineHook focusGained_ = nullptr;
    bool fullscreen_ = false;
    std::string title_;
    int32_t fps_ = 0;
    int32_t maxFps_ = 0;
    int32_t mouseX_ = 0;
    int32_t mouseY_ = 0;
    bool left_ = false;
    bool right_ = false;
    bool middle_ = false;
    int32_t wheelX_ = 0;
    int32_t wheelY_ = 0;
    int32_t fingerX_ = 0;
    int32_t fingerY_ = 0;
    int64_t fingerId_ = 0;
    // A finger is tracked (SDL may number a finger 0, so the id alone cannot say).
    bool fingerTracked_ = false;
    // A button or finger that went down and up between two frames reads down
    // for one frame and up the next: a quick click or tap is not lost.
    bool pressedThisFrame_[3] = {};
    bool releaseDeferred_[3] = {};
    bool fingerDownThisFrame_ = false;
    bool fingerLiftDeferred_ = false;
    bool frameSinceDrain_ = false;
    uint8_t keyState_[kKeyStateSize] = {};
    std::deque<int32_t> typedChars_;
    std::deque<int32_t> pressedKeys_;
    // The frame loop's clocks in frame-clock milliseconds, kept across calls of
    // Run (there is one engine per process, so they are the process's).
    struct FrameClocks {
        bool started = false;
        uint32_t lastFrameStart = 0;
        uint32_t fpsIntervalStart = 0;
        int32_t frameCounter = 0;
        uint32_t lastTextureTick = 0;
    };
    FrameClocks clocks_;
    // The clip rectangle in force (w or h 0: none); it survives Clear.
    int32_t clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;
};
