#pragma once
// The live screens in stacking order (the last is the top screen); each is
// also a task of the core's loop. The manager selects the mouse's cursor for
// the screens.
#include <cstdint>
#include <list>
#include <string>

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

    // The cursor the screens last asked for.
    void SelectCursor(int32_t cursor) override { cursor_ = cursor; }
    int32_t GetSelectedCursor() const { return cursor_; }
    // The hint next to the cursor: a node, else a text (empty: none).
    void ShowHint(const std::string& text, const SceneNodePtr& node)
    {
        hintText_ = text;
        hintNode_ = node;
    }
    const std::string& GetHintText() const { return hintText_; }
    const SceneNodePtr& GetHintNode() const { return hintNode_; }

private:
    std::list<ScreenPtr> screens_;
    int32_t cursor_ = 0;
    std::string hintText_;
    SceneNodePtr hintNode_;
};
