/*
 * Keeps the open screens in a stacking list and runs each as a task of the core's loop. AddScreen
 * and RemoveScreen change both, while LeaveStack and ReturnOnTop change only the list, so a
 * screen's task runs on while it is out of the stack. The mouse cursor's task lives as long as the
 * manager.
 */
#include "gui/GUIManager.h"

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUICounts.h"

namespace {

SceneGraph::GuiCounts CountGui()
{
    SceneGraph::GuiCounts counts;
    // The tests come first so that counting does not call for a manager that is gone or not yet
    // made; screens then keeps its initial value.
    if (!Singleton<GUIManager>::IsDestroyed() && Singleton<GUIManager>::Exists())
        counts.screens = static_cast<int32_t>(Singleton<GUIManager>::Instance()->GetScreens().size());
    counts.livingScreens = LivingScreenCount;
    counts.components = LivingComponentCount;
    return counts;
}

TaskList& Tasks() { return Singleton<Core>::Instance()->GetTaskList(); }

}  // namespace

GUIManager::GUIManager()
{
    LOG_INFO << "GUIManager::GUIManager";
    SceneGraph::SetGuiCountsHook(&CountGui);
    SetExisting(this);
    mouse_ = GameMousePtr(new GameMouse);
    Tasks().Add(mouse_, 0);
}

GUIManager::~GUIManager()
{
    LOG_INFO << "GUIManager::~GUIManager";
    SetExisting(nullptr);
    screens_.clear();
    // At shutdown the core may be gone first, and its task list with it.
    if (!Singleton<Core>::IsDestroyed()) Tasks().Remove(mouse_);
    mouse_.reset();
}

bool GUIManager::AddScreen(const ScreenPtr& screen, int32_t interval, bool onTop)
{
    if (!screen) return false;
    if (onTop) screens_.push_back(screen);
    else screens_.push_front(screen);
    return Tasks().Add(screen, static_cast<int64_t>(interval));
}

bool GUIManager::RemoveScreen(Screen* screen)
{
    if (screens_.empty()) return false;
    // The counted pointer keeps the screen alive through both removals.
    ScreenPtr target = screen ? ScreenPtr(screen) : screens_.back();
    // A missing task is only logged; the screen still leaves the list, which lets RemoveAllScreens
    // come to an end.
    if (!Tasks().Remove(target)) LOG_ERROR << "Failed to remove screen task";
    screens_.remove(target);
    return true;
}

void GUIManager::RemoveAllScreens()
{
    while (RemoveScreen(nullptr)) {
    }
}

void GUIManager::LeaveStack(Screen* screen)
{
    const ScreenPtr held(screen);
    screens_.remove(held);
}

void GUIManager::ReturnOnTop(const ScreenPtr& screen)
{
    // Removed first, so the screen does not stand in the list twice.
    screens_.remove(screen);
    screens_.push_back(screen);
}

ScreenPtr GUIManager::GetTopScreen() const { return screens_.empty() ? ScreenPtr() : screens_.back(); }

bool GUIManager::IsTopScreen(const Screen* screen) const { return !screens_.empty() && screens_.back().get() == screen; }

ScreenPtr GUIManager::FindScreenByMode(int32_t mode) const
{
    // Searches from the top down, so the uppermost of several screens with this mode is found.
    for (auto it = screens_.rbegin(); it != screens_.rend(); ++it)
        if ((*it)->GetMode() == mode) return *it;
    return ScreenPtr();
}

ScreenPtr GUIManager::GetScreen(int32_t id) const
{
    for (const ScreenPtr& screen : screens_)
        if (screen->GetId() == id) return screen;
    return ScreenPtr();
}

ScreenPtr GUIManager::FindScreen(const std::string& name) const
{
    for (const ScreenPtr& screen : screens_)
        if (screen->GetName() == name) return screen;
    return ScreenPtr();
}

void GUIManager::ShowHint(const std::string& text, const SceneNodePtr& node)
{
    hintText_ = text;
    if (node) mouse_->SetHintNode(node);
    else mouse_->SetHint(text);
}

int32_t GUIManager::GetFreeLayer() const
{
    // Starting at -1 gives layer 0 without screens; layers 0 and 4 give 5, and gaps are not
    // filled.
    int32_t largest = -1;
    for (const ScreenPtr& screen : screens_)
        if (screen->GetLayer() > largest) largest = screen->GetLayer();
    return largest + 1;
}
