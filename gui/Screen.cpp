#include "gui/Screen.h"

#include "core/Core.h"
#include "core/Singleton.h"
#include "gui/GUICounts.h"
#include "gui/GUIManager.h"

int32_t CursorOwnerScreenId = 0;

namespace {

// Ids are never reused.
int32_t screenCounter = 0;

}  // namespace

Screen::Screen() : id_(++screenCounter) { ++LivingScreenCount; }

Screen::~Screen() { --LivingScreenCount; }

bool Screen::IsTop() const
{
    ScreenPtr top = Singleton<GUIManager>::Instance()->GetTopScreen();
    return top && top->GetId() == id_;
}

void Screen::SetCursor(int32_t cursor)
{
    Singleton<GUIManager>::Instance()->SelectCursor(cursor);
    CursorOwnerScreenId = id_;
}

void Screen::Update()
{
    GUIManager& manager = *Singleton<GUIManager>::Instance();
    const bool top = manager.IsTopScreen(this);
    if (active_ && !top) OnDeactivate();
    else if (!active_ && top) OnActivate();
    active_ = top;
    if (!Singleton<Core>::Instance()->IsActive()) return;
    ScreenPtr exclusive = manager.FindScreenByMode(kModeExclusive);
    if (active_ || (mode_ == kModeExclusive && exclusive.get() == this) || (mode_ == kModeBackground && !exclusive))
        ProcessInput();
}
