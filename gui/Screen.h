#pragma once
// One full-window layer of the user interface, run as a task of the core's
// loop. Each pass it notices reaching or leaving the top of the GUI manager's
// stack and takes input when the input rule lets it: the top screen, the
// highest exclusive (mode 2) screen, and background (mode 1) screens while no
// exclusive screen exists.
#include <cstdint>

#include "core/Task.h"

// The screen that last chose the mouse cursor (0: none).
extern int32_t CursorOwnerScreenId;

class Screen : public Task {
public:
    enum Mode : int32_t { kModeNormal = 0, kModeBackground = 1, kModeExclusive = 2 };

    Screen();
    ~Screen() override;

    void Update() override;

    virtual bool IsGUIScreen() const { return false; }
    virtual void ProcessInput() = 0;
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}

    int32_t GetId() const { return id_; }
    bool IsTop() const;
    bool IsActive() const { return active_; }
    int32_t GetMode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    int32_t GetLayer() const { return layer_; }
    void SetLayer(int32_t layer) { layer_ = layer; }
    // Selects the mouse's cursor and makes this screen its owner.
    void SetCursor(int32_t cursor);

private:
    int32_t mode_ = kModeNormal;
    bool active_ = false;
    int32_t id_;
    int32_t layer_ = 0;
};

using ScreenPtr = IntrusivePtr<Screen>;

// What a screen sees of the stack it lives in; the GUI manager is the one
// stack, so that screens and the manager include each other in one direction.
class ScreenStack {
public:
    virtual ~ScreenStack() = default;
    virtual bool IsTopScreen(const Screen* screen) const = 0;
    virtual ScreenPtr GetTopScreen() const = 0;
    virtual ScreenPtr FindScreenByMode(int32_t mode) const = 0;
    virtual void SelectCursor(int32_t cursor) = 0;

    // The GUI manager while it exists, else null.
    static ScreenStack* Existing() { return existing_; }

protected:
    static void SetExisting(ScreenStack* stack) { existing_ = stack; }

private:
    static inline ScreenStack* existing_ = nullptr;
};
