/*
 * Tracks whether a screen is on top of the stack and decides on each update whether it may take
 * input.
 */
#include "gui/Screen.h"

#include "core/Core.h"
#include "core/Singleton.h"
#include "gui/GUICounts.h"

int32_t CursorOwnerScreenId = 0;

namespace {

// Ids are never reused.
int32_t screenCounter = 0;

}  // namespace

// Counting up before use makes the first id 1, which leaves 0 free to mean no cursor owner.
Screen::Screen() : id_(++screenCounter) { ++LivingScreenCount; }

Screen::~Screen() { --LivingScreenCount; }

bool Screen::IsTop() const
{
    ScreenStack* stack = ScreenStack::Existing();
    ScreenPtr top = stack ? stack->GetTopScreen() : ScreenPtr();
    return top && top->GetId() == id_;
}

void Screen::SetCursor(int32_t cursor)
{
    if (ScreenStack* stack = ScreenStack::Existing()) stack->SelectCursor(cursor);
    CursorOwnerScreenId = id_;
}

void Screen::Update()
{
    ScreenStack* stack = ScreenStack::Existing();
    if (!stack) return;
    const bool top = stack->IsTopScreen(this);
    if (active_ && !top) OnDeactivate();
    else if (!active_ && top) OnActivate();
    // Set after the hooks, so IsActive() still gives the old state inside OnActivate and
    // OnDeactivate. Both run even while the application is inactive; only input is held back.
    active_ = top;
    if (!Singleton<Core>::Instance()->IsActive()) return;
    ScreenPtr exclusive = stack->FindScreenByMode(kModeExclusive);
    if (active_ || (mode_ == kModeExclusive && exclusive.get() == this) || (mode_ == kModeBackground && !exclusive))
        ProcessInput();
}
