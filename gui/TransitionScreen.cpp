#include "gui/TransitionScreen.h"

#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "gui/GUIManager.h"

namespace {

GUIManager& Manager() { return *Singleton<GUIManager>::Instance(); }

}  // namespace

TransitionScreen::TransitionScreen(bool textured)
{
    SetName("*TransitionScreen");
    ScreenPtr top = Manager().GetTopScreen();
    oldScreenId_ = top ? top->GetId() : -1;
    cover_ = SceneNodePtr(new SceneNode);
    cover_->SetTimer(Singleton<Core>::Instance()->GetSystemTimer(), true, true);
    start_ = cover_->Now();
    if (textured) cover_->SetTexture(std::string("/texture/effect/black.png"));
    Mesh mesh(0u);
    mesh.SetBoundSize(ScreenWidth, ScreenHeight);
    cover_->SetMesh(mesh);
    // Keyframes are unique by time: the second fade's key at the end replaces
    // the first's, so the cover turns opaque by the midpoint and clear by the end.
    cover_->SetFade(true, start_, start_ + kEnd, 0, 255);
    cover_->SetFade(true, start_ + kMidpoint, start_ + kEnd, 255, 0);
    cover_->SetLayer(kCoverLayer, true);
    Singleton<SceneGraph>::Instance()->AddNode(cover_.get(), true, true);
}

TransitionScreen::~TransitionScreen()
{
    cover_->Die(true);
    cover_.reset();
}

void TransitionScreen::Update()
{
    const ScreenPtr self(this);
    Screen::Update();
    const int64_t now = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    GUIManager& manager = Manager();
    if (now >= start_ + kMidpoint && !swapped_) {
        swapped_ = true;
        // Out of the stack only: its task stays listed once and keeps running.
        manager.LeaveStack(this);
        if (ScreenPtr old = manager.GetScreen(oldScreenId_)) manager.RemoveScreen(old.get());
        if (action_) action_->Run();
        manager.ReturnOnTop(self);
    }
    if (now >= start_ + kEnd && swapped_) manager.RemoveScreen(this);
}
