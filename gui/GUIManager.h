#pragma once
// The live screens in stacking order (the last is the top screen); each is
// also a task of the core's loop. The manager owns the mouse cursor's task.
#include <cstdint>
#include <list>
#include <string>

#include "engine/GameMouse.h"
#include "engine/SceneNode.h"
#include "gui/Screen.h"

class GUIManager : public ScreenStack {
public:
    GUIManager();
    ~GUIManager() override;
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // On top, or below all others; the screen's task starts with the interval.
    bool AddScreen(const ScreenPtr& screen, int32_t interval, bool onTop);
    // Null means the top screen; false for an empty list.
    bool RemoveScreen(Screen* screen);
    void RemoveAllScreens();
    // Takes the screen out of the stack, and puts it back on top, its task left alone.
    void LeaveStack(Screen* screen);
    void ReturnOnTop(const ScreenPtr& screen);

    ScreenPtr GetTopScreen() const override;
    bool IsTopScreen(const Screen* screen) const override;
    ScreenPtr FindScreenByMode(int32_t mode) const override;
    ScreenPtr GetScreen(int32_t id) const;
    ScreenPtr FindScreen(const std::string& name) const;
    int32_t GetFreeLayer() const;
    const std::list<ScreenPtr>& GetScreens() const { return screens_; }

    GameMouse& GetMouse() const { return *mouse_; }
    void SelectCursor(int32_t cursor) override { mouse_->SetCursor(cursor); }
    int32_t GetSelectedCursor() const { return mouse_->GetCursorId(); }
    // The hint next to the cursor: a node, else a text (empty: none).
    void ShowHint(const std::string& text, const SceneNodePtr& node);
    const std::string& GetHintText() const { return hintText_; }

private:
    GameMousePtr mouse_;
    std::list<ScreenPtr> screens_;
    std::string hintText_;
};
